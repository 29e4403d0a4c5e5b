#include "operations/PluginManagerViewModel.h"

#include "catalogue/DisabledLayout.h"
#include "catalogue/PluginDatabase.h"
#include "catalogue/PluginScanner.h"
#include "operations/DisabledOrigins.h"

#include <QTimer>

#include <utility>

namespace {

constexpr int kSearchDelayMs = 50;

} // namespace

PluginManagerViewModel::PluginManagerViewModel(PluginDatabase& database, ActivityLogManager& activityLog,
                                               ProgressWindowManager& progress, PlatformServices services,
                                               QObject* parent)
    : QObject(parent), m_database(database), m_activityLog(activityLog), m_services(std::move(services)),
      m_originsPath(DisabledOrigins::defaultPath()),
      m_mover(database, activityLog, progress, m_services, m_originsPath),
      m_scanWork([] { return PluginScanner::scan(); })
{
    // The central disabled folders are made once, up front: disabling moves bundles into them.
    DisabledLayout::createCentralDisabledDirectoryIfNeeded();
    const std::optional<PluginError> unrecorded = recoverInterruptedWork();
    // The first page and counts of the existing catalogue are shown before any scan.
    refreshFromDatabase();
    // A catalogue file that could not be read was set aside when it was opened.
    if (const QString notice = m_database.takeSetAsideNotice(); !notice.isEmpty())
        setError(PluginError::databaseError(notice));
    else if (unrecorded)
        setError(unrecorded);
}

PluginManagerViewModel::~PluginManagerViewModel()
{
    // A scan still running finishes first; its result is then dropped with this object.
    releaseScanThread();
    if (m_loadAllThread.joinable())
        m_loadAllThread.join();
}

// --- Published state ---

void PluginManagerViewModel::setError(std::optional<PluginError> error)
{
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void PluginManagerViewModel::setManufacturerSearchText(const QString& text)
{
    m_manufacturerSearchText = text;
    Q_EMIT manufacturerSearchTextChanged();
}

void PluginManagerViewModel::setSelectedFormats(const QSet<PluginFormat>& formats)
{
    m_selectedFormats = formats;
    Q_EMIT selectedFormatsChanged();
    refreshFromDatabase();
}

void PluginManagerViewModel::setSearchText(const QString& text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Every change gets its own reload; none is dropped, so fast typing reloads once per keystroke.
    QTimer::singleShot(kSearchDelayMs, this, &PluginManagerViewModel::refreshFromDatabase);
}

void PluginManagerViewModel::setSelectedPlugins(const QSet<QUuid>& ids)
{
    m_selection.visible = ids;
    Q_EMIT selectedPluginsChanged();
    updateCachedTransfer();
}

void PluginManagerViewModel::setActiveProfile(std::optional<PluginProfile> profile)
{
    m_activeProfile = std::move(profile);
    Q_EMIT activeProfileChanged();
}

void PluginManagerViewModel::setShowAllPlugins(bool show)
{
    m_showAllPlugins = show;
    Q_EMIT showAllPluginsChanged();
}

void PluginManagerViewModel::setSortOrder(const QList<PluginSortComparator>& order)
{
    m_sortOrder = order;
    Q_EMIT sortOrderChanged();
    if (m_activeProfile && !m_sortOrder.isEmpty() && m_sortOrder.first().key == PluginSortKey::statusValue) {
        m_profileSortMode = (m_profileSortMode + 1) % 3;
        Q_EMIT profileSortModeChanged();
    }
    refreshFromDatabase();
    if (m_activeProfile)
        refreshProfileChanges();
}

void PluginManagerViewModel::setSelectedManufacturers(const QSet<QString>& manufacturers)
{
    m_selectedManufacturers = manufacturers;
    Q_EMIT selectedManufacturersChanged();
    refreshFromDatabase();
}

void PluginManagerViewModel::setActiveFavoritesList(std::optional<FavoritesList> list)
{
    m_activeFavoritesList = std::move(list);
    Q_EMIT activeFavoritesListChanged();
    refreshFromDatabase();
}

void PluginManagerViewModel::setPlugins(QList<AudioPlugin> plugins)
{
    m_plugins = std::move(plugins);
    Q_EMIT pluginsChanged();
}

void PluginManagerViewModel::setAllManufacturers(QStringList manufacturers)
{
    m_allManufacturers = std::move(manufacturers);
    Q_EMIT allManufacturersChanged();
}
