/*
 * Converts the catalogue's records to and from JSON and text: plug-in records, favourites lists,
 * key transfers, UUIDs and dates. Decoding goes through three helpers that stop at the first bad
 * member and, when a DecodeError is given, leave a message naming it. Dates are stored as seconds
 * counted from a zero point other than the 1970 epoch, so writes go through dateToJsonSeconds and
 * reads through dateFromJsonSeconds. Format texts come from one table, turned into Qt strings once
 * and reused for lookups, keys, folders and badges.
 */
#include "catalogue/PluginModels.h"

#include "Platform/PluginFolderTable.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {
// The offset added or subtracted to move between the 1970 epoch QDateTime counts from and the
// JSON's own zero point.
constexpr qint64 kSecondsFrom1970To2001 = 978307200;

// An absent member and a member of another type give different messages; out is written only on
// success.
bool requireString(const QJsonObject& object, const char* key, QString* out, DecodeError* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        if (error)
            error->message = value.isUndefined() ? QStringLiteral("missing member \"%1\"").arg(QLatin1String(key))
                                                 : QStringLiteral("member \"%1\" is not text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

// Absent and JSON null both mean "no value" and reset out; any other value that is not text is an
// error.
bool optionalString(const QJsonObject& object, const char* key, std::optional<QString>* out, DecodeError* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isString()) {
        if (error)
            error->message = QStringLiteral("member \"%1\" is not text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

// Text that does not parse as a UUID, or does not have exactly 36 characters, gives a null QUuid
// and is rejected here.
bool requireUuid(const QJsonObject& object, const char* key, QUuid* out, DecodeError* error)
{
    QString text;
    if (!requireString(object, key, &text, error))
        return false;
    *out = uuidFromString(text);
    if (out->isNull()) {
        if (error)
            error->message = QStringLiteral("member \"%1\" is not a UUID").arg(QLatin1String(key));
        return false;
    }
    return true;
}
} // namespace

namespace PluginFormats {

namespace {

// The table's texts as Qt strings, made once: a raw value is read for every record the catalogue
// writes, sorts and filters.
struct FormatTexts {
    // Both arrays are indexed by the format's enum value, so every table row's format must be
    // below kRows.size().
    std::array<QString, PluginFormatTable::kRows.size()> rawValues;
    std::array<QStringList, PluginFormatTable::kRows.size()> extensions;
};

const FormatTexts& formatTexts()
{
    // Built once, on the first call; later calls only read it.
    static const FormatTexts texts = [] {
        FormatTexts made;
        for (const PluginFormatTable::Row& row : PluginFormatTable::kRows) {
            const auto at = static_cast<std::size_t>(row.format);
            made.rawValues[at] = QString::fromLatin1(row.displayName);
            made.extensions[at] = QStringList{QString::fromLatin1(row.extension)};
        }
        return made;
    }();
    return texts;
}

} // namespace

QString rawValue(PluginFormat format)
{
    // Values outside the table give an empty string, so fromRawValue never matches them and
    // pluginKey gives just the name followed by '|'.
    if (!PluginFormatTable::isFormat(format))
        return {};
    return formatTexts().rawValues[static_cast<std::size_t>(format)];
}

std::optional<PluginFormat> fromRawValue(const QString& text)
{
    // A linear, case-sensitive search: text that differs from a format's text only in letter case
    // gives nullopt.
    for (PluginFormat format : allCases) {
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

QStringList fileExtensions(PluginFormat format)
{
    if (!PluginFormatTable::isFormat(format))
        return {};
    return formatTexts().extensions[static_cast<std::size_t>(format)];
}

QStringList systemPaths(PluginFormat format)
{
    // Folders are looked up by the format's text, not by its enum value.
    return PluginFolderTable::pluginFolders(rawValue(format));
}

bool rawValueLess(PluginFormat a, PluginFormat b)
{
    // Orders formats alphabetically by text, not by their enum order.
    return rawValue(a) < rawValue(b);
}

QString symbolName(PluginFormat format)
{
    switch (format) {
    case PluginFormat::au:
        return QStringLiteral("waveform");
    case PluginFormat::vst3:
        return QStringLiteral("cube");
    case PluginFormat::vst2:
        return QStringLiteral("square");
    case PluginFormat::aax:
        return QStringLiteral("hexagon");
    case PluginFormat::clap:
        return QStringLiteral("diamond");
    case PluginFormat::wavesBundle:
        return QStringLiteral("w.circle");
    }
    // Reached only with a value outside the enum's cases, which falls back to the vst2 symbol.
    return QStringLiteral("square");
}

} // namespace PluginFormats

QString uuidString(const QUuid& id)
{
    // Hex digits and dashes only: an ASCII upper-casing of the bytes is all it takes (the
    // Unicode-aware QString::toUpper was a noticeable share of writing a catalogue).
    QByteArray text = id.toByteArray(QUuid::WithoutBraces);
    // For example, "3f9a..." becomes "3F9A..."; digits and dashes pass through unchanged.
    for (char& c : text) {
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    }
    return QString::fromLatin1(text);
}

QUuid uuidFromString(const QString& text)
{
    // Only the form without braces has 36 characters, so braced text (38 characters) is rejected
    // before parsing.
    if (text.size() != 36)
        return {};
    return QUuid::fromString(text);
}

double dateToJsonSeconds(const QDateTime& date)
{
    // Milliseconds become fractional seconds, then are shifted to the JSON's zero point, so a date
    // exactly at that point gives 0.0.
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kSecondsFrom1970To2001);
}

QDateTime dateFromJsonSeconds(double seconds)
{
    // A hostile file may hold 1e300: converting that to whole milliseconds would
    // overflow. Clamp to some three million years either side, far beyond any real date.
    constexpr double kLimit = 1e14;
    // NaN would pass through std::clamp unchanged because every comparison with it is false, so it
    // is mapped to the JSON's zero point first; after clamping, 1e14 s times 1000 is 1e17 ms, far
    // inside qint64's range.
    if (std::isnan(seconds))
        seconds = 0;
    const double clamped = std::clamp(seconds + double(kSecondsFrom1970To2001), -kLimit, kLimit);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::round(clamped * 1000.0)), Qt::UTC);
}

QString pluginKey(const QString& name, PluginFormat format)
{
    // For example, "Foo" in a format whose text is X gives "Foo|X"; this is the text that
    // favourites lists and key transfers hold.
    return name + QLatin1Char('|') + PluginFormats::rawValue(format);
}

QString AudioPlugin::statusValue() const
{
    return isEnabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

QString AudioPlugin::versionValue() const
{
    return version ? *version : QStringLiteral("Unknown");
}

QString AudioPlugin::lastUsedValue(const QDateTime& now) const
{
    if (!lastUsed)
        return QStringLiteral("Unknown");
    // Days are truncated toward zero, so 23 hours gives "Today". 8 days gives 8/7 = 1, "1 weeks
    // ago", and 45 days gives 45/30 = 1, "1 months ago".
    const double seconds = double(lastUsed->msecsTo(now)) / 1000.0;
    const auto days = static_cast<qint64>(std::trunc(seconds / 86400.0));
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return QString::number(days) + QStringLiteral(" days ago");
    if (days <= 29)
        return QString::number(days / 7) + QStringLiteral(" weeks ago");
    if (days <= 364)
        return QString::number(days / 30) + QStringLiteral(" months ago");
    return QString::number(days / 365) + QStringLiteral(" years ago");
}

QString AudioPlugin::key() const
{
    return pluginKey(name, format);
}

QJsonObject AudioPlugin::toJson() const
{
    // Required members are always written; optional ones are left out when unset, which fromJson
    // treats the same as null.
    QJsonObject object{
        {QStringLiteral("id"), uuidString(id)},         {QStringLiteral("name"), name},
        {QStringLiteral("manufacturer"), manufacturer}, {QStringLiteral("format"), PluginFormats::rawValue(format)},
        {QStringLiteral("originalPath"), originalPath}, {QStringLiteral("currentPath"), currentPath},
        {QStringLiteral("isEnabled"), isEnabled},
    };
    if (version)
        object.insert(QStringLiteral("version"), *version);
    if (bundleIdentifier)
        object.insert(QStringLiteral("bundleIdentifier"), *bundleIdentifier);
    if (lastUsed)
        object.insert(QStringLiteral("lastUsed"), dateToJsonSeconds(*lastUsed));
    return object;
}

std::optional<AudioPlugin> AudioPlugin::fromJson(const QJsonObject& object, DecodeError* error)
{
    AudioPlugin plugin;
    QString formatText;
    // Checked in this order, stopping at the first missing or mistyped member, so the error names
    // only that member.
    if (!requireUuid(object, "id", &plugin.id, error) || !requireString(object, "name", &plugin.name, error) ||
        !requireString(object, "manufacturer", &plugin.manufacturer, error) ||
        !requireString(object, "format", &formatText, error) ||
        !requireString(object, "originalPath", &plugin.originalPath, error) ||
        !requireString(object, "currentPath", &plugin.currentPath, error))
        return std::nullopt;
    const auto format = PluginFormats::fromRawValue(formatText);
    if (!format) {
        if (error)
            error->message = QStringLiteral("unknown format \"%1\"").arg(formatText);
        return std::nullopt;
    }
    plugin.format = *format;
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    if (!enabled.isBool()) {
        if (error)
            error->message = QStringLiteral("member \"isEnabled\" is missing or not a Boolean");
        return std::nullopt;
    }
    plugin.isEnabled = enabled.toBool();
    if (!optionalString(object, "version", &plugin.version, error) ||
        !optionalString(object, "bundleIdentifier", &plugin.bundleIdentifier, error))
        return std::nullopt;
    const QJsonValue lastUsed = object.value(QStringLiteral("lastUsed"));
    // A number is read as seconds from the JSON's zero point; absent or null leaves lastUsed
    // unset; anything else, such as text, fails the whole record.
    if (lastUsed.isDouble())
        plugin.lastUsed = dateFromJsonSeconds(lastUsed.toDouble());
    else if (!lastUsed.isUndefined() && !lastUsed.isNull()) {
        if (error)
            error->message = QStringLiteral("member \"lastUsed\" is not a date");
        return std::nullopt;
    }
    return plugin;
}

QString ConsolidatedPlugin::FormatVariant::badgeLabel() const
{
    // Waves bundles show their version, or "Waves" when they have none; every other format shows
    // its format text.
    if (format == PluginFormat::wavesBundle)
        return version ? *version : QStringLiteral("Waves");
    return PluginFormats::rawValue(format);
}

QString PluginError::errorDescription() const
{
    switch (kind) {
    case Kind::permissionDenied:
        return QStringLiteral("Permission denied: ") + detail;
    case Kind::fileNotFound:
        return QStringLiteral("File not found: ") + detail;
    case Kind::invalidPath:
        return QStringLiteral("Invalid path: ") + detail;
    case Kind::databaseError:
        return QStringLiteral("Database error: ") + detail;
    case Kind::unknownError:
        return QStringLiteral("Unknown error: ") + detail;
    }
    // Reached only for a kind outside the listed cases, which gives the detail without a prefix.
    return detail;
}

QByteArray PluginKeyTransfer::toJson() const
{
    QJsonObject object{{QStringLiteral("keys"), QJsonArray::fromStringList(keys)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PluginKeyTransfer> PluginKeyTransfer::fromJson(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Any deviation (not an object, no "keys" array, or even one entry that is not text) rejects
    // the whole payload instead of keeping the valid keys.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue keys = document.object().value(QStringLiteral("keys"));
    if (!keys.isArray())
        return std::nullopt;
    PluginKeyTransfer transfer;
    for (const auto& key : keys.toArray()) {
        if (!key.isString())
            return std::nullopt;
        transfer.keys.append(key.toString());
    }
    return transfer;
}

QJsonObject FavoritesList::toJson() const
{
    // Keys are copied out of the set and sorted, so the same list always serialises in the same
    // order.
    QStringList keys(pluginKeys.cbegin(), pluginKeys.cend());
    keys.sort();
    return QJsonObject{
        {QStringLiteral("id"), uuidString(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), dateToJsonSeconds(createdAt)},
        {QStringLiteral("pluginKeys"), QJsonArray::fromStringList(keys)},
    };
}

std::optional<FavoritesList> FavoritesList::fromJson(const QJsonObject& object, DecodeError* error)
{
    FavoritesList list;
    if (!requireUuid(object, "id", &list.id, error) || !requireString(object, "name", &list.name, error))
        return std::nullopt;
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue keys = object.value(QStringLiteral("pluginKeys"));
    // Unlike lastUsed in AudioPlugin, both members are required here; duplicate keys collapse when
    // they are inserted into the set.
    if (!created.isDouble() || !keys.isArray()) {
        if (error)
            error->message = QStringLiteral("member \"createdAt\" or \"pluginKeys\" is missing or malformed");
        return std::nullopt;
    }
    list.createdAt = dateFromJsonSeconds(created.toDouble());
    for (const auto& key : keys.toArray()) {
        if (!key.isString()) {
            if (error)
                error->message = QStringLiteral("member \"pluginKeys\" holds a non-text entry");
            return std::nullopt;
        }
        list.pluginKeys.insert(key.toString());
    }
    return list;
}

FavoritesManager::FavoritesManager(QString favoritesPath, QObject* parent)
    : QObject(parent), m_favoritesPath(std::move(favoritesPath))
{
}

void FavoritesManager::setLists(QList<FavoritesList> lists)
{
    // Replaces every list at once and emits listsChanged even when nothing differs; nothing is
    // written to m_favoritesPath here.
    m_lists = std::move(lists);
    Q_EMIT listsChanged();
}
