#pragma once

#include "catalogue/DisabledLayout.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The generated shell script of a batch, its progress count and the delete command (the
/// files' names and life are BatchFiles').
namespace BatchScript {

/// One planned move.
using Move = DisabledLayout::MovePaths;
/// A hidden leftover of a killed move that only root can remove, and the real folder it was
/// found in when planned.
struct Leftover {
    QString path;
    QString realFolder;
};

/// "#!/bin/sh", "n=0", the line that makes the running script hold a shared lock on
/// its file `scriptFile` ("$0" when not given) (so a later start-up sees a live batch even
/// after this program died) and go on when no one reads its standard error any more,
/// a line per leftover that removes it when its folder still leads to the one planned
/// (silently: what stays is said by the window), then per move its mkdir/mv line, ending in
/// a marker on standard error when it fails ("rackhand: item <n> failed"), and its counting
/// line (BatchFiles::countLine()), joined by line feeds with none after the last line.
/// Root is handed this text itself, never the file: the file is kept for the record and the lock.
QString scriptText(const QList<Move>& moves, const QString& progressFile, const QString& scriptFile = {},
                   const QList<Leftover>& leftovers = {});
/// "/bin/sh 'Q'": read by the shell, so a temporary folder mounted noexec does not matter.
QString runCommand(const QString& scriptFile);
/// Each failed move's own lines of a script's standard error, by move index (from 0):
/// the lines written since the previous marker.
QHash<qsizetype, QString> errorsByMove(const QString& standardError);
/// Standard error without the markers.
QString withoutMarkers(const QString& standardError);
/// Why a folder is no place for a script that root will run: empty when only its owner
/// (this user or root) can replace what is in it, else the reason.
QString unsafeFolderReason(const QString& folder);
/// Per removal, the bundle renamed to its hidden name beside it and removed from there (so
/// that a cut leaves either the whole bundle or a hidden leftover): the guarded move of
/// DisabledLayout::enableCommand, then " && rm -rf 'H'"; joined by " && ".
QString deleteCommand(const QList<Move>& removals);
/// "#!/bin/sh", the lock line of scriptText() on `recordFile` (where this text is kept for the
/// record), and deleteCommand(): a later start sees a delete that root still runs after this
/// program died, and waits for it.
QString deleteScript(const QList<Move>& removals, const QString& recordFile);

/// At most `maxLines` lines and `maxCharacters` characters of a message, marked when cut.
QString capped(const QString& text, qsizetype maxLines, qsizetype maxCharacters);

/// The fraction done that a progress file's text stands for: the trimmed text must be
/// a decimal integer (optional sign); limited to 0..1. None for anything else or count 0.
std::optional<double> parseProgress(const QByteArray& content, qsizetype count);

/// Creates a new file readable and writable by the user alone (0600) holding `bytes`,
/// through a temporary name and a rename; an existing file at `path` is an error.
/// Returns an empty string on success, else the reason.
[[nodiscard]] QString writePrivateFile(const QString& path, const QByteArray& bytes);

} // namespace BatchScript
