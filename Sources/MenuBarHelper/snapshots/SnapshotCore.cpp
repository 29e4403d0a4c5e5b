/*
 * Holds the helpers that both preference managers share. They build and parse snapshot folder
 * names made from a timestamp and an optional label, format sizes, and list a root's snapshot
 * folders newest first. Snapshot folders are built in a hidden staging folder beside the
 * destination and renamed into place only when every copy has worked. moveIntoFolder moves items
 * one by one and, when a move fails, moves the earlier ones back. It then reports in words any
 * item that stayed behind. errorDescription turns an error case index into the text the user sees.
 */
#include "MenuBarHelper/snapshots/SnapshotCore.h"

#include "Platform/Clock.h"
#include "Platform/SystemError.h"

#include <QCalendar>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

namespace SnapshotCore {

namespace {

// The pattern has exactly one '_' in it, which splitFolderName relies on: a name's first two
// '_'-separated pieces together make the time.
const QString kTimePattern = QStringLiteral("yyyy-MM-dd_HHmmss");

QCalendar gregorian()
{
    // The calendar is fixed so that the text and the parsing do not depend on the user's locale
    // settings.
    return QCalendar(QCalendar::System::Gregorian);
}

// Ends a staged build: renames the staging folder into place unless an earlier step failed,
// and removes it whenever it does not land.
QString renameStagedInto(SnapshotFiles& files, const QString& staging, const QString& destination, QString reason)
{
    if (reason.isEmpty())
        reason = files.moveItem(staging, destination);
    // Staging is removed after any failure, from an earlier step or from the rename itself. A
    // successful rename leaves nothing to remove.
    if (!reason.isEmpty() && SnapshotFiles::exists(staging))
        files.removeItem(staging);
    return reason;
}

// "“a”", "“a” and “b”", "“a”, “b” and “c”".
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'“' + name + u'”';
    // With no names the result is an empty string, and with one name it is that name quoted.
    if (quoted.size() < 2)
        return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// A snapshot folder's name carries the user's label: one past the file system's limit for a
// name is said to be what it is before anything is copied.
bool nameTooLong(const QString& path)
{
    // The limit is checked on the encoded bytes, since NAME_MAX counts bytes, not characters.
    return QFile::encodeName(SnapshotFiles::fileName(path)).size() > NAME_MAX;
}

} // namespace

QString timeText(const QDateTime& when)
{
    // The C locale keeps the digits ASCII, and local time makes the name show the user's own
    // clock.
    return QLocale::c().toString(when.toLocalTime(), kTimePattern, gregorian());
}

std::optional<QDateTime> parseTimeText(const QString& text)
{
    const QDateTime parsed = QLocale::c().toDateTime(text, kTimePattern, gregorian());
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString cleanLabel(const QString& label)
{
    // For example, " a/b:c " becomes "a-b-c". Slash and colon are replaced so that the label
    // cannot be read as a path separator.
    QString cleaned = label.trimmed();
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    return cleaned;
}

QString folderName(const QString& timeText, const QString& cleanedLabel)
{
    // With no label the name is just the time text, so splitFolderName gives an empty label back.
    return cleanedLabel.isEmpty() ? timeText : timeText + u'_' + cleanedLabel;
}

QStringList splitPieces(const QString& text, QChar separator, int maxSplits)
{
    // Empty pieces are dropped and do not count as splits; the last piece is the whole rest.
    QStringList pieces;
    qsizetype start = 0;
    // For "a__b_c_d" with maxSplits 2: "a" is taken and start moves to 2; the empty piece at 2 is
    // skipped and start moves to 3; "b" is taken and start moves to 5. The loop then stops, and
    // "c_d" is added as the rest.
    while (pieces.size() < maxSplits && start <= text.size()) {
        qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            end = text.size();
        if (end > start)
            pieces.append(text.mid(start, end - start));
        start = end + 1;
    }
    // When the last separator has been passed, start is size + 1, so no empty rest piece is added.
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

std::optional<NameParts> splitFolderName(const QString& name)
{
    // The label keeps any '_' it contains, because the third piece is everything after the time:
    // "D_T_my_label" gives the label "my_label".
    const QStringList pieces = splitPieces(name, u'_', 2);
    if (pieces.size() < 2)
        return std::nullopt;
    // A name whose first two pieces do not parse as a time is not a snapshot folder.
    const QString time = pieces[0] + u'_' + pieces[1];
    if (!parseTimeText(time))
        return std::nullopt;
    return NameParts{time, pieces.size() > 2 ? pieces[2] : QString()};
}

qint64 directorySize(const QString& path)
{
    return SnapshotFiles::totalSize(path);
}

QString formattedSize(qint64 bytes)
{
    // As C's printf gives "%.0f KB" and "%.1f MB" in the "C" locale: exact halves go to the even
    // neighbour (QString::asprintf rounds them up), and the point never becomes a comma.
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    const bool small = megabytes < 1.0;
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, small ? static_cast<double>(bytes) / 1024.0 : megabytes,
                                   std::chars_format::fixed, small ? 0 : 1)
                         .ptr;
    return QString::fromLatin1(text, end - text) + (small ? QStringLiteral(" KB") : QStringLiteral(" MB"));
}

std::optional<std::vector<QString>> visibleEntries(const QString& folder)
{
    const auto raw = SnapshotFiles::rawEntries(folder);
    if (!raw)
        return std::nullopt;
    std::vector<QString> names;
    for (const QByteArray& name : *raw) {
        // A name that no text can spell is none of the stores' own, which all have plain names.
        const QString text = QFile::decodeName(name);
        // Hidden names that start with '.' are skipped, and so is any name whose bytes change in a
        // decode and re-encode round trip.
        if (!name.startsWith('.') && QFile::encodeName(text) == name)
            names.push_back(text);
    }
    return names;
}

PrefsSnapshot recordFor(const QString& folder, const QString& cleanedLabel, const QDateTime& date)
{
    // An empty label is shown as kDefaultLabel, and the size is measured at the time of the call.
    return {SnapshotFiles::fileName(folder), cleanedLabel.isEmpty() ? kDefaultLabel : cleanedLabel, date,
            QUrl::fromLocalFile(folder), directorySize(folder)};
}

std::vector<PrefsSnapshot> listSnapshots(const QString& root)
{
    std::vector<PrefsSnapshot> snapshots;
    const auto names = visibleEntries(root);
    if (!names)
        return snapshots;
    for (const QString& name : *names) {
        const QString folder = root + u'/' + name;
        const auto parts = splitFolderName(name);
        // Entries that do not parse, and anything that is not a folder, are skipped without an
        // error.
        if (!parts || !SnapshotFiles::isFolder(folder))
            continue;
        // splitFolderName has already parsed this text, so the optional holds a value.
        snapshots.push_back(recordFor(folder, parts->label, *parseTimeText(parts->timeText)));
    }
    // The sort is stable, so snapshots with equal dates keep the order the folder listing gave.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const PrefsSnapshot& a, const PrefsSnapshot& b) { return a.date > b.date; });
    return snapshots;
}

std::vector<Move> moveBack(SnapshotFiles& files, const std::vector<Move>& done)
{
    std::vector<Move> stayed;
    // Moves are undone newest first. An item stays where it is if something now occupies its old
    // path, or if moving it back fails.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (SnapshotFiles::exists(it->from) || !files.moveItem(it->to, it->from).isEmpty())
            stayed.push_back(*it);
    }
    return stayed;
}

QString stillInBackup(const std::vector<Move>& stayed, const QString& folder)
{
    if (stayed.empty())
        return {};
    QStringList names;
    // stayed is in reverse move order, so walking it backwards names the items in the order they
    // were first moved.
    for (auto it = stayed.rbegin(); it != stayed.rend(); ++it)
        names << SnapshotFiles::fileName(it->from);
    // With a folder, one sentence covers all the items: "“a” and “b” are still in “F”.". Without a
    // folder, each item gets its own sentence naming where it is.
    if (!folder.isEmpty())
        return quotedNames(names) + (names.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
               QStringLiteral(" still in “") + folder + QStringLiteral("”.");
    QStringList sentences;
    for (auto it = stayed.rbegin(); it != stayed.rend(); ++it)
        sentences << u'“' + SnapshotFiles::fileName(it->from) + QStringLiteral("” is still at “") + it->to +
                         QStringLiteral("”.");
    return sentences.join(u' ');
}

QString withLeftovers(const QString& reason, const std::vector<Move>& stayed, const QString& folder)
{
    const QString leftovers = stillInBackup(stayed, folder);
    return leftovers.isEmpty() ? reason : reason + QStringLiteral(". ") + leftovers;
}

QString moveIntoFolder(SnapshotFiles& files, const QString& folder, const std::vector<Move>& moves)
{
    if (moves.empty())
        return {};
    // Only a folder created here is removed on failure, and only once every item has gone back.
    const bool made = !folder.isEmpty() && !SnapshotFiles::exists(folder);
    if (made) {
        if (QString reason = files.makePath(folder); !reason.isEmpty())
            return reason;
    }
    std::vector<Move> done;
    for (const Move& move : moves) {
        // On the first failed move, the earlier moves are undone and the reason gets the leftover
        // text added. Later moves are never tried.
        if (QString reason = files.moveItem(move.from, move.to); !reason.isEmpty()) {
            const std::vector<Move> stayed = moveBack(files, done);
            if (made && stayed.empty())
                files.removeEmptyFolder(folder);
            return withLeftovers(reason, stayed, folder);
        }
        done.push_back(move);
    }
    return {};
}

QString copyInto(SnapshotFiles& files, const QString& staging, const std::vector<StagedCopy>& copies)
{
    for (const StagedCopy& copy : copies) {
        const QString target = staging + u'/' + copy.relative;
        // The parent is made first so that a relative path with subfolders has a place to land.
        if (QString reason = files.makePath(SnapshotFiles::parentPath(target)); !reason.isEmpty())
            return reason;
        if (QString reason = files.copyItem(copy.source, target); !reason.isEmpty())
            return reason;
    }
    return {};
}

QString buildFolder(SnapshotFiles& files, const QString& destination, const std::vector<StagedCopy>& copies,
                    bool replaceExisting)
{
    // An over-long name is refused before any copying, so the user is told of the label's length
    // rather than a file system error.
    if (nameTooLong(destination))
        return kLabelTooLongText;
    const bool replacing = replaceExisting && SnapshotFiles::exists(destination);
    // An existing destination that may not be replaced is reported with EEXIST's text before
    // anything is copied.
    if (SnapshotFiles::exists(destination) && !replacing) // say so before copying everything
        return QStringLiteral("Could not put “%1” in place: %2")
            .arg(SnapshotFiles::fileName(destination), systemErrorText(EEXIST));
    // Staging shares the destination's parent, so the final rename or exchange happens within one
    // folder.
    const QString staging = SnapshotFiles::parentPath(destination) + u'/' + SnapshotFiles::stagingName();
    QString reason = files.makePath(staging);
    if (reason.isEmpty())
        reason = copyInto(files, staging, copies);
    if (!replacing || !reason.isEmpty())
        return renameStagedInto(files, staging, destination, reason);
    // The new snapshot takes the old one's place in one step; the old one, now under the hidden
    // name, goes after (a start-up sweep removes it should that be cut off).
    reason = files.exchangeItems(staging, destination);
    // After the exchange, staging holds the old snapshot, which is removed here.
    files.removeItem(staging);
    return reason;
}

QString savingFailure(const QString& reason, const QString& workstation)
{
    // The hint to close the program is added only for a reason that isKeptChanging recognises.
    if (!SnapshotFiles::isKeptChanging(reason))
        return reason;
    return reason + QStringLiteral(" Try again with ") + workstation + QStringLiteral(" closed.");
}

QString buildCopy(SnapshotFiles& files, const QString& destination, const QString& source)
{
    if (nameTooLong(destination))
        return kLabelTooLongText;
    const QString staging = SnapshotFiles::parentPath(destination) + u'/' + SnapshotFiles::stagingName();
    // The source is copied straight to the staging path. The copy's reason decides whether the
    // rename happens, and staging is removed on failure.
    return renameStagedInto(files, staging, destination, files.copyItem(source, staging));
}

std::shared_ptr<const Clock> defaultClock()
{
    return std::make_shared<SystemClock>();
}

QString errorDescription(int caseIndex, const QString& message)
{
    // Index 0 is snapshot, 1 is restore and 2 is reset. Any other index returns the message with
    // no prefix.
    switch (caseIndex) {
    case 0:
        return QStringLiteral("Snapshot failed: ") + message;
    case 1:
        return QStringLiteral("Restore failed: ") + message;
    case 2:
        return QStringLiteral("Reset failed: ") + message;
    default:
        return message;
    }
}

} // namespace SnapshotCore
