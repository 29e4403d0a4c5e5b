#include "catalogue/CatalogueWriter.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueRow.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/ScanWritePlan.h"
#include "catalogue/Sql/Statement.h"
#include "catalogue/Sql/Transaction.h"

#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <utility>

namespace {

using CatalogueRow::bindColumns;
using CatalogueRow::columnBit;
using CatalogueRow::kAllColumns;

/// "UPDATE plugins SET a = ?, b = ? WHERE rowid = ?" for the columns' bits, names from the schema.
QByteArray updateOf(quint32 columns)
{
    QByteArray sql = QByteArray("UPDATE ") + CatalogueSchema::kTable + " SET ";
    bool first = true;
    for (int column = 0; column < CatalogueSchema::ColumnCount; ++column) {
        if ((columns & columnBit(column)) == 0)
            continue;
        if (!first)
            sql += ", ";
        sql += CatalogueSchema::columnName(column);
        sql += " = ?";
        first = false;
    }
    return sql + " WHERE rowid = ?";
}

/// The rewrite keeps its pages and the index sorts in memory; afterwards the connection
/// goes back to a small cache, since a window keeps it open for hours and pages reads.
/// Both settings change outside the transaction (SQLite refuses temp_store inside one).
class RewriteCache {
public:
    explicit RewriteCache(const CatalogueFile& file) : m_file(file)
    {
        m_file.exec(CatalogueSchema::kRewriteCacheSize);
        m_file.exec(CatalogueSchema::kIndexBuildTempStore);
    }
    ~RewriteCache()
    {
        m_file.exec(CatalogueSchema::kTempStore);
        m_file.exec(CatalogueSchema::kReadCacheSize);
        sqlite3_db_release_memory(m_file.db());
    }
    RewriteCache(const RewriteCache&) = delete;
    RewriteCache& operator=(const RewriteCache&) = delete;

private:
    const CatalogueFile& m_file;
};

} // namespace

CatalogueWriter::CatalogueWriter(CatalogueFile& file) : m_file(file) {}

CatalogueWriter::~CatalogueWriter() = default;

void CatalogueWriter::forgetWrittenRows()
{
    m_written.reset();
}

QString CatalogueWriter::rewrite(const QList<AudioPlugin>& plugins, bool remember)
{
    m_file.releaseSnapshot();
    m_written.reset();
    sqlite3* db = m_file.db();
    if (!db)
        return m_file.openFailure();
    const RewriteCache cache(m_file);
    Sql::Transaction transaction(db);
    if (!transaction.isActive()) {
        printSqlError(transaction.errorMessage());
        return transaction.errorMessage();
    }
    // The indexes are rebuilt once after the inserts (see kDropIndexes). Every early
    // return below leaves through the transaction's rollback, so the old rows stay.
    if (!m_file.exec(CatalogueSchema::kDropIndexes) || !m_file.exec(CatalogueSchema::kDropChangeTriggers) ||
        !m_file.exec(CatalogueSchema::kDeleteAll))
        return m_file.lastError();
    std::vector<qsizetype> missing; // records whose insert failed
    if (QString failed = insertAll(plugins, missing); !failed.isEmpty())
        return failed;
    if (!m_file.exec(CatalogueSchema::kCreateIndexes))
        return m_file.lastError();
    // Without the log a reader reads every row at each change, which is never wrong.
    if (m_file.createChangeLog().isEmpty())
        m_file.exec(CatalogueSchema::kEveryRowChanged);
    if (!transaction.commit()) {
        printSqlError(transaction.errorMessage());
        return transaction.errorMessage();
    }
    if (remember)
        rememberRewrite(plugins, missing);
    return {};
}

QString CatalogueWriter::insertAll(const QList<AudioPlugin>& plugins, std::vector<qsizetype>& missing)
{
    sqlite3* db = m_file.db();
    // Fails when the table is not ours (an older layout with other columns) or the
    // connection is broken: rather keep the old catalogue than commit an empty one.
    Sql::Statement insert(db, CatalogueSchema::kInsertAt);
    if (!insert.isValid()) {
        printSqlError(insert.errorMessage());
        return insert.errorMessage();
    }
    QByteArray texts;
    qint64 rowid = 0;
    for (const AudioPlugin& plugin : plugins) {
        rowid += CatalogueSchema::kRowidStep;
        insert.bindInt64(1, rowid);
        bindColumns(insert, texts, plugin, kAllColumns, 2);
        // A record whose insert fails (a duplicate id, say) is simply missing. But some
        // errors (disk full, I/O) make SQLite roll the whole transaction back; carrying
        // on would then commit the remaining rows one by one over the old catalogue.
        if (!insert.exec()) {
            if (sqlite3_get_autocommit(db)) {
                QString reason = insert.errorMessage();
                printSqlError(reason);
                insert.reset();
                return reason;
            }
            missing.push_back(qsizetype(rowid / CatalogueSchema::kRowidStep) - 1);
        }
        insert.reset();
    }
    return {};
}

void CatalogueWriter::rememberRewrite(const QList<AudioPlugin>& plugins, const std::vector<qsizetype>& missing)
{
    auto written = std::make_unique<WrittenRows>();
    written->rowids.reserve(size_t(plugins.size()));
    if (missing.empty())
        written->records = plugins;
    for (qsizetype i = 0, next = 0; i < plugins.size(); ++i) {
        if (next < qsizetype(missing.size()) && missing[size_t(next)] == i) {
            ++next;
            continue;
        }
        if (!missing.empty())
            written->records.append(plugins[i]);
        written->rowids.push_back(CatalogueSchema::kRowidStep * qint64(i + 1));
    }
    written->version = Sql::writeVersion(m_file.db());
    m_written = std::move(written);
}

QString CatalogueWriter::writeScan(QList<AudioPlugin>& plugins)
{
    m_file.releaseSnapshot();
    std::unique_ptr<WrittenRows> written = std::move(m_written);
    if (!m_file.db())
        return m_file.openFailure();
    {
        // It reads the rows before it writes: a writer that holds the lock meanwhile is waited for here.
        Sql::Transaction transaction(m_file.db(), Sql::Transaction::Start::immediate);
        if (!transaction.isActive()) {
            printSqlError(transaction.errorMessage());
            return transaction.errorMessage();
        }
        // Read inside the transaction: no one can write between this test and the commit.
        if (written && written->version != Sql::writeVersion(m_file.db()))
            written.reset();
        const ScanWritePlan plan = ScanWritePlan::make(m_file.db(), plugins, written.get());
        // Row by row, each write also updates ten indexes; past a few thousand rows the whole
        // rewrite, which builds the indexes once, is the cheaper one.
        constexpr qsizetype kMostRowWrites = 4096;
        if (plan.fits && plan.writes() <= std::max(kMostRowWrites, plugins.size() / 8)) {
            if (QString failed = applyScanWrite(plan, plugins); !failed.isEmpty()) {
                printSqlError(failed);
                return failed; // rolled back by the transaction
            }
            if (!transaction.commit()) {
                printSqlError(transaction.errorMessage());
                return transaction.errorMessage();
            }
            // The table now holds the records, in their order, at the plan's rowids.
            if (!written)
                written = std::make_unique<WrittenRows>();
            written->records = plugins;
            written->rowids = plan.rowids;
            written->version = Sql::writeVersion(m_file.db());
            m_written = std::move(written);
            return {};
        }
    }
    // The records already carry their rows' ids: the rewrite keeps them too.
    return rewrite(plugins, /*remember=*/true);
}
QString CatalogueWriter::applyScanWrite(const ScanWritePlan& plan, const QList<AudioPlugin>& plugins)
{
    using namespace CatalogueSchema;
    if (plan.writes() == 0)
        return {};
    // Deletes first: a moved row's new rowid may be where another one stood.
    Sql::Statement remove(m_file.db(), kDeleteRow);
    Sql::Statement insert(m_file.db(), kInsertAt);
    if (!remove.isValid() || !insert.isValid())
        return m_file.lastError();
    // An update sets only the columns that changed: SQLite then rewrites only the indexes of
    // those (a rescan mostly finds a new last-used date), not every index of the row.
    std::map<quint32, Sql::Statement> updates;
    QByteArray texts;
    for (qint64 rowid : plan.deletes) {
        remove.bindInt64(1, rowid);
        if (!remove.exec())
            return remove.errorMessage();
        remove.reset();
    }
    for (const ScanWritePlan::RowUpdate& change : plan.updates) {
        auto it = updates.find(change.columns);
        if (it == updates.end())
            it = updates.emplace(change.columns, Sql::Statement(m_file.db(), updateOf(change.columns))).first;
        Sql::Statement& update = it->second;
        if (!update.isValid())
            return m_file.lastError();
        update.bindInt64(bindColumns(update, texts, plugins[change.record], change.columns, 1), change.rowid);
        if (!update.exec())
            return update.errorMessage();
        update.reset();
    }
    for (const auto& [i, rowid] : plan.inserts) {
        insert.bindInt64(1, rowid);
        bindColumns(insert, texts, plugins[i], kAllColumns, 2);
        if (!insert.exec())
            return insert.errorMessage();
        insert.reset();
    }
    return {};
}
void CatalogueWriter::updatePlugin(const AudioPlugin& plugin)
{
    m_file.releaseSnapshot();
    Sql::Statement update(m_file.db(), CatalogueSchema::kUpdateLocation);
    if (!update.isValid())
        return;
    update.bindText(1, plugin.currentPath);
    update.bindInt64(2, plugin.isEnabled ? 1 : 0);
    update.bindText(3, uuidString(plugin.id));
    update.exec();
}
void CatalogueWriter::deletePlugin(const QUuid& id)
{
    m_file.releaseSnapshot();
    Sql::Statement remove(m_file.db(), CatalogueSchema::kDeleteOne);
    if (!remove.isValid())
        return;
    remove.bindText(1, uuidString(id));
    remove.exec();
}
QString CatalogueWriter::updatePlugins(const QList<AudioPlugin>& plugins)
{
    return writeBatch(CatalogueSchema::kUpdateLocation, plugins.size(),
                      [&plugins](Sql::Statement& update, qsizetype i) {
                          update.bindText(1, plugins[i].currentPath);
                          update.bindInt64(2, plugins[i].isEnabled ? 1 : 0);
                          update.bindText(3, uuidString(plugins[i].id));
                      });
}
QString CatalogueWriter::deletePlugins(const QList<QUuid>& ids)
{
    return writeBatch(CatalogueSchema::kDeleteOne, ids.size(),
                      [&ids](Sql::Statement& remove, qsizetype i) { remove.bindText(1, uuidString(ids[i])); });
}
QString CatalogueWriter::writeBatch(const char* sql, qsizetype count,
                                    const std::function<void(Sql::Statement&, qsizetype)>& bind)
{
    m_file.releaseSnapshot();
    if (count == 0)
        return {};
    if (!m_file.db())
        return m_file.openFailure();
    Sql::Transaction transaction(m_file.db());
    if (!transaction.isActive())
        return transaction.errorMessage();
    Sql::Statement statement(m_file.db(), sql);
    if (!statement.isValid())
        return statement.errorMessage();
    // A row that matched nothing was written by no one: the catalogue was rewritten since
    // the caller read it (a scan in between, another process), and no longer tells the truth.
    qsizetype unmatched = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bind(statement, i);
        if (!statement.exec())
            return statement.errorMessage(); // rolled back by the transaction
        if (sqlite3_changes(m_file.db()) == 0)
            ++unmatched;
        statement.reset();
    }
    if (!transaction.commit())
        return transaction.errorMessage();
    if (unmatched > 0)
        return (unmatched == 1
                    ? QStringLiteral("%1 of %2 plug-ins was no longer listed in it (it was rewritten meanwhile)")
                    : QStringLiteral("%1 of %2 plug-ins were no longer listed in it (it was rewritten meanwhile)"))
            .arg(unmatched)
            .arg(count);
    return {};
}
