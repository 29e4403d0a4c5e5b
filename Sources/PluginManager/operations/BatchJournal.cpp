/*
 * Saves and loads a batch's journal: a compact JSON array with one object per Entry, kept in a
 * file under the data folder. write builds the array in list order and passes the bytes to
 * writeFileAtomically. read returns nullopt only for a missing file, and rebuilds the entries
 * field by field from at most 32 MiB of the file. Entries without both paths are dropped. remove
 * treats a file that is already absent as a success.
 */
#include "operations/BatchJournal.h"

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "catalogue/PluginModels.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A few hundred bytes per move of one batch.
constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;

// Device and inode numbers use all 64 bits: written as text, not as JSON numbers.
QString text(quint64 number)
{
    // The number is written in decimal; the 64-bit value is kept exactly because it is stored as
    // text.
    return QString::number(number);
}

quint64 number(const QJsonValue& value)
{
    // A missing key, a value that is not a string, or text that is not a number all read as 0.
    return value.toString().toULongLong();
}
} // namespace

namespace BatchJournal {

QString defaultPath()
{
    return Paths::dataFile(QStringLiteral("batch_journal.json"));
}

QString write(const QString& path, const QList<Entry>& entries)
{
    QJsonArray items;
    for (const Entry& entry : entries) {
        items.append(QJsonObject{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("format"), entry.format},
            {QStringLiteral("enable"), entry.enable},
            {QStringLiteral("source"), entry.source},
            {QStringLiteral("destination"), entry.destination},
            {QStringLiteral("device"), text(entry.device)},
            {QStringLiteral("inode"), text(entry.inode)},
            {QStringLiteral("type"), text(entry.type)},
            {QStringLiteral("modified"), text(static_cast<quint64>(entry.modifiedSeconds))},
            {QStringLiteral("modifiedNanoseconds"), text(static_cast<quint64>(entry.modifiedNanoseconds))},
            {QStringLiteral("crossDevice"), entry.crossDevice},
            {QStringLiteral("id"), entry.id.isNull() ? QString() : uuidString(entry.id)},
            {QStringLiteral("privileged"), entry.privileged},
            {QStringLiteral("remove"), entry.remove},
        });
    }
    // Returns whatever writeFileAtomically reports, either an empty string or the reason it
    // failed.
    return writeFileAtomically(path, QJsonDocument(items).toJson(QJsonDocument::Compact));
}

std::optional<QList<Entry>> read(const QString& path)
{
    const SmallFileRead file = readSmallFile(path, kMaxFileBytes);
    // Only a missing file gives nullopt; any other state goes on to parse whatever bytes were
    // read.
    if (file.state == SmallFileRead::State::missing)
        return std::nullopt;
    QList<Entry> entries;
    // Text that is not valid JSON, or JSON that is not an array, gives an empty array, so a
    // damaged file reads as an empty list rather than as nullopt.
    const QJsonArray items = QJsonDocument::fromJson(file.bytes).array();
    for (const QJsonValue item : items) {
        const QJsonObject object = item.toObject();
        Entry entry;
        entry.name = object.value(QStringLiteral("name")).toString();
        entry.format = object.value(QStringLiteral("format")).toString();
        // A missing key reads as false, an empty string or 0, depending on its type.
        entry.enable = object.value(QStringLiteral("enable")).toBool();
        entry.source = object.value(QStringLiteral("source")).toString();
        entry.destination = object.value(QStringLiteral("destination")).toString();
        entry.device = number(object.value(QStringLiteral("device")));
        entry.inode = number(object.value(QStringLiteral("inode")));
        entry.type = static_cast<quint32>(number(object.value(QStringLiteral("type"))));
        entry.modifiedSeconds = static_cast<qint64>(number(object.value(QStringLiteral("modified"))));
        entry.modifiedNanoseconds = static_cast<qint64>(number(object.value(QStringLiteral("modifiedNanoseconds"))));
        entry.crossDevice = object.value(QStringLiteral("crossDevice")).toBool();
        entry.id = uuidFromString(object.value(QStringLiteral("id")).toString());
        entry.privileged = object.value(QStringLiteral("privileged")).toBool();
        entry.remove = object.value(QStringLiteral("remove")).toBool();
        // An entry without both paths cannot be judged on disk.
        if (!entry.source.isEmpty() && !entry.destination.isEmpty())
            entries.append(entry);
    }
    return entries;
}

QString remove(const QString& path)
{
    QFile file(path);
    // A file that is absent or removed gives an empty string; otherwise the message names the path
    // and the reason.
    if (!file.exists() || file.remove())
        return {};
    return QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
}

} // namespace BatchJournal
