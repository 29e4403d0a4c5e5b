/*
 * Turns what a switch, batch or delete did into text for the user: plug-ins are named as quoted
 * name and format, a planned move that did not happen is explained from what the disk shows now,
 * and a command's standard error is cut down to the lines about one path. publishFailures and
 * addRecordFailures both write into the outcome's error, appending to a detail already there
 * rather than replacing it. Any list of plug-ins names at most twenty and counts the rest.
 */
#include "operations/MoveReport.h"

#include "catalogue/DisabledLayout.h"
#include "operations/BatchScript.h"

using MovePlanning::hasArrived;
using MovePlanning::hasLeft;
using MovePlanning::Identity;
using MovePlanning::identityOf;
using MovePlanning::PlannedMove;

namespace MoveReport {

namespace {

// Past this many, a list gives only a count of the rest, as in "…and 5 more" for 25 items.
constexpr qsizetype kMaxNamedFailures = 20;
// Quoted standard error is cut to at most 4 lines and 500 characters by BatchScript::capped, after
// trimming.
constexpr qsizetype kMaxCauseLines = 4;
constexpr qsizetype kMaxCauseCharacters = 500;

using Failure = MoveOutcome::Failure;

// With 25 failures of 30, this gives "25 of 30 plug-ins were not changed:", then 20 named lines
// with their reasons, then "…and 5 more".
QString describeFailures(const QList<Failure>& failures, qsizetype total)
{
    // One failure among several still takes the list form, so the count against the total is
    // shown.
    if (failures.size() == 1 && total <= 1)
        return QStringLiteral("%1 was not changed: %2")
            .arg(describePlugin(failures.first().plugin), failures.first().reason);
    QStringList lines;
    lines.append((failures.size() == 1 ? QStringLiteral("%1 of %2 plug-ins was not changed:")
                                       : QStringLiteral("%1 of %2 plug-ins were not changed:"))
                     .arg(failures.size())
                     .arg(total));
    for (qsizetype i = 0; i < failures.size() && i < kMaxNamedFailures; ++i)
        lines.append(describePlugin(failures[i].plugin) + QStringLiteral(": ") + failures[i].reason);
    if (failures.size() > kMaxNamedFailures)
        lines.append(QStringLiteral("…and %1 more").arg(failures.size() - kMaxNamedFailures));
    return lines.join(u'\n');
}

} // namespace

QString describePlugin(const AudioPlugin& plugin)
{
    return QStringLiteral("\"%1\" (%2)").arg(plugin.name, PluginFormats::rawValue(plugin.format));
}

QList<std::pair<QString, QString>> logPairs(const QList<AudioPlugin>& plugins)
{
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(plugins.size());
    for (const AudioPlugin& plugin : plugins)
        pairs.append({plugin.name, PluginFormats::rawValue(plugin.format)});
    return pairs;
}

QString withCause(const QString& reason, const QString& cause)
{
    // An empty cause leaves the reason as it is; "not moved" with cause "denied" gives "not moved
    // (denied)".
    return cause.isEmpty() ? reason : reason + QStringLiteral(" (") + cause + u')';
}

QString cappedCause(const QString& text)
{
    return BatchScript::capped(text.trimmed(), kMaxCauseLines, kMaxCauseCharacters);
}

// Why a planned move did not happen, as far as the disk tells.
QString notMovedReason(const PlannedMove& move, const QString& cause)
{
    const QString& source = move.paths.source;
    const QString& destination = move.paths.destination;
    QString reason;
    // Once the bundle has left the source, the reason says only that whatever stands at the
    // destination is not the planned bundle.
    if (hasLeft(move)) {
        reason =
            QStringLiteral("not moved; it is no longer at %1 and what is at %2 is not it").arg(source, destination);
    } else {
        reason = QStringLiteral("not moved; it is still at %1").arg(source);
        // The "already exists" clause appears only when what stands at the destination is not the
        // planned bundle itself.
        if (!hasArrived(move) && DisabledLayout::pathExists(destination))
            reason += QStringLiteral("; an item already exists at %1").arg(destination);
        const std::optional<Identity> now = identityOf(source);
        // A link at the source is reported only when the plan recorded no link there.
        if (!move.paths.sourceWasLink && now && S_ISLNK(now->type))
            reason += QStringLiteral("; it became a symbolic link after the scan");
    }
    // Root refuses a folder that leads elsewhere than when the move was planned.
    const std::pair<QString, QString> folders[] = {
        {DisabledLayout::parentFolder(source), move.paths.sourceFolder},
        {DisabledLayout::parentFolder(destination), move.paths.destinationFolder}};
    // An empty planned folder means none was recorded, so that pair is skipped; otherwise the
    // folder's real path now must equal the one planned.
    for (const auto& [folder, planned] : folders) {
        if (!planned.isEmpty() && DisabledLayout::realPath(folder) != planned)
            reason += QStringLiteral("; %1 no longer leads to %2, the folder planned").arg(folder, planned);
    }
    return withCause(reason, cause);
}

// The lines of a command's standard error that name this path (GNU tools quote names in
// their messages; a path is one when it ends there, at a quote, a slash or a colon).
QString linesNaming(const QString& standardError, const QString& path)
{
    QStringList found;
    for (const QString& line : standardError.split(u'\n', Qt::SkipEmptyParts)) {
        // Every occurrence is tried, so "/a/b" inside "/a/bc" is passed over while a later exact
        // mention on the same line still counts; the end of the line counts as a closing quote.
        for (qsizetype at = line.indexOf(path); at >= 0; at = line.indexOf(path, at + 1)) {
            const qsizetype end = at + path.size();
            const QChar next = end < line.size() ? line[end] : QChar(u'\'');
            if (next == u'\'' || next == u'"' || next == u'/' || next == u':' || next.isSpace()) {
                // The break keeps a line that names the path twice from being added twice.
                found.append(line.trimmed());
                break;
            }
        }
    }
    return found.join(u'\n');
}

// The run's own error, with the items named when the outcome was mixed, some were
// refused before the run, or the run itself failed part-way; after a refused prompt or a
// runner that could not start nothing happened, as expected.
void publishFailures(MoveOutcome& outcome, std::optional<PluginError> runError, qsizetype refusedBeforeRun,
                     qsizetype total, bool runDidNothing)
{
    if (runError) {
        // When nothing changed, nothing was refused before the run and the run did nothing, the
        // run's error alone explains the outcome; otherwise the per-item list is appended to its
        // detail.
        const bool mixed = outcome.anyChanged() || refusedBeforeRun > 0 || !runDidNothing;
        if (mixed && !outcome.notChanged.isEmpty())
            runError->detail += QStringLiteral("\n\n") + describeFailures(outcome.notChanged, total);
        outcome.error = std::move(runError);
    } else if (!outcome.notChanged.isEmpty()) {
        // Without a run error, unchanged items alone make an unknown error that lists them.
        outcome.error = PluginError::unknownError(describeFailures(outcome.notChanged, total));
    }
}

QString RecordFailures::describe(const QList<AudioPlugin>& moved) const
{
    QStringList lines;
    lines.append((moved.size() == 1
                      ? QStringLiteral("%1 plug-in was changed on disk, but not everything was recorded:")
                      : QStringLiteral("%1 plug-ins were changed on disk, but not everything was recorded:"))
                     .arg(moved.size()));
    lines.append(m_lines);
    QStringList names;
    for (qsizetype i = 0; i < moved.size() && i < kMaxNamedFailures; ++i)
        names.append(describePlugin(moved[i]));
    if (moved.size() > kMaxNamedFailures)
        names.append(QStringLiteral("…and %1 more").arg(moved.size() - kMaxNamedFailures));
    lines.append(QStringLiteral("Changed: ") + names.join(QStringLiteral(", ")));
    lines.append(QStringLiteral("The list is read again from disk."));
    return lines.join(u'\n');
}

void addRecordFailures(MoveOutcome& outcome, const RecordFailures& failures)
{
    if (failures.isEmpty())
        return;
    // The moved plug-ins are named in this order: enabled, then disabled, then deleted.
    QList<AudioPlugin> moved = outcome.enabled + outcome.disabled + outcome.deleted;
    const QString text = failures.describe(moved);
    // The cause is known: the program's own records could not be written.
    if (outcome.error)
        outcome.error->detail += QStringLiteral("\n\n") + text;
    else
        outcome.error = PluginError::databaseError(text);
    // The rescan is what the closing "read again from disk" line of the description promises.
    outcome.rescan = true;
}

} // namespace MoveReport
