#include "operations/PluginManagerViewModel.h"

#include <QTimer>

// Work an earlier run of the program left unfinished, taken up at start-up.

namespace {

constexpr int kEarlierBatchPollMs = 250;

} // namespace

std::optional<PluginError> PluginManagerViewModel::recoverInterruptedWork()
{
    // A batch whose program died left its script and progress file behind, and a killed
    // copy its hidden staging names. A batch whose script still runs is waited for.
    std::optional<PluginError> unrecorded;
    if (PluginMover::removeStaleBatchFiles()) {
        waitForEarlierBatch();
    } else {
        PluginMover::removeStagingLeftovers();
        // A batch whose window died after its script had ended: its moves are logged now.
        unrecorded = m_mover.recordEndedBatch();
    }
    return unrecorded;
}

PluginError PluginManagerViewModel::earlierBatchRunningError()
{
    return PluginError::unknownError(
        QStringLiteral("A batch of moves started before Rackhand was last closed is still running. The list is read "
                       "again from disk when it has finished; try again then."));
}

void PluginManagerViewModel::waitForEarlierBatch()
{
    m_waitingForEarlierBatch = true;
    setOperationRunning(true);
    // The panel says why nothing can be done yet, once the window it centres on is up.
    QTimer::singleShot(0, this, [this] {
        if (m_waitingForEarlierBatch)
            m_mover.showEarlierBatch();
    });
    auto* poll = new QTimer(this);
    poll->setInterval(kEarlierBatchPollMs);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (PluginMover::earlierBatchRunning()) {
            m_mover.showEarlierBatchProgress();
            return;
        }
        poll->deleteLater();
        poll->stop();
        m_mover.hideEarlierBatch();
        PluginMover::removeStaleBatchFiles();
        PluginMover::removeStagingLeftovers();
        const std::optional<PluginError> unrecorded = m_mover.recordEndedBatch();
        m_waitingForEarlierBatch = false;
        setOperationRunning(false);
        // What that batch moved never reached the catalogue: only the disk knows.
        scanForPlugins();
        if (unrecorded)
            setError(unrecorded);
    });
    poll->start();
}
