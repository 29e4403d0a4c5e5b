/*
 * Gives the catalogue one front object whose calls are each handed to one of four parts built over
 * a single SQLite connection: the file part owns the connection, a writer makes changes, a query
 * object reads, and a search object is what the queries answer searches from. Members are built in
 * declaration order, and the writer and queries are built from the file, so m_file must stay
 * declared ahead of them. A process-wide instance is either one installed by the start-up or one
 * opened lazily at the data folder's catalogue file. Moving the rows into memory, or into a new
 * file after damage, first calls forgetWrittenRows on the writer.
 */
#include "catalogue/PluginDatabase.h"

#include "Platform/InstalledInstance.h"
#include "Platform/Paths.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueSearch.h"

#include <sqlite3.h>
#include <utility>

namespace {

// A function-local static, so it is empty until shared() fills it on the first call that finds
// nothing installed; resetShared() empties it again.
std::unique_ptr<PluginDatabase>& sharedInstance()
{
    static std::unique_ptr<PluginDatabase> instance;
    return instance;
}

} // namespace

// m_search is created before m_queries is given *m_search, and the queries keep that object for
// the catalogue's lifetime, which is why adoptSearch assigns into it instead of replacing the
// pointer.
PluginDatabase::PluginDatabase(const QString& path, Unreadable unreadable)
    : m_file(path, unreadable), m_search(std::make_unique<CatalogueSearch>()), m_writer(m_file),
      m_queries(m_file, *m_search)
{
}

PluginDatabase::~PluginDatabase() = default;

PluginDatabase& PluginDatabase::shared()
{
    // An installed catalogue wins even when the default one was opened earlier; that default then
    // stays open but is not returned.
    if (PluginDatabase* installed = InstalledInstance<PluginDatabase>::get())
        return *installed;
    auto& instance = sharedInstance();
    // Opened with the default Unreadable policy (setAside), so a damaged file here is set aside
    // rather than kept.
    if (!instance)
        instance = std::make_unique<PluginDatabase>(Paths::dataFile(QString::fromLatin1(CatalogueSchema::kFileName)));
    return *instance;
}

void PluginDatabase::resetShared()
{
    // Destroys the default instance, so any reference an earlier shared() returned to it must not
    // be used afterwards.
    sharedInstance().reset();
}

void PluginDatabase::releaseMemory() const
{
    // Without a connection (opening failed) there is nothing to release.
    if (m_file.db())
        sqlite3_db_release_memory(m_file.db());
}

std::shared_ptr<CatalogueSearch> PluginDatabase::prepareSearch()
{
    // An empty pointer is how "could not be read" is reported, both here and when prepare fails
    // below.
    if (!m_file.db())
        return {};
    auto search = std::make_shared<CatalogueSearch>();
    if (!search->prepare(m_file.db(), CatalogueSortKey::name))
        return {};
    search->movedToAnotherConnection();
    return search;
}

void PluginDatabase::adoptSearch(const std::shared_ptr<CatalogueSearch>& search)
{
    // The same object stays: the queries hold it.
    if (search)
        *m_search = std::move(*search);
}

QString PluginDatabase::openFailure() const
{
    return m_file.openFailure();
}

QString PluginDatabase::replaceAllPlugins(const QList<AudioPlugin>& plugins)
{
    return m_writer.rewrite(plugins, /*remember=*/false);
}

QString PluginDatabase::writeScan(QList<AudioPlugin>& plugins)
{
    return m_writer.writeScan(plugins);
}

// Static: it only orders the given records and touches no file.
QList<AudioPlugin> PluginDatabase::firstPageByName(const QList<AudioPlugin>& plugins, qsizetype limit)
{
    return CatalogueQueries::firstPageByName(plugins, limit);
}

void PluginDatabase::updatePlugin(const AudioPlugin& plugin)
{
    m_writer.updatePlugin(plugin);
}

void PluginDatabase::deletePlugin(const QUuid& id)
{
    m_writer.deletePlugin(id);
}

QString PluginDatabase::updatePlugins(const QList<AudioPlugin>& plugins)
{
    return m_writer.updatePlugins(plugins);
}

QString PluginDatabase::deletePlugins(const QList<QUuid>& ids)
{
    return m_writer.deletePlugins(ids);
}

QList<AudioPlugin> PluginDatabase::queryPlugins(const PluginQuery& query) const
{
    return m_queries.queryPlugins(query);
}

qint64 PluginDatabase::totalCount(const QString& searchText, const QSet<PluginFormat>& formats,
                                  const QSet<QString>& manufacturers, const QSet<QString>& pluginKeys) const
{
    return m_queries.totalCount(searchText, formats, manufacturers, pluginKeys);
}

qint64 PluginDatabase::totalEnabledCount() const
{
    return m_queries.totalEnabledCount();
}

qint64 PluginDatabase::totalDisabledCount() const
{
    return m_queries.totalDisabledCount();
}

PluginDatabase::Counts PluginDatabase::counts() const
{
    return m_queries.counts();
}

qint64 PluginDatabase::lastChange() const
{
    return m_file.lastChange();
}

QSet<QUuid> PluginDatabase::getAllFilteredPluginIds(const QString& searchText, const QSet<PluginFormat>& formats,
                                                    const QSet<QString>& manufacturers) const
{
    return m_queries.getAllFilteredPluginIds(searchText, formats, manufacturers);
}

QSet<QString> PluginDatabase::getAllPluginKeys() const
{
    return m_queries.getAllPluginKeys();
}

QStringList PluginDatabase::getDistinctManufacturers() const
{
    return m_queries.getDistinctManufacturers();
}

QList<AudioPlugin> PluginDatabase::getPluginsByIds(const QSet<QUuid>& ids) const
{
    return m_queries.getPluginsByIds(ids);
}

QString PluginDatabase::holdInMemory(const QList<AudioPlugin>& plugins)
{
    m_writer.forgetWrittenRows();
    // A failed switch to memory returns its reason without writing any rows.
    if (QString failed = m_file.holdInMemory(); !failed.isEmpty())
        return failed;
    return replaceAllPlugins(plugins);
}

void PluginDatabase::reattachFile()
{
    // A catalogue already on its file is left alone, and the writer's record of written rows is
    // kept.
    if (!m_file.isInMemory())
        return;
    m_writer.forgetWrittenRows();
    m_file.reattachFile();
}

void PluginDatabase::holdSnapshot()
{
    m_file.holdSnapshot();
}

void PluginDatabase::releaseSnapshot()
{
    m_file.releaseSnapshot();
}

bool PluginDatabase::isDamageReason(const QString& reason)
{
    // An exact comparison with SQLite's fixed texts for these two codes, so only a reason that is
    // exactly one of them, e.g. "database disk image is malformed", counts as damage.
    return reason == QLatin1String(sqlite3_errstr(SQLITE_CORRUPT)) ||
           reason == QLatin1String(sqlite3_errstr(SQLITE_NOTADB));
}

QString PluginDatabase::replaceDamagedFile(const QList<AudioPlugin>& plugins, const QString& damage)
{
    m_writer.forgetWrittenRows();
    // When the file could not be replaced, the original damage text is returned, so the caller
    // still sees why its write failed.
    if (!m_file.replaceDamagedFile(damage))
        return damage;
    return replaceAllPlugins(plugins);
}

QString PluginDatabase::takeSetAsideNotice()
{
    return m_file.takeSetAsideNotice();
}

void PluginDatabase::setStatementObserver(std::function<void(const QString&)> observer)
{
    m_file.setStatementObserver(std::move(observer));
}
