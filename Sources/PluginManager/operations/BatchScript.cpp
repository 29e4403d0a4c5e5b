/*
 * Builds the shell scripts that run a batch of moves or deletes, and reads back what those scripts
 * report. scriptText starts with n=0 and the lock line, then removes leftovers. For each move it
 * adds the disable command, a marker echoed to standard error if that command fails, and the
 * counting line that writes n to the progress file. errorsByMove and withoutMarkers split the
 * captured standard error at those markers, and parseProgress turns the progress file's count into
 * a fraction. The remaining helpers check that a folder is safe to use, cap long text, and write a
 * private file without replacing one that already exists.
 */
#include "operations/BatchScript.h"

#include "Platform/SystemError.h"
#include "catalogue/DisabledLayout.h"
#include "operations/BatchFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BatchScript {

namespace {
// flock(1) keeps the lock on descriptor 9 for the life of the shell and what it runs. A
// script whose window died writes its errors into a pipe no one reads: without the trap the
// first failing item would end it there, with the rest of the batch never moved.
QString lockLine(const QString& scriptFile)
{
    // With no script path the line uses "$0", the path the shell was started with.
    const QString file = scriptFile.isEmpty() ? QStringLiteral("\"$0\"") : DisabledLayout::shellQuote(scriptFile);
    // exec 9< opens the file for reading on descriptor 9, and flock then runs only if that open
    // succeeded.
    return QStringLiteral("trap '' PIPE; exec 9<") + file + QStringLiteral(" && flock -s 9 2>/dev/null");
}

// What the script writes to standard error after the lines of move `index` (from 0) when it fails.
QString failureMarker(qsizetype index)
{
    // For example, index 0 gives "rackhand: item 1 failed"; markerIndex turns that back into 0.
    return QStringLiteral("rackhand: item %1 failed").arg(index + 1);
}
} // namespace

QString scriptText(const QList<Move>& moves, const QString& progressFile, const QString& scriptFile,
                   const QList<Leftover>& leftovers)
{
    using DisabledLayout::shellQuote;
    const QString countLine = BatchFiles::countLine(progressFile);
    // The text has no trailing newline; each block below starts its own line.
    QString text = QStringLiteral("#!/bin/sh\nn=0\n") + lockLine(scriptFile);
    // The reservation guesses about 300 characters per move on top of the counting line.
    text.reserve(text.size() + moves.size() * (countLine.size() + 300));
    for (const Leftover& leftover : leftovers) {
        text += u'\n';
        text += DisabledLayout::folderCheck(DisabledLayout::parentFolder(leftover.path), leftover.realFolder);
        text += QStringLiteral("rm -rf ") + shellQuote(leftover.path) + QStringLiteral(" 2>/dev/null");
    }
    for (qsizetype i = 0; i < moves.size(); ++i) {
        text += u'\n';
        text += DisabledLayout::disableCommand(moves[i]);
        // The marker is echoed only when the command fails.
        text += QStringLiteral(" || echo ") + shellQuote(failureMarker(i)) + QStringLiteral(" >&2");
        text += u'\n';
        // The counting line stands on its own line, so every move tried is counted, whether it
        // failed or not.
        text += countLine;
    }
    return text;
}

QString runCommand(const QString& scriptFile)
{
    return QStringLiteral("/bin/sh ") + DisabledLayout::shellQuote(scriptFile);
}

namespace {
// The move index of a marker line, or -1.
qsizetype markerIndex(const QString& line)
{
    static const QString head = QStringLiteral("rackhand: item ");
    static const QString tail = QStringLiteral(" failed");
    // For example, "rackhand: item 3 failed" gives 2, while "item 0" or a number that cannot be
    // read gives -1.
    if (!line.startsWith(head) || !line.endsWith(tail))
        return -1;
    bool ok = false;
    const qsizetype number = line.mid(head.size(), line.size() - head.size() - tail.size()).toLongLong(&ok);
    return ok && number > 0 ? number - 1 : -1;
}
} // namespace

QHash<qsizetype, QString> errorsByMove(const QString& standardError)
{
    QHash<qsizetype, QString> errors;
    QStringList pending;
    // Blank lines are skipped, so they never become part of a move's message.
    for (const QString& line : standardError.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype index = markerIndex(line.trimmed());
        // Lines before a marker become that move's error. Lines after the last marker are dropped,
        // and a repeated marker replaces the earlier message for its move.
        if (index < 0) {
            pending.append(line.trimmed());
            continue;
        }
        errors.insert(index, pending.join(u'\n'));
        pending.clear();
    }
    return errors;
}

QString withoutMarkers(const QString& standardError)
{
    QStringList kept;
    // Blank lines are kept here; only the ends of the joined text are trimmed.
    for (const QString& line : standardError.split(u'\n')) {
        if (markerIndex(line.trimmed()) < 0)
            kept.append(line);
    }
    return kept.join(u'\n').trimmed();
}

QString unsafeFolderReason(const QString& folder)
{
    struct stat info {};
    // stat follows links, so a link is judged by the folder it points to.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("%1 cannot be read: %2").arg(folder, systemErrorText(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    // The folder must belong to the current user or to root.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("%1 belongs to another user").arg(folder);
    // Others may write there only when the sticky bit keeps them from replacing our files.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return QStringLiteral("other users can change what is in %1").arg(folder);
    return {};
}

QString deleteCommand(const QList<Move>& removals)
{
    QStringList parts;
    parts.reserve(removals.size());
    for (const Move& removal : removals)
        parts.append(DisabledLayout::enableCommand(removal) + QStringLiteral(" && rm -rf ") +
                     DisabledLayout::shellQuote(removal.destination));
    return parts.join(QStringLiteral(" && "));
}

QString deleteScript(const QList<Move>& removals, const QString& recordFile)
{
    // An empty recordFile makes the lock line use the script's own path, "$0".
    return QStringLiteral("#!/bin/sh\n") + lockLine(recordFile) + u'\n' + deleteCommand(removals);
}

QString capped(const QString& text, qsizetype maxLines, qsizetype maxCharacters)
{
    QStringList lines = text.split(u'\n');
    bool cut = false;
    // Lines are cut first, then characters. For example, 10 lines capped at 3 lines keep 3, and "
    // […]" is appended whenever either cap cut something.
    if (lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        cut = true;
    }
    QString result = lines.join(u'\n');
    if (result.size() > maxCharacters) {
        result.truncate(maxCharacters);
        cut = true;
    }
    return cut ? result + QStringLiteral(" […]") : result;
}

std::optional<double> parseProgress(const QByteArray& content, qsizetype count)
{
    const QByteArray text = content.trimmed();
    if (text.isEmpty() || count <= 0)
        return std::nullopt;
    // Only one leading sign is allowed, and the rest must be digits, so "+" alone or "1.5" gives
    // nullopt.
    qsizetype i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong done = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const double fraction = static_cast<double>(done) / static_cast<double>(count);
    // For example, "3" with a count of 4 gives 0.75, "7" gives 1.0 and "-2" gives 0.0.
    return fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
}

QString writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".part";
    // O_EXCL makes the call fail if a ".part" file already exists, and O_NOFOLLOW refuses to open
    // through a link.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create %1: %2").arg(path, systemErrorText(errno));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        // A write cut short by a signal is retried.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as a failure, so the loop cannot spin forever.
        if (written <= 0) {
            const QString reason = systemErrorText(errno);
            ::close(fd);
            ::unlink(temporary.constData());
            return QStringLiteral("cannot write %1: %2").arg(path, reason);
        }
        data += written;
        left -= written;
    }
    ::fchmod(fd, 0600); // whatever the umask did at creation
    if (::close(fd) != 0) {
        const QString reason = systemErrorText(errno);
        ::unlink(temporary.constData());
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    // link() refuses an existing target, unlike rename(): a planted file is never replaced.
    if (::link(temporary.constData(), target.constData()) != 0) {
        // File systems without hard links: a rename after checking the name is still free.
        const int linkError = errno;
        struct stat existing {};
        const bool unsupported = linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS;
        // The rename is used only for those three errors, and only when lstat finds no entry at
        // the target.
        if (unsupported && ::lstat(target.constData(), &existing) != 0 &&
            ::rename(temporary.constData(), target.constData()) == 0)
            return {};
        // errno is restored so the message reports the link error, not one from lstat or rename.
        errno = linkError;
        const QString reason = systemErrorText(errno);
        ::unlink(temporary.constData());
        return QStringLiteral("cannot create %1: %2").arg(path, reason);
    }
    ::unlink(temporary.constData());
    return {};
}

} // namespace BatchScript
