#include "operations/PluginMover.h"

#include "Platform/Diagnostics.h"
#include "Platform/Paths.h"
#include "catalogue/ActivityLogManager.h"
#include "catalogue/DisabledLayout.h"
#include "catalogue/PluginDatabase.h"
#include "catalogue/WavesAURegUtilities.h"
#include "operations/BatchFiles.h"
#include "operations/BatchJournal.h"
#include "operations/BatchScript.h"
#include "operations/BundleDeletes.h"
#include "operations/DisabledOrigins.h"
#include "operations/EndedBatch.h"
#include "operations/MovePlanning.h"
#include "operations/MoveReport.h"
#include "operations/PlainMoves.h"
#include "operations/ProgressWindowManager.h"
#include "operations/StagingNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace MovePlanning;
using namespace MoveReport;
using namespace BundleDeletes;
using namespace EndedBatch;
using namespace PlainMoves;

namespace {

constexpr int kProgressPollMs = 80;
constexpr qsizetype kPanelThreshold = 51;
constexpr qsizetype kMaxRunMessageLines = 12;
constexpr qsizetype kMaxRunMessageCharacters = 1500;

QString panelLabel(const QList<AudioPlugin>& plugins)
{
    const qsizetype total = plugins.size();
    qsizetype toEnable = 0;
    for (const AudioPlugin& plugin : plugins)
        toEnable += plugin.isEnabled ? 0 : 1;
    const qsizetype toDisable = total - toEnable;
    if (toEnable > 0 && toDisable > 0)
        return QStringLiteral("Applying changes to %1 plugins…").arg(total);
    if (toEnable > 0)
        return QStringLiteral("Enabling %1 plugins…").arg(toEnable);
    return QStringLiteral("Disabling %1 plugins…").arg(toDisable);
}

// Written before a move starts: the hidden names its copy across file systems will use, then
// where each bundle came from. A move cut off without them could be neither cleaned up nor
// told apart afterwards, so a failure to write either stops the move before anything is
// touched. Returns why (of one bundle, or of `many`), or an empty string.
QString writeAhead(StagingNames& staging, DisabledOrigins& origins, bool many)
{
    if (const QString reason = staging.saveIfChanged(); !reason.isEmpty())
        return QStringLiteral("the hidden names %1 would use could not be saved (%2)")
            .arg(many ? QStringLiteral("the copies") : QStringLiteral("its copy"), reason);
    if (const QString reason = origins.saveIfChanged(); !reason.isEmpty()) {
        staging.forgetVanished(); // names of copies that will not be made
        return QStringLiteral("where %1 from could not be saved (%2)")
            .arg(many ? QStringLiteral("the bundles came") : QStringLiteral("it came"), reason);
    }
    return {};
}

} // namespace

PluginMover::PluginMover(PluginDatabase& database, ActivityLogManager& activityLog, ProgressWindowManager& progress,
                         PlatformServices services, QString originsPath)
    : m_database(database), m_activityLog(activityLog), m_progress(progress), m_services(std::move(services)),
      m_originsPath(std::move(originsPath)),
      m_plainMove([](const DisabledLayout::MovePaths& move) { return DisabledLayout::moveItem(move); })
{
    Q_ASSERT_X(!m_originsPath.isEmpty(), "PluginMover", "the owner names the origins file");
}

PluginError PluginMover::errorFromRunner(const PrivilegedRunner::Result& result, const QString& cannotStartText)
{
    if (!result.started)
        return PluginError::unknownError(cannotStartText);
    const QString message = BatchScript::capped(BatchScript::withoutMarkers(result.errorMessage.trimmed()),
                                                kMaxRunMessageLines, kMaxRunMessageCharacters);
    if (result.refused)
        return PluginError::permissionDenied(message.isEmpty() ? QStringLiteral("AppleScript error") : message);
    if (result.killed)
        return PluginError::unknownError(QStringLiteral("The operation was stopped before it finished") +
                                         (message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message));
    return PluginError::unknownError(
        message.isEmpty() ? QStringLiteral("The command failed with exit status %1.").arg(result.exitCode) : message);
}

PrivilegedRunner::Result PluginMover::runPrivileged(const QString& command) const
{
    // Without a runner the run counts as one that could not start.
    Q_ASSERT_X(m_services.privilegedRunner, "PluginMover", "the composition root hands in a runner");
    return m_services.privilegedRunner ? m_services.privilegedRunner->run(command) : PrivilegedRunner::Result{};
}

void PluginMover::removeStagingLeftovers()
{
    StagingNames().removeLeftovers();
}

namespace {
// Defined with the batch road below.
void writeJournal(const QString& path, const QList<PlannedMove>& moves);
void removeJournal(const QString& path);
// The space an item takes on disk, with everything below it (links not followed).
qint64 diskUsage(const QString& path)
{
    const auto usage = [](const QString& entry) -> qint64 {
        struct stat info {};
        return ::lstat(QFile::encodeName(entry).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : 0;
    };
    qint64 total = usage(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += usage(it.next());
    return total;
}
} // namespace

QString PluginMover::stagingLeftoversNotice()
{
    QMap<QString, qint64> byFolder;
    const StagingNames recorded;
    for (const QString& path : recorded.paths()) {
        if (DisabledLayout::isStagingPath(path) && DisabledLayout::pathExists(path))
            byFolder[DisabledLayout::parentFolder(path)] += diskUsage(path);
    }
    if (byFolder.isEmpty())
        return {};
    QStringList places;
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        places.append(QStringLiteral("%1 in %2")
                          .arg(QLocale::c().formattedDataSize(it.value(), 1, QLocale::DataSizeSIFormat), it.key()));
    return QStringLiteral("Hidden leftovers of an interrupted move take %1. They could not be removed with your "
                          "rights; the next batch run with administrator rights removes them first.")
        .arg(places.join(QStringLiteral("; ")));
}

// --- A batch started by an earlier run of the program ---

QString PluginMover::earlierBatchLabel()
{
    return QStringLiteral("Finishing an earlier batch…");
}

void PluginMover::showEarlierBatch() const
{
    const std::optional<BatchFiles::Files> files = BatchFiles::liveBatch();
    m_progress.show(earlierBatchLabel(), files ? BatchFiles::movesInScript(files->script) : 0);
    showEarlierBatchProgress();
}

void PluginMover::showEarlierBatchProgress() const
{
    const std::optional<BatchFiles::Files> files = BatchFiles::liveBatch();
    if (!files || m_progress.hudModel()->label() != earlierBatchLabel())
        return;
    QFile file(files->progress);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (const std::optional<double> fraction =
            BatchScript::parseProgress(file.read(64), m_progress.hudModel()->count()))
        m_progress.hudModel()->setProgress(*fraction);
}

void PluginMover::hideEarlierBatch() const
{
    if (m_progress.isPanelVisible() && m_progress.hudModel()->label() == earlierBatchLabel())
        m_progress.hide();
}

std::optional<PluginError> PluginMover::recordEndedBatch() const
{
    const QString journalPath = BatchJournal::defaultPath();
    const std::optional<QList<BatchJournal::Entry>> entries = BatchJournal::read(journalPath);
    if (!entries)
        return std::nullopt;

    // First what was cut off between two steps is finished: each original goes under a hidden
    // name (recorded first) and is removed; those that need rights in one privileged run.
    const Leftovers leftovers = leftoversToFinish(*entries);
    StagingNames staging;
    QString finishError;
    if (!leftovers.isEmpty()) {
        for (const auto* list : {&leftovers.withRights, &leftovers.plainly}) {
            for (const DisabledLayout::MovePaths& aside : *list)
                staging.add({aside.destination});
        }
        if (const QString reason = staging.saveIfChanged(); !reason.isEmpty()) {
            finishError = QStringLiteral("the hidden names could not be saved (%1)").arg(reason);
        } else {
            if (!leftovers.withRights.isEmpty()) {
                const PrivilegedRunner::Result result = runPrivileged(BatchScript::deleteCommand(leftovers.withRights));
                if (!result.succeeded)
                    finishError = errorFromRunner(result, QStringLiteral("Failed to execute AppleScript")).detail;
            }
            for (const DisabledLayout::MovePaths& aside : leftovers.plainly)
                static_cast<void>(deletePlainly(aside));
        }
    }

    // Then each entry is judged on disk as its operation would have judged it, and logged.
    DisabledOrigins origins(m_originsPath);
    const EndedJudgement judged = judgeEnded(*entries, origins);
    staging.forgetVanished();
    RecordFailures failures;
    const std::pair<const LogBlock*, ActivityLogEntry::Action> blocks[] = {
        {&judged.enabled, ActivityLogEntry::Action::enabled},
        {&judged.disabled, ActivityLogEntry::Action::disabled},
        {&judged.deleted, ActivityLogEntry::Action::deleted}};
    for (const auto& [block, action] : blocks) {
        if (!block->pairs.isEmpty())
            failures.add(QStringLiteral("The activity log"), m_activityLog.logBatch(block->pairs, action, block->ids));
    }
    failures.add(QStringLiteral("Where the bundles came from"), origins.saveIfChanged());
    removeJournal(journalPath);
    if (judged.wavesEnabled)
        WavesAURegUtilities::launch(m_services.processLauncher.get());

    QStringList lines = describeEnded(judged, finishError);
    if (!failures.isEmpty())
        lines.append(QStringLiteral("The moves of an earlier batch were not all recorded:\n") +
                     failures.lines().join(u'\n'));
    if (lines.isEmpty())
        return std::nullopt;
    return PluginError::unknownError(lines.join(u'\n'));
}

// --- One plug-in ---

namespace {

/// What one move's run left to judge it by.
struct SingleRun {
    /// A refused prompt, a runner that could not start or a killed run, said as such.
    std::optional<PluginError> error;
    /// The command's own words, the cause of any other failure.
    QString cause;
};

SingleRun runOneMove(const PlannedMove& move, const std::function<PrivilegedRunner::Result(const QString&)>& run,
                     const PluginMover::PlainMove& plainMove)
{
    SingleRun outcome;
    if (move.route.privileged) {
        const PrivilegedRunner::Result result =
            run(DisabledLayout::privilegedMoveCommand(move.paths, move.plugin.isEnabled, move.route.clearAUCache));
        if (!result.started || result.refused || result.killed)
            outcome.error = PluginMover::errorFromRunner(result, QStringLiteral("Failed to execute AppleScript"));
        else if (!result.succeeded)
            outcome.cause = result.standardError.isEmpty() ? PluginMover::errorFromRunner(result, QString()).detail
                                                           : result.standardError;
        else
            outcome.cause = result.standardError;
    } else {
        // A copy across file systems takes seconds: the window keeps drawing meanwhile.
        outcome.cause = runPlainMoves({move.paths}, plainMove, [](qsizetype) {}).value(0);
    }
    return outcome;
}

// A move the disk does not show: its origin is forgotten again, and the error says why.
MoveOutcome notMovedOutcome(const PlannedMove& move, const SingleRun& run, const QString& leftovers,
                            DisabledOrigins& origins, const QString& journalPath)
{
    MoveOutcome outcome;
    origins.forget(move.paths.destination);
    const QString unsaved = origins.saveIfChanged();
    removeJournal(journalPath);
    outcome.error = run.error ? *run.error
                              : PluginError::unknownError(QStringLiteral("%1 was ").arg(describePlugin(move.plugin)) +
                                                          notMovedReason(move, cappedCause(run.cause)) + leftovers);
    if (!unsaved.isEmpty())
        outcome.error->detail += QStringLiteral("\n\nWhere the bundles came from could not be saved: ") + unsaved;
    // The bundle left its row's path: only a scan can tell where it is.
    outcome.rescan = hasLeft(move);
    return outcome;
}

// A move the disk shows: written to the catalogue, the origins file and the activity log.
MoveOutcome movedOutcome(const PlannedMove& move, PluginDatabase& database, ActivityLogManager& activityLog,
                         DisabledOrigins& origins, const QString& journalPath)
{
    MoveOutcome outcome;
    const AudioPlugin& plugin = move.plugin;
    const bool disable = plugin.isEnabled;
    AudioPlugin updated = plugin;
    updated.currentPath = move.paths.destination;
    updated.isEnabled = !disable;
    (disable ? outcome.disabled : outcome.enabled).append(plugin);
    outcome.reload = true;
    RecordFailures failures;
    failures.add(QStringLiteral("The catalogue"), database.updatePlugins({updated}));
    if (!disable)
        origins.forget(move.paths.source);
    failures.add(QStringLiteral("Where the bundles came from"), origins.saveIfChanged());
    failures.add(QStringLiteral("The activity log"),
                 activityLog.log(plugin.name, PluginFormats::rawValue(plugin.format),
                                 disable ? ActivityLogEntry::Action::disabled : ActivityLogEntry::Action::enabled,
                                 move.logId));
    removeJournal(journalPath);
    addRecordFailures(outcome, failures);
    return outcome;
}

} // namespace

MoveOutcome PluginMover::switchOne(const AudioPlugin& plugin) const
{
    MovePlan plan = planMove(plugin, nullptr, DisabledLayout::RealFolders());
    if (!plan.move) {
        MoveOutcome refused;
        refused.error = plan.error;
        return refused;
    }
    const PlannedMove& move = *plan.move;
    const bool disable = plugin.isEnabled;

    // Written ahead: if the program dies during the move, the next scan still knows the
    // origin, and start-up finds what a killed copy left.
    DisabledOrigins origins(m_originsPath);
    if (disable)
        origins.record(move.paths.destination, plugin.originalPath);
    StagingNames staging;
    staging.add(move.stagingNames());
    if (const QString unsaved = writeAhead(staging, origins, false); !unsaved.isEmpty()) {
        MoveOutcome unstarted;
        unstarted.error = PluginError::unknownError(
            QStringLiteral("%1 was not moved, because %2.").arg(describePlugin(plugin), unsaved));
        return unstarted;
    }
    // Should this program die during the move, the next start finishes or logs it from here.
    const QString journalPath = BatchJournal::defaultPath();
    writeJournal(journalPath, {move});

    const SingleRun run = runOneMove(
        move, [this](const QString& command) { return runPrivileged(command); }, m_plainMove);
    // The command's exit status is not proof (the cache purge ends in "; true"): the disk is.
    const bool moved = verifyMoved(move);
    const QString leftovers = removeLeftoversOf(move);
    staging.forgetVanished();
    if (!moved)
        return notMovedOutcome(move, run, leftovers, origins, journalPath);
    MoveOutcome outcome = movedOutcome(move, m_database, m_activityLog, origins, journalPath);
    if (plugin.format == PluginFormat::wavesBundle && !disable)
        WavesAURegUtilities::launch(m_services.processLauncher.get());
    return outcome;
}

// --- Many plug-ins ---

namespace {

struct ScriptRun {
    std::optional<PluginError> error;
    /// Each failed move's own lines of standard error, by its index in the script.
    QHash<qsizetype, QString> causes;
    /// The script never ran (refused prompt, runner not started, files not written).
    bool didNothing = true;
};

void showProgress(ProgressWindowManager& progress, bool panel, qsizetype done, qsizetype total)
{
    if (panel && total > 0)
        progress.hudModel()->setProgress(static_cast<double>(done) / static_cast<double>(total));
}

// The moves of a batch that need no rights, made as runPlainMoves() makes them; each one's
// reason by move.
QHash<const PlannedMove*, QString> movePlainly(const QList<PlannedMove>& moves, const PluginMover::PlainMove& move,
                                               const std::function<void(qsizetype)>& movedOne)
{
    QList<const PlannedMove*> plain;
    QList<DisabledLayout::MovePaths> paths;
    for (const PlannedMove& planned : moves) {
        if (!planned.route.privileged) {
            plain.append(&planned);
            paths.append(planned.paths);
        }
    }
    const QStringList reasons = runPlainMoves(paths, move, movedOne);
    QHash<const PlannedMove*, QString> byMove;
    for (qsizetype i = 0; i < plain.size(); ++i)
        byMove.insert(plain[i], reasons[i]);
    return byMove;
}

// Only the log of an operation cut short, and the finishing of a step it was cut between,
// depend on its journal: the moves go on without it.
void writeJournal(const QString& path, const QList<PlannedMove>& moves)
{
    QList<BatchJournal::Entry> entries;
    entries.reserve(moves.size());
    for (const PlannedMove& move : moves)
        entries.append(journalEntry(move));
    if (const QString reason = BatchJournal::write(path, entries); !reason.isEmpty())
        Diagnostics::print(QStringLiteral("❌ Could not save %1: %2").arg(QFileInfo(path).fileName(), reason));
}

// Once an operation is recorded, its journal goes (were it left, its entries' ids keep the
// log from taking them twice).
void removeJournal(const QString& path)
{
    if (const QString reason = BatchJournal::remove(path); !reason.isEmpty())
        Diagnostics::print(QStringLiteral("❌ Could not remove %1: %2").arg(QFileInfo(path).fileName(), reason));
}

// Runs the batch script with the progress file polled every 80 ms; its count is shown
// against `total`, the whole batch.
ScriptRun runBatchScript(const QList<const PlannedMove*>& moves, qsizetype total, ProgressWindowManager& progress,
                         const std::function<PrivilegedRunner::Result(const QString&)>& run,
                         const QList<BatchScript::Leftover>& leftovers)
{
    ScriptRun outcome;
    // The script's file is the lock a later start looks for: only where no one else can replace it.
    if (const QString unsafe = BatchScript::unsafeFolderReason(Paths::tempDir()); !unsafe.isEmpty()) {
        outcome.error = PluginError::unknownError(
            QStringLiteral("No batch script was written, because root would run it and %1. Set TMPDIR to a folder "
                           "of your own.")
                .arg(unsafe));
        return outcome;
    }
    const QUuid runId = QUuid::createUuid();
    const QString scriptFile = BatchFiles::scriptPath(runId);
    const QString progressFile = BatchFiles::progressPath(runId);
    QList<BatchScript::Move> scriptMoves;
    scriptMoves.reserve(moves.size());
    for (const PlannedMove* move : moves)
        scriptMoves.append(move->paths);

    // Root runs this text as planned here; the file beside it is only the record (and the lock
    // a later start looks for), which another process of this user could still change.
    const QString script = BatchScript::scriptText(scriptMoves, progressFile, scriptFile, leftovers);
    QString writeError = BatchScript::writePrivateFile(progressFile, QByteArrayLiteral("0"));
    if (writeError.isEmpty())
        writeError = BatchScript::writePrivateFile(scriptFile, script.toUtf8());
    if (!writeError.isEmpty()) {
        outcome.error = PluginError::unknownError(writeError);
    } else {
        const BatchFiles::Lock scriptLock(scriptFile);
        const BatchFiles::Lock progressLock(progressFile);
        QTimer poll;
        poll.setInterval(kProgressPollMs);
        QObject::connect(&poll, &QTimer::timeout, &poll, [progressFile, total, &progress] {
            QFile file(progressFile);
            if (!file.open(QIODevice::ReadOnly))
                return;
            if (const std::optional<double> fraction = BatchScript::parseProgress(file.read(64), total))
                progress.hudModel()->setProgress(*fraction);
        });
        poll.start();
        const PrivilegedRunner::Result result = run(script);
        poll.stop();
        outcome.causes = BatchScript::errorsByMove(result.standardError);
        outcome.didNothing = !result.started || result.refused;
        if (!result.succeeded)
            outcome.error = PluginMover::errorFromRunner(result, QStringLiteral("Failed to execute AppleScript"));
    }
    QFile::remove(scriptFile);
    QFile::remove(progressFile);
    return outcome;
}

// What a batch's runs left to judge each move by.
struct BatchRun {
    ScriptRun script;
    /// Each privileged move's index in the script.
    QHash<const PlannedMove*, qsizetype> scriptIndex;
    /// Each plain move's reason, empty when it went through.
    QHash<const PlannedMove*, QString> plainReasons;
};

// Only what needs rights goes through the runner; the rest moves with the user's own.
BatchRun runBatch(const QList<PlannedMove>& moves, qsizetype total, bool showPanel, ProgressWindowManager& progress,
                  const std::function<PrivilegedRunner::Result(const QString&)>& runPrivileged,
                  const PluginMover::PlainMove& plainMove, const QList<BatchScript::Leftover>& leftovers)
{
    BatchRun batch;
    QList<const PlannedMove*> privileged;
    for (const PlannedMove& move : moves) {
        if (move.route.privileged) {
            batch.scriptIndex.insert(&move, privileged.size());
            privileged.append(&move);
        }
    }
    batch.script.didNothing = false;
    if (!privileged.isEmpty())
        batch.script = runBatchScript(privileged, total, progress, runPrivileged, leftovers);
    // A cancelled prompt cancels the whole batch.
    if (!(batch.script.didNothing && batch.script.error)) {
        const qsizetype before = privileged.size();
        batch.plainReasons = movePlainly(moves, plainMove, [&progress, showPanel, before, total](qsizetype done) {
            showProgress(progress, showPanel, before + done, total);
        });
    }
    return batch;
}

// What a batch did, to record: the moved plug-ins' records as they are now, and the log ids
// of the enabled and the disabled ones (beside MoveOutcome's lists).
struct JudgedBatch {
    QList<AudioPlugin> updated;
    QList<QUuid> enabledIds;
    QList<QUuid> disabledIds;
};

// A failing line inside the script does not fail the run: each item is judged on disk.
JudgedBatch judgeBatch(const QList<PlannedMove>& moves, const BatchRun& batch, DisabledOrigins& origins,
                       MoveOutcome& outcome)
{
    JudgedBatch judged;
    for (const PlannedMove& move : moves) {
        if (!verifyMoved(move)) {
            if (move.plugin.isEnabled)
                origins.forget(move.paths.destination);
            const QString cause = move.route.privileged ? batch.script.causes.value(batch.scriptIndex.value(&move, -1))
                                                        : batch.plainReasons.value(&move);
            Q_ASSERT(!move.route.privileged || batch.scriptIndex.contains(&move));
            outcome.notChanged.append(
                {move.plugin, notMovedReason(move, cappedCause(cause)) + removeLeftoversOf(move)});
            outcome.rescan = outcome.rescan || hasLeft(move);
            continue;
        }
        removeLeftoversOf(move);
        AudioPlugin record = move.plugin;
        record.currentPath = move.paths.destination;
        record.isEnabled = !move.plugin.isEnabled;
        judged.updated.append(record);
        if (move.plugin.isEnabled) {
            outcome.disabled.append(move.plugin);
            judged.disabledIds.append(move.logId);
        } else {
            origins.forget(move.paths.source);
            outcome.enabled.append(move.plugin);
            judged.enabledIds.append(move.logId);
        }
    }
    return judged;
}

// The recorded leftovers that the user could not remove and root removes first in a
// privileged batch: staging names still there, really inside a plug-in or disabled folder under R.
QList<BatchScript::Leftover> leftoversForRoot(const QStringList& recorded)
{
    QList<BatchScript::Leftover> leftovers;
    const DisabledLayout::RealFolders folders;
    for (const QString& path : recorded) {
        if (!DisabledLayout::isStagingPath(path) || !path.startsWith(u'/') || QDir::cleanPath(path) != path ||
            !DisabledLayout::pathExists(path))
            continue;
        const bool inSystemFolder =
            std::any_of(PluginFormats::allCases.begin(), PluginFormats::allCases.end(), [&](PluginFormat format) {
                return folders.realmOf(path, format) == DisabledLayout::Realm::system;
            });
        if (inSystemFolder)
            leftovers.append({path, DisabledLayout::realPath(DisabledLayout::parentFolder(path))});
    }
    return leftovers;
}

// Writes what a batch changed to the catalogue, the origins file and the activity log.
RecordFailures recordBatch(PluginDatabase& database, ActivityLogManager& activityLog, const JudgedBatch& judged,
                           DisabledOrigins& origins, const MoveOutcome& outcome)
{
    RecordFailures failures;
    failures.add(QStringLiteral("The catalogue"), database.updatePlugins(judged.updated));
    failures.add(QStringLiteral("Where the bundles came from"), origins.saveIfChanged());
    // The log follows the input order: first every enabled plug-in, then every disabled one.
    if (!outcome.enabled.isEmpty())
        failures.add(
            QStringLiteral("The activity log"),
            activityLog.logBatch(logPairs(outcome.enabled), ActivityLogEntry::Action::enabled, judged.enabledIds));
    if (!outcome.disabled.isEmpty())
        failures.add(
            QStringLiteral("The activity log"),
            activityLog.logBatch(logPairs(outcome.disabled), ActivityLogEntry::Action::disabled, judged.disabledIds));
    return failures;
}

} // namespace

MoveOutcome PluginMover::switchMany(const QList<AudioPlugin>& plugins) const
{
    const qsizetype total = plugins.size();
    const BatchPlan plan = planBatch(plugins);
    MoveOutcome outcome;
    outcome.notChanged = plan.refused;
    // Nothing to move asks for no password at all.
    if (plan.moves.isEmpty()) {
        publishFailures(outcome, std::nullopt, plan.refused.size(), total);
        return outcome;
    }
    // Written ahead: if the program dies while the script runs, the script still finishes
    // and the next scan must know where each bundle came from, and start-up must find
    // what a killed copy left.
    DisabledOrigins origins(m_originsPath);
    StagingNames staging;
    const QList<BatchScript::Leftover> leftovers = leftoversForRoot(staging.paths());
    for (const PlannedMove& move : plan.moves) {
        if (move.plugin.isEnabled)
            origins.record(move.paths.destination, move.plugin.originalPath);
        staging.add(move.stagingNames());
    }
    if (const QString unsaved = writeAhead(staging, origins, true); !unsaved.isEmpty()) {
        // Like a refused prompt: nothing ran, and only the items refused earlier are named.
        for (const PlannedMove& move : plan.moves)
            outcome.notChanged.append({move.plugin, QStringLiteral("not moved")});
        publishFailures(outcome,
                        PluginError::unknownError(QStringLiteral("Nothing was moved, because %1.").arg(unsaved)),
                        plan.refused.size(), total);
        return outcome;
    }

    // Should this program die while the batch runs, the next start logs what it did from here.
    const QString journalPath = BatchJournal::defaultPath();
    writeJournal(journalPath, plan.moves);

    const bool showPanel = total >= kPanelThreshold;
    if (showPanel)
        m_progress.show(panelLabel(plugins), static_cast<int>(total));

    const BatchRun batch = runBatch(
        plan.moves, total, showPanel, m_progress, [this](const QString& command) { return runPrivileged(command); },
        m_plainMove, leftovers);
    const JudgedBatch judged = judgeBatch(plan.moves, batch, origins, outcome);
    staging.forgetVanished();

    const RecordFailures failures = recordBatch(m_database, m_activityLog, judged, origins, outcome);
    removeJournal(journalPath);
    // Progress is cosmetic and the exit status follows the last line: a run that ran and
    // whose every item verified on disk is a success, whatever it said.
    const bool allMoved = outcome.notChanged.size() == plan.refused.size();
    outcome.reload = outcome.anyChanged() || allMoved;
    if (std::any_of(outcome.enabled.cbegin(), outcome.enabled.cend(),
                    [](const AudioPlugin& plugin) { return plugin.format == PluginFormat::wavesBundle; }))
        WavesAURegUtilities::launch(m_services.processLauncher.get());
    if (showPanel)
        m_progress.hide();
    publishFailures(outcome, allMoved && !batch.script.didNothing ? std::nullopt : batch.script.error,
                    plan.refused.size(), total, batch.script.didNothing);
    addRecordFailures(outcome, failures);
    return outcome;
}

// --- Delete ---

MoveOutcome PluginMover::remove(const QList<AudioPlugin>& plugins) const
{
    MoveOutcome outcome;
    const QList<PlannedDelete> deletes = planDeletes(plugins, outcome);
    const qsizetype refusedBeforeRun = outcome.notChanged.size();
    // Nothing to delete asks for no password and logs nothing.
    if (deletes.isEmpty()) {
        publishFailures(outcome, std::nullopt, refusedBeforeRun, plugins.size());
        return outcome;
    }

    // Written ahead: should the window die, the next start finishes each delete or names it,
    // and logs what is gone; a delete that could not be told afterwards does not start.
    StagingNames staging;
    const DeleteRoads roads = deleteRoads(deletes, staging);
    const QString journalPath = BatchJournal::defaultPath();
    QString unsaved = staging.saveIfChanged();
    if (unsaved.isEmpty() && !roads.journal.isEmpty())
        unsaved = BatchJournal::write(journalPath, roads.journal);
    if (!unsaved.isEmpty()) {
        staging.forgetVanished();
        for (const PlannedDelete& planned : deletes)
            outcome.notChanged.append({planned.plugin, QStringLiteral("not deleted")});
        publishFailures(
            outcome,
            PluginError::unknownError(
                QStringLiteral("Nothing was deleted, because the record of what is deleted could not be saved (%1).")
                    .arg(unsaved)),
            refusedBeforeRun, plugins.size());
        return outcome;
    }

    DeleteRun run = runDeletes(roads, [this](const QString& command) { return runPrivileged(command); });
    DisabledOrigins origins(m_originsPath);
    const JudgedDeletes judged = judgeDeletes(deletes, run.result.standardError, run.plainReasons, origins, outcome);
    staging.forgetVanished();
    nameMovedFolders(deletes, refusedBeforeRun, outcome);
    outcome.reload = !outcome.deleted.isEmpty();
    RecordFailures failures;
    failures.add(QStringLiteral("The catalogue"), m_database.deletePlugins(judged.ids));
    failures.add(QStringLiteral("Where the bundles came from"), origins.saveIfChanged());
    if (!outcome.deleted.isEmpty())
        failures.add(
            QStringLiteral("The activity log"),
            m_activityLog.logBatch(logPairs(outcome.deleted), ActivityLogEntry::Action::deleted, judged.logIds));
    removeJournal(journalPath);
    const bool allDeleted = outcome.notChanged.size() == refusedBeforeRun && judged.remains.isEmpty();
    publishFailures(outcome, allDeleted && !run.didNothing ? std::nullopt : std::move(run.error), refusedBeforeRun,
                    plugins.size(), run.didNothing);
    addRemains(outcome, judged.remains);
    addRecordFailures(outcome, failures);
    return outcome;
}
