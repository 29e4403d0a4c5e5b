/*
 * Keeps the plug-in table's rows in step with the view model. The constructor copies the filtered
 * list and connects the view model's change signals, each of which ends in reload or appendFrom;
 * both hand new rows to takeRows and keep m_rowOfId in step through rebuildIndex. reload compares
 * ids position by position: any preview, mode change or moved id resets the model, otherwise only
 * the tail is inserted or removed and changed rows get dataChanged. data derives each cell's text,
 * colours and font, working out the preview status on every call from the active profile and the
 * cached enabled keys. m_syncing is true while rows change, and rowsSynced follows each change.
 */
#include "pluginlist/PluginTableModel.h"

#include "Platform/Clock.h"
#include "Platform/PlatformServices.h"
#include "catalogue/ProfileManager.h"
#include "widgets/AppTheme.h"
#include "widgets/Typography.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <utility>

namespace {

QDateTime currentTime(const std::shared_ptr<const Clock>& clock)
{
    // Without a clock in the services the current UTC time is used, so Last Used is measured from
    // the wall clock.
    return clock ? clock->now() : QDateTime::currentDateTimeUtc();
}

} // namespace

PluginTableModel::PluginTableModel(PluginManagerViewModel& viewModel, QObject* parent)
    : QAbstractTableModel(parent), m_viewModel(viewModel)
{
    // The enabled keys are computed before the first rows because data() needs them for every
    // preview status.
    m_preview = m_viewModel.activeProfile().has_value();
    if (m_preview)
        m_enabledKeys = ProfileManager::enabledKeys(m_viewModel.plugins());
    m_rows = m_viewModel.filteredPlugins();
    // Indexes every row from scratch, so rowOf works before any reload.
    rebuildIndex(0);

    connect(&m_viewModel, &PluginManagerViewModel::displayedPluginsChanged, this, &PluginTableModel::reload);
    connect(&m_viewModel, &PluginManagerViewModel::displayedPluginsAppended, this, &PluginTableModel::appendFrom);
    connect(&m_viewModel, &PluginManagerViewModel::activeProfileChanged, this, &PluginTableModel::reload);
    connect(&m_viewModel, &PluginManagerViewModel::profileViewFilterChanged, this, &PluginTableModel::reload);
    // These two signals only matter in preview, where a row's status depends on the profile's
    // changes and on every plug-in's enabled state; outside preview they are ignored here.
    for (auto signal : {&PluginManagerViewModel::cachedProfileChangesChanged, &PluginManagerViewModel::pluginsChanged})
        connect(&m_viewModel, signal, this, [this] {
            if (m_preview)
                reload();
        });
}

int PluginTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PluginTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Preview shows the first four Column values (status, name, manufacturer, format), so version
    // and Last Used are dropped.
    return m_preview ? 4 : 6;
}

const AudioPlugin* PluginTableModel::pluginAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return &m_rows.at(row);
}

int PluginTableModel::rowOf(const QUuid& id) const
{
    return m_rowOfId.value(id, -1);
}

QString PluginTableModel::columnTitle(int column)
{
    switch (column) {
    case statusColumn:
        return QStringLiteral("Status");
    case nameColumn:
        return QStringLiteral("Name");
    case manufacturerColumn:
        return QStringLiteral("Manufacturer");
    case formatColumn:
        return QStringLiteral("Format");
    case versionColumn:
        return QStringLiteral("Version");
    case lastUsedColumn:
        return QStringLiteral("Last Used(Est.)");
    default:
        return {};
    }
}

PluginSortKey PluginTableModel::sortKey(int column)
{
    switch (column) {
    case statusColumn:
        return PluginSortKey::statusValue;
    case manufacturerColumn:
        return PluginSortKey::manufacturer;
    case formatColumn:
        return PluginSortKey::formatRawValue;
    case versionColumn:
        return PluginSortKey::versionValue;
    case lastUsedColumn:
        return PluginSortKey::lastUsedValue;
    case nameColumn:
    default:
        // Any unknown column sorts by name.
        return PluginSortKey::name;
    }
}

int PluginTableModel::columnOf(PluginSortKey key) const
{
    // Only the current mode's columns are searched: in preview versionValue and lastUsedValue give
    // -1.
    for (int column = 0; column < columnCount(); ++column) {
        if (sortKey(column) == key)
            return column;
    }
    return -1;
}

PluginTableModel::PreviewStatus PluginTableModel::previewStatus(const std::optional<PluginProfile>& profile,
                                                                const AudioPlugin& plugin,
                                                                const QSet<QString>& enabledKeys)
{
    if (!profile)
        return PreviewStatus::none;
    if (ProfileManager::differsFromProfile(*profile, plugin, enabledKeys))
        return plugin.isEnabled ? PreviewStatus::willDisable : PreviewStatus::willEnable;
    // Unchanged by Apply: the plug-in keeps the state it has (a second copy of a
    // satisfied key stays disabled).
    return plugin.isEnabled ? PreviewStatus::enabled : PreviewStatus::disabled;
}

QString PluginTableModel::previewStatusText(PreviewStatus status)
{
    switch (status) {
    case PreviewStatus::willEnable:
        return QStringLiteral("Will Enable");
    case PreviewStatus::willDisable:
        return QStringLiteral("Will Disable");
    case PreviewStatus::enabled:
        return QStringLiteral("Enabled");
    case PreviewStatus::disabled:
        return QStringLiteral("Disabled");
    case PreviewStatus::none:
        break;
    }
    return {};
}

namespace {

using PreviewStatus = PluginTableModel::PreviewStatus;

QVariant displayText(const AudioPlugin& plugin, int column, bool preview, PreviewStatus status,
                     const std::shared_ptr<const Clock>& clock)
{
    switch (column) {
    case PluginTableModel::statusColumn:
        // In preview the Status column shows what Apply would do instead of the plug-in's own
        // status.
        return preview ? PluginTableModel::previewStatusText(status) : plugin.statusValue();
    case PluginTableModel::nameColumn:
        return plugin.name;
    case PluginTableModel::manufacturerColumn:
        return plugin.manufacturer.isEmpty() ? QStringLiteral("Unknown") : plugin.manufacturer;
    case PluginTableModel::formatColumn:
        return PluginFormats::rawValue(plugin.format);
    case PluginTableModel::versionColumn:
        return plugin.versionValue();
    case PluginTableModel::lastUsedColumn:
        // The clock supplies the current time that the Last Used value is measured against.
        return plugin.lastUsedValue(currentTime(clock));
    default:
        return {};
    }
}

QVariant cellFont(int column)
{
    if (column == PluginTableModel::nameColumn)
        return Typography::withWeight(Typography::body(), QFont::Medium);
    if (column == PluginTableModel::versionColumn || column == PluginTableModel::lastUsedColumn)
        return Typography::listCaption();
    return {};
}

// During a profile preview the name and maker take the colour of what the profile would do,
// in a shade that reads on the row (and on its orange wash when the row will change).
QVariant previewForeground(const AudioPlugin& plugin, int column, PreviewStatus status)
{
    // Rows that Apply will change take orange; unchanged rows take green when enabled and red when
    // disabled.
    const bool willChange = status == PreviewStatus::willEnable || status == PreviewStatus::willDisable;
    const QColor statusColor = willChange                         ? AppTheme::systemOrange()
                               : status == PreviewStatus::enabled ? AppTheme::systemGreen()
                                                                  : AppTheme::systemRed();
    // The ground matches the 12% orange wash that data() paints behind the name and manufacturer
    // of changing rows, so legible() picks a shade against what is really shown.
    const QColor ground =
        willChange ? AppTheme::over(AppTheme::withAlpha(AppTheme::systemOrange(), 0.12), AppTheme::rowBackground())
                   : AppTheme::rowBackground();
    if (column == PluginTableModel::nameColumn)
        return AppTheme::legible(AppTheme::withAlpha(statusColor, 0.9), ground);
    if (column == PluginTableModel::manufacturerColumn) {
        if (willChange)
            return AppTheme::legible(AppTheme::systemOrange(), ground);
        return plugin.manufacturer.isEmpty() ? AppTheme::textSecondary() : AppTheme::textPrimary();
    }
    return {};
}

QVariant plainForeground(const AudioPlugin& plugin, int column)
{
    if (column == PluginTableModel::versionColumn)
        return AppTheme::textSecondary();
    if (column == PluginTableModel::lastUsedColumn)
        return plugin.lastUsed
                   ? AppTheme::textSecondary()
                   : AppTheme::legible(AppTheme::withAlpha(AppTheme::textSecondary(), 0.5), AppTheme::rowBackground());
    if (column == PluginTableModel::nameColumn)
        return AppTheme::textPrimary();
    return {};
}

} // namespace

QVariant PluginTableModel::data(const QModelIndex& index, int role) const
{
    const AudioPlugin* plugin = index.isValid() ? pluginAt(index.row()) : nullptr;
    // Also guards stale indexes: column 5 asked of a four-column preview model gives an empty
    // value.
    if (!plugin || index.column() >= columnCount())
        return {};
    const int column = index.column();

    // The custom roles are answered before the preview status is computed, since that needs a
    // comparison with the profile.
    switch (role) {
    case pluginIdRole:
        return QVariant::fromValue(plugin->id);
    case enabledRole:
        return plugin->isEnabled;
    case formatRole:
        return int(plugin->format);
    case hasManufacturerRole:
        return !plugin->manufacturer.isEmpty();
    default:
        break;
    }

    // Worked out again on every call instead of stored, so a reload after a profile change is
    // enough to refresh it.
    const PreviewStatus status =
        m_preview ? previewStatus(m_viewModel.activeProfile(), *plugin, m_enabledKeys) : PreviewStatus::none;
    const bool willChange = status == PreviewStatus::willEnable || status == PreviewStatus::willDisable;
    if (role == previewStatusRole)
        return int(status);
    if (role == willChangeRole)
        return willChange;

    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return displayText(*plugin, column, m_preview, status, m_viewModel.services().clock);
    // The link tooltip is only offered outside preview and when a manufacturer is known.
    if (role == Qt::ToolTipRole && column == manufacturerColumn && !m_preview && !plugin->manufacturer.isEmpty())
        return QStringLiteral("Visit ") + plugin->manufacturer + QStringLiteral(" website");
    if (role == Qt::FontRole)
        return cellFont(column);
    if (role == Qt::ForegroundRole)
        return m_preview ? previewForeground(*plugin, column, status) : plainForeground(*plugin, column);
    // Only the name and manufacturer cells of rows that Apply will change get the orange wash.
    if (role == Qt::BackgroundRole && m_preview && willChange && (column == nameColumn || column == manufacturerColumn))
        return AppTheme::withAlpha(AppTheme::systemOrange(), 0.12);
    if (role == Qt::TextAlignmentRole) {
        if (column == statusColumn)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant PluginTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return columnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags PluginTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The preview table refuses selection.
    if (m_preview)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void PluginTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    // Replaces the whole sort order with this single key; the rows arrive later through the view
    // model's reload.
    m_viewModel.setSortOrder({PluginSortComparator{sortKey(column), order == Qt::AscendingOrder}});
}

bool PluginTableModel::sameContent(const AudioPlugin& a, const AudioPlugin& b)
{
    // The id is left out because reload only compares content for rows whose ids already match at
    // the same position.
    return a.isEnabled == b.isEnabled && a.name == b.name && a.manufacturer == b.manufacturer && a.format == b.format &&
           a.version == b.version && a.lastUsed == b.lastUsed && a.currentPath == b.currentPath &&
           a.originalPath == b.originalPath;
}

void PluginTableModel::rebuildIndex(int fromRow)
{
    // A full rebuild clears first so that ids of removed rows disappear; a later start row only
    // adds entries, e.g. rows 0–49 indexed and rows 50–99 appended gives rebuildIndex(50).
    if (fromRow == 0)
        m_rowOfId.clear();
    m_rowOfId.reserve(m_rows.size());
    for (int row = fromRow; row < m_rows.size(); ++row)
        m_rowOfId.insert(m_rows.at(row).id, row);
}

void PluginTableModel::reload()
{
    m_syncing = true;
    // The guard clears m_syncing and emits rowsSynced on every return path, including the early
    // resets.
    auto done = qScopeGuard([this] {
        m_syncing = false;
        Q_EMIT rowsSynced();
    });

    const bool preview = m_viewModel.activeProfile().has_value();
    QList<AudioPlugin> next = m_viewModel.filteredPlugins();

    // Preview rows are always reset, since a changed profile can alter every status without any id
    // moving.
    if (preview != m_preview || preview) {
        // A mode change alters the columns; preview rows also depend on the profile.
        beginResetModel();
        m_preview = preview;
        m_enabledKeys = preview ? ProfileManager::enabledKeys(m_viewModel.plugins()) : QSet<QString>();
        takeRows(std::move(next));
        rebuildIndex(0);
        endResetModel();
        return;
    }

    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = next.size();
    qsizetype common = 0;
    const qsizetype limit = qMin(oldCount, newCount);
    // Finds how long the two lists share ids from the start: old A,B,C and new A,B,D give common =
    // 2.
    while (common < limit && m_rows.at(common).id == next.at(common).id)
        ++common;

    // An id differs within the shorter length (2 < 3 above), so rows moved and the model is reset.
    if (common < limit) {
        beginResetModel();
        takeRows(std::move(next));
        rebuildIndex(0);
        endResetModel();
        return;
    }

    // The rows that stayed in place: report only those whose content changed.
    QList<int> changed;
    for (qsizetype row = 0; row < common; ++row) {
        if (!sameContent(m_rows.at(row), next.at(row)))
            changed.append(int(row));
    }

    // From here one list is a prefix of the other, so only the tail is removed or inserted.
    if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        takeRows(std::move(next));
        // Rebuilt from zero so the removed ids leave the index.
        rebuildIndex(0);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        takeRows(std::move(next));
        // Rows before oldCount keep their positions, so only the new rows are indexed.
        rebuildIndex(int(oldCount));
        endInsertRows();
    } else {
        takeRows(std::move(next));
    }

    // Consecutive changed rows are grouped into ranges: rows 2, 3, 4 and 7 give two dataChanged
    // signals, 2–4 and 7–7, across every column.
    const int lastColumn = columnCount() - 1;
    qsizetype i = 0;
    while (i < changed.size()) {
        qsizetype j = i;
        while (j + 1 < changed.size() && changed.at(j + 1) == changed.at(j) + 1)
            ++j;
        Q_EMIT dataChanged(index(changed.at(i), 0), index(changed.at(j), lastColumn));
        i = j + 1;
    }
}

void PluginTableModel::takeRows(QList<AudioPlugin>&& next)
{
    // The old rows are moved out so the lambda's captured list is destroyed on the worker thread
    // when the task ends.
    QList<AudioPlugin> old = std::exchange(m_rows, std::move(next));
    // Freeing a catalogue's worth of records takes tens of milliseconds (after "Load All", the
    // first key of a search lets go of every row): a large list is let go on a worker thread.
    if (old.size() > PluginManagerViewModel::kLoadAllInPlaceRows)
        QThreadPool::globalInstance()->start([rows = std::move(old)] {});
}

void PluginTableModel::appendFrom(int firstNewRow)
{
    // Handles only a plain append to the non-preview list; a start row that is not the current end
    // means the list changed otherwise, so a full reload decides.
    if (m_preview || firstNewRow != m_rows.size()) {
        reload();
        return;
    }
    const QList<AudioPlugin>& source = m_viewModel.displayedPlugins();
    // A source no longer than the current rows has nothing to append.
    if (source.size() <= m_rows.size()) {
        reload();
        return;
    }
    m_syncing = true;
    const int oldCount = int(m_rows.size());
    beginInsertRows({}, oldCount, int(source.size() - 1));
    // A page is copied; "Load All" shares the view model's list instead of copying every record.
    if (source.size() - oldCount > oldCount)
        m_rows = source;
    else
        m_rows.append(source.mid(oldCount));
    // The first oldCount entries are unchanged, so only the appended rows are indexed.
    rebuildIndex(oldCount);
    endInsertRows();
    // No scope guard here: the flag is cleared and rowsSynced emitted by hand on this single exit.
    m_syncing = false;
    Q_EMIT rowsSynced();
}
