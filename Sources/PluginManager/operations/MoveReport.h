#pragma once

#include "catalogue/PluginModels.h"
#include "operations/MovePlanning.h"
#include "operations/PluginMover.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

/// What the user is told of a switch, batch or delete: the plug-ins named, the reasons a move
/// or delete did not happen, and the records that could not be written after bundles moved.
namespace MoveReport {

/// "\"<name>\" (<format>)".
QString describePlugin(const AudioPlugin& plugin);
/// The name and format of each plug-in, as the activity log takes them.
QList<std::pair<QString, QString>> logPairs(const QList<AudioPlugin>& plugins);

/// The reason, with the cause in parentheses when there is one.
QString withCause(const QString& reason, const QString& cause);
/// Quoted standard error: enough to see what went wrong, never a page per item.
QString cappedCause(const QString& text);
/// Why a planned move did not happen, as far as the disk tells.
QString notMovedReason(const MovePlanning::PlannedMove& move, const QString& cause);
/// The lines of a command's standard error that name this path (GNU tools quote names in
/// their messages; a path is one when it ends there, at a quote, a slash or a colon).
QString linesNaming(const QString& standardError, const QString& path);
/// The run's own error, with the items named when the outcome was mixed, some were
/// refused before the run, or the run itself failed part-way; after a refused prompt or a
/// runner that could not start nothing happened, as expected.
void publishFailures(MoveOutcome& outcome, std::optional<PluginError> runError, qsizetype refusedBeforeRun,
                     qsizetype total, bool runDidNothing = true);

/// What could not be written after bundles had moved, one line per file.
class RecordFailures {
public:
    void add(const QString& what, const QString& reason)
    {
        if (!reason.isEmpty())
            m_lines.append(QStringLiteral("%1 could not be saved: %2").arg(what, reason));
    }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QStringList& lines() const { return m_lines; }

    /// Names what moved, so the user knows the disk is ahead of what the window shows.
    QString describe(const QList<AudioPlugin>& moved) const;

private:
    QStringList m_lines;
};

/// Adds what could not be recorded to the outcome's error, and asks for a scan.
void addRecordFailures(MoveOutcome& outcome, const RecordFailures& failures);

} // namespace MoveReport
