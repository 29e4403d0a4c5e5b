/*
 * Keeps a set of selected plug-in ids that survives paging and filtering, and reads the matching
 * catalogue rows lazily into m_selectedRows, dropping that cache whenever the id set changes. Each
 * change to the ids emits persistedSelectionsChanged and rebuilds the bulk pane from the full row
 * list; the pane's variant and format toggles then decide which plug-ins a bulk action gets. The
 * active profile's view filter picks which displayed plug-ins are listed.
 */
#include "catalogue/PluginDatabase.h"
#include "catalogue/ProfileManager.h"
#include "operations/PluginManagerViewModel.h"

#include <utility>

// The selection kept across pages and filters, the bulk pane built from it, and the active
// profile's preview.

namespace {

// The profile view filter whose list is computed ahead by refreshProfileChanges();
// filteredPlugins() filters the other values on each call.
const QString kChanges = QStringLiteral("changes");

} // namespace

void PluginManagerViewModel::setProfileViewFilter(const QString& filter)
{
    m_profileViewFilter = filter;
    Q_EMIT profileViewFilterChanged();
    if (filter == kChanges)
        refreshProfileChanges();
}

QList<AudioPlugin> PluginManagerViewModel::allSelectedPluginObjects() const
{
    if (m_selection.persisted.isEmpty())
        return {};
    // Read once per change of the selection or of the catalogue: every part of the window asks.
    if (!m_selectedRows)
        m_selectedRows = m_database.getPluginsByIds(m_selection.persisted);
    return *m_selectedRows;
}

void PluginManagerViewModel::syncSelectionDelta(const QSet<QUuid>& added, const QSet<QUuid>& removed)
{
    if (added.isEmpty() && removed.isEmpty())
        return;
    // Rows leaving the table's selection (also by paging or filtering) stay selected.
    const qsizetype before = m_selection.persisted.size();
    // Only additions are applied, so removed ids are never taken out of the set. For example,
    // {a,b} plus {b,c} grows from two ids to three and drops the cache, while adding {b} alone
    // keeps it.
    m_selection.persisted.unite(added);
    // The table hands back what it was given after each reload: the rows read are still right.
    if (m_selection.persisted.size() != before)
        m_selectedRows.reset();
    Q_EMIT persistedSelectionsChanged();
    refreshBulkPane();
    updateCachedTransfer();
}

void PluginManagerViewModel::clearSelection()
{
    m_selection.persisted.clear();
    m_selectedRows.reset();
    Q_EMIT persistedSelectionsChanged();
    setSelectedPlugins({});
    // The bulk pane is emptied directly here rather than rebuilt from an empty row list.
    m_selection.clearBulkPane();
    Q_EMIT bulkActiveVariantsChanged();
    Q_EMIT consolidatedBulkPluginsChanged();
}

void PluginManagerViewModel::invertSelection()
{
    const QSet<QUuid> matching =
        m_database.getAllFilteredPluginIds(m_searchText, m_selectedFormats, m_selectedManufacturers);
    QSet<QUuid> all = m_database.getAllFilteredPluginIds(QString(), {}, {});
    // The new selection does not depend on the old one: it is every catalogued id outside the
    // current search, format and manufacturer filters. With ids {a,b,c,d} and {a,b} matching, it
    // becomes {c,d}.
    m_selection.persisted = all.subtract(matching);
    m_selectedRows.reset();
    Q_EMIT persistedSelectionsChanged();
    setSelectedPlugins({});
    refreshBulkPane();
}

void PluginManagerViewModel::deselectWhere(const std::function<bool(const AudioPlugin&)>& matches)
{
    // The loop walks the list returned before any removal, so resetting the cache inside it does
    // not change which plug-ins are visited; each match also leaves the visible selection.
    for (const AudioPlugin& plugin : allSelectedPluginObjects()) {
        if (!matches(plugin))
            continue;
        m_selection.persisted.remove(plugin.id);
        m_selectedRows.reset();
        Q_EMIT persistedSelectionsChanged();
        QSet<QUuid> visible = m_selection.visible;
        visible.remove(plugin.id);
        setSelectedPlugins(visible);
    }
    refreshBulkPane();
}

void PluginManagerViewModel::removeWavesPluginsFromSelection()
{
    // This is a case-insensitive substring match on the name, whereas deselectPluginsByName
    // compares names exactly.
    deselectWhere([](const AudioPlugin& plugin) { return plugin.name.toLower().contains(QLatin1String("waveshell")); });
}

void PluginManagerViewModel::deselectPluginsByName(const QString& name)
{
    deselectWhere([&name](const AudioPlugin& plugin) { return plugin.name == name; });
}

void PluginManagerViewModel::refreshBulkPane()
{
    // Every variant is active again after a rebuild.
    m_selection.rebuildBulkPane(allSelectedPluginObjects());
    Q_EMIT bulkActiveVariantsChanged();
    Q_EMIT consolidatedBulkPluginsChanged();
}

void PluginManagerViewModel::toggleBulkVariant(const QUuid& id)
{
    m_selection.toggleVariant(id);
    Q_EMIT bulkActiveVariantsChanged();
}

QList<PluginFormat> PluginManagerViewModel::selectedFormatsInBulk() const
{
    return m_selection.formats();
}

bool PluginManagerViewModel::isFormatFullyActive(PluginFormat format) const
{
    return m_selection.isFormatFullyActive(format);
}

bool PluginManagerViewModel::isFormatPartiallyActive(PluginFormat format) const
{
    return m_selection.isFormatPartiallyActive(format);
}

void PluginManagerViewModel::toggleBulkFormat(PluginFormat format)
{
    if (m_selection.toggleFormat(format))
        Q_EMIT bulkActiveVariantsChanged();
}

QList<AudioPlugin> PluginManagerViewModel::bulkActionPlugins() const
{
    // m_selection chooses from the whole persisted selection, not only the rows on the current
    // page.
    return m_selection.actionPlugins(allSelectedPluginObjects());
}

void PluginManagerViewModel::updateCachedTransfer()
{
    if (!m_selection.persisted.isEmpty()) {
        PluginKeyTransfer transfer;
        for (const AudioPlugin& plugin : allSelectedPluginObjects())
            transfer.keys.append(plugin.key());
        // A non-empty selection always replaces the payload and emits, with one key per selected
        // row in the catalogue's order.
        m_cachedPluginKeysTransfer = transfer;
        Q_EMIT cachedPluginKeysTransferChanged();
        return;
    }
    // Leave an already empty payload alone so observers see no change.
    if (!m_cachedPluginKeysTransfer.keys.isEmpty()) {
        m_cachedPluginKeysTransfer = PluginKeyTransfer{};
        Q_EMIT cachedPluginKeysTransferChanged();
    }
}

void PluginManagerViewModel::refreshProfileChanges()
{
    QList<AudioPlugin> changes;
    if (m_activeProfile) {
        // The enabled keys are gathered once over all catalogued plug-ins and shared by every
        // comparison. With no active profile the cache becomes empty, but the change is still
        // announced.
        const QSet<QString> enabled = ProfileManager::enabledKeys(m_plugins);
        for (const AudioPlugin& plugin : std::as_const(m_plugins)) {
            if (ProfileManager::differsFromProfile(*m_activeProfile, plugin, enabled))
                changes.append(plugin);
        }
    }
    m_cachedProfileChanges = changes;
    Q_EMIT cachedProfileChangesChanged();
}

QList<AudioPlugin> PluginManagerViewModel::filteredPlugins() const
{
    if (!m_activeProfile)
        return m_displayedPlugins;
    // This list is built from m_plugins at the last refresh, so the current search and filters do
    // not narrow it.
    if (m_profileViewFilter == kChanges)
        return m_cachedProfileChanges;
    const bool enabledView = m_profileViewFilter == QLatin1String("enabled");
    const bool disabledView = m_profileViewFilter == QLatin1String("disabled");
    if (!enabledView && !disabledView)
        return m_displayedPlugins;
    QList<AudioPlugin> result;
    for (const AudioPlugin& plugin : m_displayedPlugins) {
        const bool inProfile = m_activeProfile->enabledPlugins.contains(plugin.key());
        // A plug-in is listed only when the profile and its own state agree, so one that is in the
        // profile but currently disabled appears in neither view.
        if (enabledView && inProfile && plugin.isEnabled)
            result.append(plugin);
        else if (disabledView && !inProfile && !plugin.isEnabled)
            result.append(plugin);
    }
    return result;
}
