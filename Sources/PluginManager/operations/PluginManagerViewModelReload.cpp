#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "catalogue/PluginDatabase.h"
#include "operations/PluginManagerViewModel.h"

#include <QHash>

#include <utility>

// The catalogue as the window shows it: the first page under the filters, the counts, the
// rows an operation changed, and the further pages.

namespace {

constexpr qint64 kAllRowsLimit = 100000;
const QString kEnabledCountKey = QStringLiteral("enabledPluginCount");

} // namespace

std::pair<CatalogueSortKey, bool>
PluginManagerViewModel::sqlSortFromComparators(const QList<PluginSortComparator>& order)
{
    if (order.isEmpty())
        return {CatalogueSortKey::name, true};
    // The catalogue's sort key of each of the table's keys.
    static constexpr std::pair<PluginSortKey, CatalogueSortKey> kKeys[] = {
        {PluginSortKey::name, CatalogueSortKey::name},
        {PluginSortKey::manufacturer, CatalogueSortKey::manufacturer},
        {PluginSortKey::formatRawValue, CatalogueSortKey::format},
        {PluginSortKey::statusValue, CatalogueSortKey::isEnabled},
        {PluginSortKey::versionValue, CatalogueSortKey::version},
        {PluginSortKey::lastUsedValue, CatalogueSortKey::lastUsed}};
    const PluginSortComparator& first = order.first();
    for (const auto& [table, catalogue] : kKeys) {
        if (table == first.key)
            return {catalogue, first.forward};
    }
    return {CatalogueSortKey::name, first.forward};
}

QList<AudioPlugin> PluginManagerViewModel::queryCurrentFilters(qint64 limit, qint64 offset) const
{
    const auto [column, ascending] = sqlSortFromComparators(m_sortOrder);
    const QSet<QString> keys = m_activeFavoritesList ? m_activeFavoritesList->pluginKeys : QSet<QString>{};
    return m_database.queryPlugins(
        {m_searchText, m_selectedFormats, m_selectedManufacturers, keys, column, ascending, limit, offset});
}

void PluginManagerViewModel::refreshFromDatabase()
{
    reloadFirstPage();
    reloadCounts(CountsToRead::filteredAndWhole);
}

void PluginManagerViewModel::reloadFirstPage()
{
    ++m_pageGeneration;
    m_loadingAll = false;
    m_currentOffset = 0;
    m_displayedPlugins = queryCurrentFilters(pageSize, 0);
    Q_EMIT displayedPluginsChanged();

    if (!m_selection.persisted.isEmpty()) {
        QSet<QUuid> visible;
        for (const AudioPlugin& plugin : std::as_const(m_displayedPlugins)) {
            if (m_selection.persisted.contains(plugin.id))
                visible.insert(plugin.id);
        }
        setSelectedPlugins(visible);
    }
}

void PluginManagerViewModel::reloadCounts(CountsToRead what)
{
    if (what == CountsToRead::filteredAndWhole) {
        const QSet<QString> keys = m_activeFavoritesList ? m_activeFavoritesList->pluginKeys : QSet<QString>{};
        m_totalPluginCount = m_database.totalCount(m_searchText, m_selectedFormats, m_selectedManufacturers, keys);
    }
    m_hasMorePages = m_displayedPlugins.size() < m_totalPluginCount;
    const PluginDatabase::Counts counts = m_database.counts();
    m_dbEnabledCount = counts.enabled;
    m_dbDisabledCount = counts.disabled;
    m_dbTotalCount = m_dbEnabledCount + m_dbDisabledCount;
    m_formatCounts = counts.byFormat;
    for (const PluginFormat format : PluginFormats::allCases) {
        if (!m_formatCounts.contains(format))
            m_formatCounts.insert(format, 0);
    }
    Q_EMIT countsChanged();
    announceEnabledCount();
}

void PluginManagerViewModel::reloadChangedRows(const QSet<QUuid>& ids)
{
    if (!ids.isEmpty()) {
        QHash<QUuid, AudioPlugin> changed;
        for (const AudioPlugin& row : m_database.getPluginsByIds(ids))
            changed.insert(row.id, row);
        // Every list that holds a changed row takes the row as it is now.
        const auto follow = [&changed](QList<AudioPlugin>& rows) {
            qsizetype followed = 0;
            for (AudioPlugin& row : rows) {
                if (const auto it = changed.constFind(row.id); it != changed.constEnd()) {
                    row = *it;
                    ++followed;
                }
            }
            return followed;
        };
        if (m_selectedRows)
            follow(*m_selectedRows);
        if (follow(m_plugins) == changed.size()) {
            Q_EMIT pluginsChanged();
        } else {
            // The list was never loaded whole (or lost a row): only the whole catalogue is the truth.
            setPlugins(m_database.queryPlugins({.limit = kAllRowsLimit}));
        }
    }
    // A switch changes no row's filter match: the filtered total stays.
    reloadFirstPage();
    reloadCounts(CountsToRead::whole);
    refreshProfileChanges();
}

void PluginManagerViewModel::reloadAfterDelete(const QSet<QUuid>& ids)
{
    m_selectedRows.reset();
    m_plugins.removeIf([&ids](const AudioPlugin& plugin) { return ids.contains(plugin.id); });
    Q_EMIT pluginsChanged();
    // The last plug-in of a manufacturer may have gone.
    setAllManufacturers(m_database.getDistinctManufacturers());
    keepSelectedManufacturersThatExist();
    refreshFromDatabase();
    refreshProfileChanges();
}

void PluginManagerViewModel::keepSelectedManufacturersThatExist()
{
    QSet<QString> stillThere;
    for (const QString& manufacturer : std::as_const(m_selectedManufacturers)) {
        if (m_allManufacturers.contains(manufacturer))
            stillThere.insert(manufacturer);
    }
    if (stillThere == m_selectedManufacturers)
        return;
    // The caller reloads the page and counts once for every change together.
    m_selectedManufacturers = stillThere;
    Q_EMIT selectedManufacturersChanged();
}

void PluginManagerViewModel::announceEnabledCount()
{
    // The helper program re-reads its count from the catalogue when this arrives; sent on
    // every reload, whether or not the count changed.
    if (m_services.defaults)
        m_services.defaults->setValue(DefaultsStore::sharedSuite(), kEnabledCountKey, m_dbEnabledCount);
    if (m_services.notificationCenter)
        m_services.notificationCenter->post(pluginCountChangedNotification());
}

void PluginManagerViewModel::loadMoreIfNeeded()
{
    if (!m_hasMorePages || m_loadingAll)
        return;
    m_currentOffset += pageSize;
    const QList<AudioPlugin> rows = queryCurrentFilters(pageSize, m_currentOffset);
    const int firstNewRow = static_cast<int>(m_displayedPlugins.size());
    m_displayedPlugins.append(rows);
    // A catalogue that shrank under the count must not leave the table waiting for rows forever.
    m_hasMorePages = !rows.isEmpty() && m_displayedPlugins.size() < m_totalPluginCount;
    if (!rows.isEmpty())
        Q_EMIT displayedPluginsAppended(firstNewRow);
}

void PluginManagerViewModel::loadAllPages()
{
    if (!m_hasMorePages || m_loadingAll)
        return;
    const qint64 offset = m_displayedPlugins.size();
    if (m_totalPluginCount - offset <= kLoadAllInPlaceRows || !m_database.isOpen() || m_database.isInMemory()) {
        appendAllRows(queryCurrentFilters(m_totalPluginCount, offset));
        return;
    }
    // Building every record takes longer than a frame: the window keeps turning meanwhile.
    m_loadingAll = true;
    if (m_loadAllThread.joinable())
        m_loadAllThread.join(); // the last one has handed its rows over already
    const auto [column, ascending] = sqlSortFromComparators(m_sortOrder);
    const PluginQuery query{m_searchText,
                            m_selectedFormats,
                            m_selectedManufacturers,
                            m_activeFavoritesList ? m_activeFavoritesList->pluginKeys : QSet<QString>{},
                            column,
                            ascending,
                            m_totalPluginCount,
                            offset};
    m_loadAllThread = std::thread([this, path = m_database.path(), query, generation = m_pageGeneration] {
        QList<AudioPlugin> rows;
        {
            const PluginDatabase reader(path, PluginDatabase::Unreadable::report);
            rows = reader.queryPlugins(query);
        }
        // Dropped with this object if it goes first (its destructor waits for this thread).
        QMetaObject::invokeMethod(
            this,
            [this, rows = std::move(rows), generation]() mutable {
                // A new first page (a reload, a filter, a switch) came meanwhile: these rows are stale.
                if (generation != m_pageGeneration || !m_loadingAll)
                    return;
                m_loadingAll = false;
                appendAllRows(std::move(rows));
            },
            Qt::QueuedConnection);
    });
}

void PluginManagerViewModel::appendAllRows(QList<AudioPlugin> rows)
{
    const int firstNewRow = static_cast<int>(m_displayedPlugins.size());
    m_displayedPlugins.append(std::move(rows));
    m_currentOffset = m_displayedPlugins.size();
    m_hasMorePages = false;
    if (m_displayedPlugins.size() > firstNewRow)
        Q_EMIT displayedPluginsAppended(firstNewRow);
}

QList<AudioPlugin> PluginManagerViewModel::allFilteredPlugins() const
{
    return queryCurrentFilters(kAllRowsLimit, 0);
}

void PluginManagerViewModel::refreshAllState()
{
    m_selectedRows.reset();
    setPlugins(m_database.queryPlugins({.limit = kAllRowsLimit}));
    setAllManufacturers(m_database.getDistinctManufacturers());
    keepSelectedManufacturersThatExist();
    refreshFromDatabase();
    refreshProfileChanges();
}

void PluginManagerViewModel::resetView()
{
    setActiveProfile(std::nullopt);
    clearSelection();
    setSelectedFormats({});
    setSelectedManufacturers({});
    setSearchText(QString());
    setManufacturerSearchText(QString());
    setShowAllPlugins(false);
    m_resetViewTrigger = !m_resetViewTrigger;
    Q_EMIT resetViewTriggerChanged();
}
