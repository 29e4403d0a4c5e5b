#include "operations/PluginManagerViewModel.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

// The operations the window starts (switch, batch, delete), one at a time, and what they did.

namespace {

QSet<QUuid> idsOf(const QList<AudioPlugin>& plugins)
{
    QSet<QUuid> ids;
    ids.reserve(plugins.size());
    for (const AudioPlugin& plugin : plugins)
        ids.insert(plugin.id);
    return ids;
}

} // namespace

PluginError PluginManagerViewModel::operationBusyError()
{
    return PluginError::unknownError(
        QStringLiteral("Another plug-in operation is still running. Try again when it has finished."));
}

void PluginManagerViewModel::setOperationRunning(bool running)
{
    if (m_operationRunning == running)
        return;
    m_operationRunning = running;
    Q_EMIT operationRunningChanged(running);
}

bool PluginManagerViewModel::beginOperation()
{
    if (m_waitingForEarlierBatch) {
        setError(earlierBatchRunningError());
        return false;
    }
    if (m_operationRunning) {
        setError(operationBusyError());
        return false;
    }
    setOperationRunning(true);
    return true;
}

namespace {
// Ends the running operation however the function returns.
class OperationScope {
public:
    explicit OperationScope(std::function<void()> end) : m_end(std::move(end)) {}
    ~OperationScope() { m_end(); }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    std::function<void()> m_end;
};
} // namespace

QList<AudioPlugin> PluginManagerViewModel::allWavesPluginsMatchingName(const QString& name) const
{
    QList<AudioPlugin> family;
    for (const AudioPlugin& plugin : m_plugins) {
        if (plugin.format == PluginFormat::wavesBundle && plugin.name == name)
            family.append(plugin);
    }
    return family;
}

bool PluginManagerViewModel::selectionContainsWavesBundleToDisable() const
{
    const QList<AudioPlugin> plugins = bulkActionPlugins();
    return std::any_of(plugins.begin(), plugins.end(), [](const AudioPlugin& plugin) {
        return plugin.format == PluginFormat::wavesBundle && plugin.isEnabled;
    });
}

// A copy on purpose: the caller's row may live in the lists this call rewrites.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void PluginManagerViewModel::togglePlugin(AudioPlugin plugin)
{
    if (!beginOperation())
        return;
    const OperationScope scope([this] { setOperationRunning(false); });
    if (plugin.format == PluginFormat::wavesBundle) {
        const QList<AudioPlugin> family = allWavesPluginsMatchingName(plugin.name);
        if (family.size() >= 2) {
            publishOutcome(m_mover.switchMany(family));
            return;
        }
    }
    publishOutcome(m_mover.switchOne(plugin));
}

void PluginManagerViewModel::toggleMultiplePlugins(QList<AudioPlugin> plugins)
{
    if (!beginOperation())
        return;
    const OperationScope scope([this] { setOperationRunning(false); });
    publishOutcome(m_mover.switchMany(plugins));
}

void PluginManagerViewModel::deletePlugins(QList<AudioPlugin> plugins)
{
    if (!beginOperation())
        return;
    const OperationScope scope([this] { setOperationRunning(false); });
    publishOutcome(m_mover.remove(plugins));
}

void PluginManagerViewModel::publishOutcome(const MoveOutcome& outcome)
{
    if (!outcome.deleted.isEmpty()) {
        m_selectedRows.reset();
        const QSet<QUuid> ids = idsOf(outcome.deleted);
        QSet<QUuid> visible = m_selection.visible;
        visible.subtract(ids);
        m_selection.visible = visible;
        Q_EMIT selectedPluginsChanged();
        updateCachedTransfer();
        m_selection.persisted.subtract(ids);
        Q_EMIT persistedSelectionsChanged();
    }
    if (outcome.reload) {
        // Only what the operation changed is read again.
        if (!outcome.deleted.isEmpty()) {
            reloadAfterDelete(idsOf(outcome.deleted));
        } else {
            reloadChangedRows(idsOf(outcome.enabled) + idsOf(outcome.disabled));
        }
    }
    // Once this operation has ended, the rows follow the disk again. Queued before the error
    // is published, so the window's alert can wait for the scan and report both at once.
    if (outcome.rescan)
        QTimer::singleShot(0, this, [this] { scanForPlugins(); });
    if (outcome.error)
        setError(outcome.error);
}
