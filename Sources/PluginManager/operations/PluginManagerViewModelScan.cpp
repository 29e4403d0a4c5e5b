#include "Platform/Diagnostics.h"
#include "catalogue/PluginDatabase.h"
#include "operations/DisabledOrigins.h"
#include "operations/PluginManagerViewModel.h"
#include "operations/ScanMemory.h"

#include <QHash>

#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

// The scan: read on a worker thread, written to the catalogue there, published on the window's.

namespace {

// A scan is background work: when the processor is busy, the window's thread goes first.
constexpr int kScanNiceness = 5;

} // namespace

void PluginManagerViewModel::setScanWork(ScanWork work)
{
    m_scanWork = std::move(work);
}

void PluginManagerViewModel::scanForPlugins(std::function<void()> onFinished)
{
    if (m_scanRunning || m_waitingForEarlierBatch) {
        // Pressing Scan twice gives one scan, and both callers its result; while an
        // earlier batch still moves bundles, the scan follows when it has finished.
        if (onFinished)
            m_scanWaiters.push_back(std::move(onFinished));
        if (!m_isLoading) {
            m_isLoading = true;
            Q_EMIT isLoadingChanged();
        }
        return;
    }
    if (!beginOperation()) {
        if (onFinished)
            onFinished();
        return;
    }
    m_scanRunning = true;
    if (onFinished)
        m_scanWaiters.push_back(std::move(onFinished));
    m_isLoading = true;
    Q_EMIT isLoadingChanged();
    setError(std::nullopt);

    // The previous scan's thread posted its result and, at most, still trims: joining is quick.
    releaseScanThread();
    m_scanPublished = false;
    // The window keeps painting and answering input while the folders are read and the
    // catalogue is rewritten: both happen on this worker thread, at a lower priority
    // than the window's. An unopened catalogue is left to the reads on this thread.
    const QString databasePath = m_database.isOpen() ? m_database.path() : QString();
    const QString openFailure = m_database.isOpen() ? QString() : m_database.openFailure();
    // The window goes on reading the catalogue as it was until the scan is published: a search
    // typed after the write's commit would otherwise read every row again on this thread.
    m_database.holdSnapshot();
    m_scanThread = std::thread([this, work = m_scanWork, databasePath, openFailure, originsPath = m_originsPath] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kScanNiceness);
        // Into an empty catalogue the write takes as long as the scan: the first page is shown meanwhile.
        const auto preview = [this](const QList<AudioPlugin>& plugins) {
            QList<AudioPlugin> page = PluginDatabase::firstPageByName(plugins, pageSize);
            const auto enabled = qint64(std::count_if(plugins.cbegin(), plugins.cend(),
                                                      [](const AudioPlugin& plugin) { return plugin.isEnabled; }));
            QMetaObject::invokeMethod(
                this,
                [this, page = std::move(page), enabled, total = qint64(plugins.size())]() mutable {
                    showScanPreview(std::move(page), enabled, total);
                },
                Qt::QueuedConnection);
        };
        ScanOutcome outcome = writeScanResult(work(), databasePath, originsPath, preview);
        // Said at every scan until a privileged batch has removed them.
        outcome.leftoversNotice = PluginMover::stagingLeftoversNotice();
        if (databasePath.isEmpty())
            outcome.saveError = openFailure;
        // The scan's threads freed their walked trees into the allocator's per-thread pools, which
        // keep the pages; a window that scanned once would otherwise carry them for good. The
        // rows it keeps are copied out of those pools first, so the pools keep little else.
        ScanMemory::returnFreedPagesPromptly();
        ScanMemory::packTexts(outcome.plugins);
        ::malloc_trim(0);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { publishScan(std::move(outcome)); },
            Qt::QueuedConnection);
        // Then what the window let go of when it took the result: the rows it replaced and its
        // connection's cached pages. A trim takes tens of milliseconds at 100,000 bundles, too
        // long for the window's thread.
        m_scanPublished.wait(false);
        ::malloc_trim(0);
    });
}

void PluginManagerViewModel::releaseScanThread()
{
    m_scanPublished = true;
    m_scanPublished.notify_one();
    if (m_scanThread.joinable())
        m_scanThread.join();
}

PluginManagerViewModel::ScanOutcome
PluginManagerViewModel::writeScanResult(QList<AudioPlugin> found, const QString& databasePath,
                                        const QString& originsPath,
                                        const std::function<void(const QList<AudioPlugin>&)>& beforeFirstWrite)
{
    ScanOutcome outcome;
    // The folder alone cannot tell where a free-named or user-folder bundle came from.
    DisabledOrigins origins(originsPath);
    outcome.plugins = origins.apply(std::move(found));
    // Saving only drops records that speak for nothing, which the next scan drops again; the
    // side-file writer prints a failure.
    static_cast<void>(origins.saveIfChanged());
    if (databasePath.isEmpty()) {
        outcome.newlyDetected = detectNewPlugins(outcome.plugins, {});
        return outcome;
    }
    // Its own connection: SQLite connections stay on one thread. Under WAL the window's
    // connection keeps reading the previous catalogue until this one commits; nothing
    // else writes meanwhile, since operations are refused while a scan runs.
    // A file found unreadable here is set aside on the window's thread, once this
    // connection is closed (see publishScan).
    PluginDatabase writer(databasePath, PluginDatabase::Unreadable::report);
    const QSet<QString> existingKeys = writer.getAllPluginKeys();
    if (existingKeys.isEmpty() && beforeFirstWrite && !outcome.plugins.isEmpty())
        beforeFirstWrite(outcome.plugins);
    // Bundles found again keep their rows and ids, so selections made on the old rows stay valid.
    outcome.saveError = writer.writeScan(outcome.plugins);
    if (outcome.saveError.isEmpty()) {
        outcome.manufacturers = writer.getDistinctManufacturers();
        // The first search after the scan then finds its texts read.
        outcome.search = writer.prepareSearch();
    }
    outcome.newlyDetected = detectNewPlugins(outcome.plugins, existingKeys);
    return outcome;
}

void PluginManagerViewModel::showScanPreview(QList<AudioPlugin> firstPage, qint64 enabled, qint64 total)
{
    // Only over an empty table and the plain first view, whose order the preview follows;
    // the published scan then reads the same page from the catalogue.
    const auto [column, ascending] = sqlSortFromComparators(m_sortOrder);
    if (!m_scanRunning || !m_displayedPlugins.isEmpty() || !m_searchText.isEmpty() || !m_selectedFormats.isEmpty() ||
        !m_selectedManufacturers.isEmpty() || m_activeFavoritesList || column != CatalogueSortKey::name || !ascending)
        return;
    ++m_pageGeneration;
    m_loadingAll = false;
    m_currentOffset = 0;
    m_hasMorePages = false; // the rest is read from the catalogue once written
    m_displayedPlugins = std::move(firstPage);
    Q_EMIT displayedPluginsChanged();
    m_totalPluginCount = total;
    m_dbEnabledCount = enabled;
    m_dbDisabledCount = total - enabled;
    m_dbTotalCount = total;
    Q_EMIT countsChanged();
}

void PluginManagerViewModel::publishScan(ScanOutcome outcome)
{
    m_database.releaseSnapshot();
    // Damage that the opening did not see: the file goes aside and the scan fills a new one.
    QString notice;
    if (PluginDatabase::isDamageReason(outcome.saveError) &&
        m_database.replaceDamagedFile(outcome.plugins, outcome.saveError).isEmpty()) {
        outcome.saveError.clear();
        outcome.manufacturers = m_database.getDistinctManufacturers();
        notice = m_database.takeSetAsideNotice();
    }
    // What the window shows is the scan's own result, even when the file would not take it.
    if (!outcome.saveError.isEmpty()) {
        Diagnostics::print(QStringLiteral("❌ The plug-in list could not be saved: ") + outcome.saveError);
        m_database.holdInMemory(outcome.plugins);
        outcome.manufacturers = m_database.getDistinctManufacturers();
    } else {
        m_database.reattachFile();
        if (notice.isEmpty())
            m_database.adoptSearch(outcome.search);
    }
    outcome.search.reset();
    // Every row has a new id now: the selection follows its plug-ins, and forgets those that went.
    const bool hadSelection = !m_selection.persisted.isEmpty();
    const QSet<QUuid> switchedOff = m_selection.followNewIds(idsAfterScan(outcome.plugins));
    m_selectedRows.reset();
    setPlugins(std::move(outcome.plugins));
    setAllManufacturers(std::move(outcome.manufacturers));
    refreshFromDatabase();
    // The counts read every row into the connection's page cache; the next reads find those
    // pages in the system's file cache.
    m_database.releaseMemory();
    m_scanPublished = true;
    m_scanPublished.notify_one();
    if (hadSelection)
        publishFollowedSelection(switchedOff);
    m_isLoading = false;
    Q_EMIT isLoadingChanged();
    if (outcome.newlyDetected) {
        m_newlyDetectedPlugins = std::move(*outcome.newlyDetected);
        Q_EMIT newlyDetectedPluginsChanged();
    }

    m_scanRunning = false;
    setOperationRunning(false);
    if (!outcome.saveError.isEmpty())
        setError(
            PluginError::databaseError(QStringLiteral("The plug-in list could not be saved: ") + outcome.saveError));
    else if (!notice.isEmpty())
        setError(PluginError::databaseError(notice));
    else if (!outcome.leftoversNotice.isEmpty())
        setError(PluginError::unknownError(outcome.leftoversNotice));
    Q_EMIT scanFinished();
    const std::vector<std::function<void()>> waiters = std::exchange(m_scanWaiters, {});
    for (const std::function<void()>& waiter : waiters)
        waiter();
}

QHash<QUuid, QUuid> PluginManagerViewModel::idsAfterScan(const QList<AudioPlugin>& scanned) const
{
    QHash<QUuid, QUuid> newIds;
    if (m_selection.persisted.isEmpty())
        return newIds;
    // The rows the ids were chosen from are still the lists of before the scan.
    QHash<QUuid, QString> selectedPaths;
    for (const QList<AudioPlugin>* rows : {&m_plugins, &m_displayedPlugins}) {
        for (const AudioPlugin& plugin : *rows) {
            if (m_selection.persisted.contains(plugin.id))
                selectedPaths.insert(plugin.id, plugin.currentPath);
        }
    }
    QHash<QString, QUuid> idOfPath;
    QSet<QUuid> scannedIds;
    idOfPath.reserve(scanned.size());
    scannedIds.reserve(scanned.size());
    for (const AudioPlugin& plugin : scanned) {
        idOfPath.insert(plugin.currentPath, plugin.id);
        scannedIds.insert(plugin.id);
    }
    for (const QUuid& id : std::as_const(m_selection.persisted)) {
        if (scannedIds.contains(id)) {
            newIds.insert(id, id);
            continue;
        }
        const auto path = selectedPaths.constFind(id);
        if (path == selectedPaths.constEnd())
            continue;
        if (const auto found = idOfPath.constFind(*path); found != idOfPath.constEnd())
            newIds.insert(id, *found);
    }
    return newIds;
}

void PluginManagerViewModel::publishFollowedSelection(const QSet<QUuid>& switchedOff)
{
    Q_EMIT persistedSelectionsChanged();
    // The page's reload set the table's part only while something stayed selected.
    if (m_selection.persisted.isEmpty())
        setSelectedPlugins({});
    m_selection.rebuildBulkPane(allSelectedPluginObjects(), switchedOff);
    Q_EMIT bulkActiveVariantsChanged();
    Q_EMIT consolidatedBulkPluginsChanged();
    updateCachedTransfer();
}

std::optional<QList<AudioPlugin>> PluginManagerViewModel::detectNewPlugins(const QList<AudioPlugin>& plugins,
                                                                           const QSet<QString>& existingKeys)
{
    Diagnostics::print(QStringLiteral("🔍 Scan debug: existingKeys.count = ") + QString::number(existingKeys.size()));
    Diagnostics::print(QStringLiteral("🔍 Scan debug: plugins.count = ") + QString::number(plugins.size()));
    if (existingKeys.isEmpty()) {
        Diagnostics::print(QStringLiteral("⚠️ Scan debug: existingKeys.isEmpty, skipping new plugin detection"));
        return std::nullopt;
    }
    QList<AudioPlugin> fresh;
    for (const AudioPlugin& plugin : plugins) {
        if (existingKeys.contains(plugin.key()))
            continue;
        Diagnostics::print(QStringLiteral("🆕 New plugin detected: ") + plugin.name + QStringLiteral(" (") +
                           PluginFormats::rawValue(plugin.format) + u')');
        fresh.append(plugin);
    }
    Diagnostics::print(QStringLiteral("🔍 Scan debug: newlyDetectedPlugins.count = ") + QString::number(fresh.size()));
    return fresh;
}
