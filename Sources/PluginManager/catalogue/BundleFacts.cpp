#include "catalogue/BundleFacts.h"

#include "Platform/PropertyList.h"
#include "catalogue/EntryNames.h"
#include "catalogue/RecordIds.h"
#include "catalogue/WavesScan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Scanning {

namespace {

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

/// The vendor part of the first AudioComponents entry's "Vendor: Name" (only a list made
/// entirely of dictionaries counts, which parseBundleInfo sees to).
std::optional<QString> manufacturerFromComponentName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    // One split at the first ":" that follows some text; leading colons start empty
    // pieces, which are dropped without using up the split.
    qsizetype start = 0;
    while (start < name->size() && name->at(start) == QLatin1Char(':'))
        ++start;
    const qsizetype colon = name->indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon + 1 >= name->size())
        return std::nullopt;
    const QString vendor = trimmedSpacesAndTabs(name->mid(start, colon - start));
    if (vendor == QLatin1String("Waves"))
        return QStringLiteral("Waves Audio");
    return vendor;
}

/// The second of a text's dot-separated pieces, empty pieces not counted.
std::optional<QStringView> secondPiece(QStringView text)
{
    int seen = 0;
    qsizetype begin = 0;
    while (begin < text.size()) {
        if (text.at(begin) == QLatin1Char('.')) {
            ++begin;
            continue;
        }
        qsizetype end = text.indexOf(QLatin1Char('.'), begin);
        if (end < 0)
            end = text.size();
        if (++seen == 2)
            return text.sliced(begin, end - begin);
        begin = end;
    }
    return std::nullopt;
}

std::optional<QString> manufacturerFromIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier)
        return std::nullopt;
    const std::optional<QStringView> piece = secondPiece(*identifier);
    if (!piece)
        return std::nullopt;
    const QStringView vendor = *piece;
    // Plain ASCII (nearly every identifier) is compared and capitalised without copies; lower-
    // and upper-casing as a whole text is kept for the rest, where one character can become two.
    const bool ascii = isAscii(vendor);
    const QString lower = ascii ? QString() : vendor.toString().toLower();
    const auto is = [ascii, vendor, &lower](QLatin1StringView known) {
        return ascii ? vendor.compare(known, Qt::CaseInsensitive) == 0 : lower == known;
    };
    if (is(QLatin1StringView("wizoo")))
        return QStringLiteral("AIR Music Technology");
    if (is(QLatin1StringView("waves")) || is(QLatin1StringView("wavesaudio")))
        return QStringLiteral("Waves Audio");
    if (is(QLatin1StringView("u-he")))
        return QStringLiteral("u-he");
    // First character upper-cased, the rest as written (a surrogate pair counts as one).
    if (ascii) {
        QString shown = vendor.toString();
        shown[0] = shown.at(0).toUpper();
        return shown;
    }
    const char32_t first = vendor.at(0).isHighSurrogate() && vendor.size() > 1
                               ? QChar::surrogateToUcs4(vendor.at(0), vendor.at(1))
                               : char32_t(vendor.at(0).unicode());
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    return QString::fromUcs4(&first, 1).toUpper().append(vendor.mid(firstLength));
}

std::optional<QString> manufacturerFromClap(int atFd, const QByteArray& bundle)
{
    const QByteArray& bytes = readIntoThreadBuffer(atFd, bundle + "/clap.json");
    if (bytes.isEmpty())
        return std::nullopt;
    // Anything but an object at either level reads as undefined, so it gives no vendor.
    const QJsonValue vendor = QJsonDocument::fromJson(bytes)[QLatin1String("plugin")][QLatin1String("vendor")];
    if (!vendor.isString())
        return std::nullopt;
    return vendor.toString();
}

QString extractManufacturer(const BundleInfo& info, int atFd, const QByteArray& bundle, bool isClap)
{
    if (std::optional<QString> fromComponents = manufacturerFromComponentName(info.firstComponentName))
        return *fromComponents;
    if (std::optional<QString> fromIdentifier = manufacturerFromIdentifier(info.bundleIdentifier))
        return *fromIdentifier;
    if (isClap)
        return manufacturerFromClap(atFd, bundle).value_or(QString());
    return {};
}

std::optional<QDateTime> accessTime(int atFd, const char* path)
{
    struct stat st {};
    if (::fstatat(atFd, path, &st, 0) != 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_atim.tv_sec), Qt::UTC);
}

/// Access time of the first entry a folder lists ("." and ".." aside, dot-names not). Read
/// straight into a small buffer: a directory stream allocates a large one for every bundle.
std::optional<QDateTime> firstEntryAccessTime(int atFd, const QByteArray& path)
{
    const int fd = ::openat(atFd, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    alignas(dirent64) char buffer[4096];
    std::optional<QDateTime> date;
    bool found = false;
    while (!found) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length && !found;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            found = true;
            date = accessTime(fd, name);
        }
    }
    ::close(fd);
    return date;
}

/// Access time of Contents/MacOS/<name>, else of the first entry listed there. `contents`
/// is the bundle's path with "/Contents/" (the path is built on in place and given back so).
std::optional<QDateTime> extractLastUsed(int atFd, QByteArray& contents, QByteArrayView nativeName)
{
    const qsizetype contentsLength = contents.size();
    appendBytes(contents, "MacOS");
    const qsizetype macOSLength = contents.size();
    appendBytes(appendBytes(contents, "/"), nativeName);
    std::optional<QDateTime> date = accessTime(atFd, contents.constData());
    contents.truncate(macOSLength);
    if (!date)
        date = firstEntryAccessTime(atFd, contents);
    contents.truncate(contentsLength);
    return date;
}

} // namespace

void placeRecord(AudioPlugin& plugin, const QString& path, PluginFormat format, const FolderRules& rules)
{
    plugin.currentPath = path;
    const bool disabled = DisabledLayout::isDisabledPath(path, rules);
    plugin.isEnabled = !disabled;
    plugin.originalPath = disabled ? DisabledLayout::returnPath(path, format, rules) : path;
}

BundleFacts readBundleFacts(int atFd, const QByteArray& nativeRef, unsigned char type)
{
    BundleFacts facts;
    const QByteArrayView nativeName = QByteArrayView(nativeRef).sliced(nativeRef.lastIndexOf('/') + 1);
    const QByteArrayView nativeBase = withoutExtension(nativeName);
    if (startsWithWaveShell(nativeBase))
        return facts; // Waves shells are found through the Waves folders instead
    // One read and one parse per bundle, however many fields it yields.
    // One path buffer for the bundle's files, with room for the longest of them; each thread's
    // is kept from one bundle to the next.
    static thread_local QByteArray contents;
    contents.resize(0);
    contents.reserve(nativeRef.size() + 32 + nativeBase.size());
    appendBytes(appendBytes(contents, nativeRef), "/Contents/");
    const qsizetype contentsLength = contents.size();
    // The identity tells one bundle reached by two names from two copies. The Info.plist's,
    // which its read gives anyway, saves a status call per bundle; a bundle without one is
    // asked for its own.
    constexpr FolderId kNone{0, 0}; // no file has inode 0
    FolderId infoIdentity = kNone;
    BundleInfo info = parseBundleInfo(readIntoThreadBuffer(atFd, appendBytes(contents, "Info.plist"), &infoIdentity));
    contents.truncate(contentsLength);
    if (infoIdentity != kNone) {
        facts.identity = infoIdentity;
        facts.identityOfInfo = true;
    } else {
        struct stat st {};
        if (::fstatat(atFd, nativeRef.constData(), &st, 0) != 0)
            return facts; // a dangling link
        facts.identity = identityOf(st);
    }
    facts.viaLink = type == DT_LNK;
    if (type == DT_UNKNOWN) {
        struct stat own {};
        facts.viaLink = ::fstatat(atFd, nativeRef.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    }
    facts.present = true;
    // "clap" has no dot of its own: a name ending in ".clap" has it as its extension.
    facts.manufacturer = extractManufacturer(info, atFd, nativeRef, nativeName.endsWith(".clap"));
    facts.version = std::move(info.shortVersion);
    facts.bundleIdentifier = std::move(info.bundleIdentifier);
    facts.lastUsed = extractLastUsed(atFd, contents, nativeBase);
    return facts;
}

AudioPlugin makeRecord(BundleFacts facts, const QByteArray& nativeName, const QString& path, PluginFormat format,
                       const FolderRules& rules)
{
    AudioPlugin plugin;
    plugin.id = newRecordId();
    plugin.name = decodedName(withoutExtension(nativeName));
    plugin.manufacturer = std::move(facts.manufacturer);
    plugin.format = format;
    placeRecord(plugin, path, format, rules);
    plugin.version = std::move(facts.version);
    plugin.bundleIdentifier = std::move(facts.bundleIdentifier);
    plugin.lastUsed = facts.lastUsed;
    return plugin;
}

} // namespace Scanning
