#include "catalogue/CatalogueFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/Diagnostics.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/Sql/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <sqlite3.h>
#include <utility>

namespace {

// Long enough to ride out the helper's short read of the count or a WAL checkpoint.
constexpr int kBusyTimeoutMs = 5000;

// What SQLite says of a file that is not a database, or a damaged one.
bool isUnreadableCode(int code)
{
    return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

} // namespace

void printSqlError(const QString& message)
{
    Diagnostics::print(QStringLiteral("❌ SQL error: ") + message);
}

CatalogueFile::CatalogueFile(const QString& path, Unreadable unreadable) : m_path(path), m_unreadable(unreadable)
{
    // A failure to create the folder shows up as the open failure below.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    attachFile();
}

CatalogueFile::~CatalogueFile()
{
    closeConnection();
}

void CatalogueFile::createSchema()
{
    if (m_db && exec(CatalogueSchema::kCreateScript))
        createChangeLog();
}

void CatalogueFile::attachFile()
{
    // The catalogue is a cache that every scan rebuilds: a file that cannot serve as one
    // (damaged, a folder or a FIFO in its place, a view named like our table) would leave
    // the window empty for good. It is set aside, never overwritten, and a new one started.
    const QFileInfo info(m_path);
    QString problem;
    if (info.exists() && !info.isFile())
        problem = info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
    else
        problem = openDatabase();
    if (problem.isEmpty() && m_db) {
        dropTableOfAnotherLayout();
        problem = runSetUpScript(CatalogueSchema::kCreateScript);
        if (problem.isEmpty())
            problem = runSetUpScript(CatalogueSchema::kDropRetiredIndexes);
        if (problem.isEmpty())
            problem = createChangeLog();
    }
    if (problem.isEmpty())
        return;
    closeConnection();
    if (m_unreadable == Unreadable::report) {
        m_openError = problem;
        return;
    }
    if (!setFileAside(problem))
        return;
    openDatabase();
    createSchema();
}

QString CatalogueFile::foreignPluginsObject() const
{
    Sql::Statement object(m_db, "SELECT type FROM sqlite_master WHERE name = 'plugins' COLLATE NOCASE");
    while (object.next()) {
        const QString type = object.columnText(0);
        if (type != QLatin1String("table"))
            return QStringLiteral("“plugins” in it is a %1, not a table").arg(type);
    }
    return isUnreadableCode(sqlite3_errcode(m_db)) ? object.errorMessage() : QString();
}

QString CatalogueFile::runSetUpScript(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    if (rc == SQLITE_OK)
        return {};
    if (isUnreadableCode(rc))
        return text;
    printSqlError(text);
    return {};
}

bool CatalogueFile::setFileAside(const QString& problem)
{
    const QString kept = keepUnreadableFileAside(m_path);
    if (kept.isEmpty()) {
        Diagnostics::print(QStringLiteral("❌ Could not read the catalogue at %1 (%2) and could not move it aside")
                               .arg(m_path, problem));
        m_openError = problem;
        return false;
    }
    // A log left beside the old file would be replayed into the new one.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(m_path + suffix))
            QFile::rename(m_path + suffix, kept + suffix);
    }
    Diagnostics::print(
        QStringLiteral("⚠️ Could not read the catalogue at %1 (%2); kept it as %3 and started a new one")
            .arg(m_path, problem, kept));
    m_setAsideNotice = QStringLiteral("The plug-in list could not be read (%1). It was kept as %2, and a new list is "
                                      "built from the plug-in folders.")
                           .arg(problem, kept);
    return true;
}

void CatalogueFile::closeConnection()
{
    m_snapshotHeld = false; // closing ends the read
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString CatalogueFile::holdInMemory()
{
    closeConnection();
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return QString::fromUtf8(sqlite3_errstr(rc));
    }
    m_db = db;
    m_inMemory = true;
    setStatementObserver(std::move(m_statementObserver));
    createSchema();
    return {};
}

void CatalogueFile::reattachFile()
{
    if (!m_inMemory)
        return;
    closeConnection();
    m_inMemory = false;
    attachFile();
    setStatementObserver(std::move(m_statementObserver));
}

void CatalogueFile::holdSnapshot()
{
    if (!m_db || m_inMemory || m_snapshotHeld || !exec("BEGIN"))
        return;
    // A deferred transaction takes its snapshot at its first read.
    Sql::Statement first(m_db, "SELECT 1 FROM sqlite_master LIMIT 1");
    static_cast<void>(first.next());
    m_snapshotHeld = true;
}

void CatalogueFile::releaseSnapshot()
{
    if (!m_snapshotHeld)
        return;
    m_snapshotHeld = false;
    static_cast<void>(exec("COMMIT"));
}

bool CatalogueFile::replaceDamagedFile(const QString& damage)
{
    closeConnection();
    m_inMemory = false;
    if (!setFileAside(damage))
        return false;
    openDatabase();
    createSchema();
    setStatementObserver(std::move(m_statementObserver));
    return true;
}

QString CatalogueFile::takeSetAsideNotice()
{
    return std::exchange(m_setAsideNotice, QString());
}

QString CatalogueFile::openFailure() const
{
    return m_openError.isEmpty() ? QStringLiteral("the catalogue is not open") : m_openError;
}

QString CatalogueFile::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : openFailure();
}

void CatalogueFile::dropTableOfAnotherLayout()
{
    QStringList columns;
    {
        Sql::Statement info(m_db, CatalogueSchema::kTableInfo);
        while (info.next())
            columns << info.columnText(1);
    }
    QStringList expected;
    for (const CatalogueSchema::ColumnDefinition& column : CatalogueSchema::kColumnDefinitions)
        expected << QString::fromLatin1(column.name);
    if (columns.isEmpty() || columns == expected)
        return;
    // An earlier layout would make every page query fail while counts read stale rows.
    // Its rows are only a cache of the disk, which the next scan reads again.
    Diagnostics::print(QStringLiteral("⚠️ Replaced the catalogue table of another layout in ") + m_path);
    exec(CatalogueSchema::kDropTable);
}

QString CatalogueFile::createChangeLog()
{
    // Its triggers run inside every write of the table: an object of that name that is not the
    // log would make each write fail. It holds nothing that cannot be read again, so it goes.
    QByteArray type;
    {
        Sql::Statement object(m_db, CatalogueSchema::kChangeLogObject);
        if (object.next() && object.columnUtf8(1) != QByteArrayView(CatalogueSchema::kChangeLogColumns))
            type = object.columnUtf8(0).toByteArray();
    }
    for (const char* other : {"table", "view", "index"}) {
        if (type == other)
            exec(QByteArray("DROP ").append(other).append(" plugins_changes").constData());
    }
    return runSetUpScript(CatalogueSchema::kCreateChangeLog);
}

QString CatalogueFile::openDatabase()
{
    // Nothing here reads SQLite's memory statistics, and their bookkeeping takes a global
    // lock on every allocation. Must precede SQLite's own start-up (a later call is refused).
    static const bool memoryStatisticsOff = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(memoryStatisticsOff)
    sqlite3* db = nullptr;
    // Each connection stays on the thread that opened it (the scan writes through its own),
    // so SQLite's per-call connection lock only costs time.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Diagnostics::print(QStringLiteral("❌ Failed to open database at ") + m_path);
        m_openError = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db); // SQLite hands out a handle even when the open fails
        return {};
    }
    m_db = db;
    m_openError.clear();

    // All connection set-up lives here. WAL lets the menu-bar helper count rows through
    // its own read-only connection while a scan rewrites the table; synchronous=NORMAL
    // is safe under WAL (a power cut may lose the last commit, never corrupt the file),
    // and the catalogue is a cache the next scan rebuilds anyway. The busy timeout
    // covers the moments the helper's reader or a checkpoint holds a lock.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // The first statement is where SQLite actually reads the file: a file that is not a
    // database (or is damaged) fails here, and its reason goes back to be set aside before
    // anything has been written to it.
    if (QString problem = foreignPluginsObject(); !problem.isEmpty())
        return problem;
    // Only a new file takes this: a whole rewrite (a first scan) writes every page, and larger pages
    // mean fewer, larger log writes. An existing file keeps the page size it has.
    exec("PRAGMA page_size=8192");
    {
        Sql::Statement journal(m_db, "PRAGMA journal_mode=WAL");
        if (journal.isValid() && journal.next()) {
            const QString mode = journal.columnText(0);
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                Diagnostics::print(QStringLiteral("⚠️ Database journal mode is ") + mode +
                                   QStringLiteral(", not WAL"));
        } else if (isUnreadableCode(sqlite3_errcode(m_db))) {
            return journal.errorMessage();
        } else {
            printSqlError(journal.errorMessage());
        }
    }
    exec("PRAGMA synchronous=NORMAL");
    // Debian's SQLite zeroes deleted content by default; the catalogue holds nothing secret
    // and a whole rewrite deletes every row, so that would only add writes.
    exec("PRAGMA secure_delete=OFF");
    // A scan rewrites the whole catalogue in one transaction: let the log grow past one
    // rewrite before it is folded back, so a scan is not followed by a synchronous
    // checkpoint every time (its large page cache is replaceAllPlugins' own).
    exec(CatalogueSchema::kTempStore);
    exec("PRAGMA wal_autocheckpoint=8192");
    return {};
}

bool CatalogueFile::exec(const char* sql) const
{
    if (!m_db)
        return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        printSqlError(message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

void CatalogueFile::setStatementObserver(std::function<void(const QString&)> observer)
{
    m_statementObserver = std::move(observer);
    if (!m_db)
        return;
    if (m_statementObserver)
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &CatalogueFile::traceCallback, this);
    else
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int CatalogueFile::traceCallback(unsigned type, void* context, void* statement, void* text)
{
    auto* self = static_cast<CatalogueFile*>(context);
    if (type != SQLITE_TRACE_STMT || !self->m_statementObserver)
        return 0;
    // A trigger's run is announced as a comment ("-- TRIGGER name"); it is part of the statement that fired it.
    if (const char* sql = static_cast<const char*>(text); sql && sql[0] == '-' && sql[1] == '-')
        return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (expanded) {
        self->m_statementObserver(QString::fromUtf8(expanded));
        sqlite3_free(expanded);
    }
    return 0;
}

qint64 CatalogueFile::lastChangeOf(sqlite3* db)
{
    if (!db)
        return -1;
    Sql::Statement triggers(db, CatalogueSchema::kSelectChangeTriggers);
    size_t found = 0;
    while (triggers.next()) {
        for (const auto& [name, sql] : CatalogueSchema::kChangeTriggers) {
            if (triggers.columnUtf8(0) == QByteArrayView(name) && triggers.columnUtf8(1) == QByteArrayView(sql))
                ++found;
        }
    }
    if (found != std::size(CatalogueSchema::kChangeTriggers))
        return -1;
    Sql::Statement last(db, CatalogueSchema::kSelectLastChange);
    if (!last.next())
        return -1;
    return last.isNull(0) ? 0 : last.columnInt64(0);
}
