#include "catalogue/CatalogueRow.h"

#include "catalogue/Sql/Statement.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <sqlite3.h>

namespace {

std::optional<QString> absentWhenEmpty(const Sql::Statement& row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    QString text = row.columnText(column);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// Appends the text as UTF-8, byte for byte as QString::toUtf8 gives it (a lone surrogate
/// becomes '?', which the stored rows hold). ASCII, nearly every path and name, is narrowed into
/// the buffer and checked in the same pass, without an allocation per value: an encoder set up
/// for every value cost more than the narrowing itself.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    const char16_t* from = text.utf16();
    char* to = out.data() + start;
    char16_t seen = 0; // every unit or-ed: 0x80 or above once any is not ASCII
    for (qsizetype i = 0; i < text.size(); ++i) {
        seen |= from[i];
        to[i] = char(from[i]);
    }
    if (seen >= 0x80) {
        out.truncate(start);
        out += text.toUtf8();
    }
}

/// The id as uuidString writes it: upper-case hex digits in five dashed groups.
void appendUuid(QByteArray& out, const QUuid& id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The sixteen bytes in the text's order (the first three fields most significant byte first).
    const std::array<uchar, 16> bytes{
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
        id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = kHex[bytes[size_t(i)] >> 4];
        text[at++] = kHex[bytes[size_t(i)] & 0xF];
    }
    out.append(text, sizeof text);
}

} // namespace

namespace CatalogueRow {

QStringView storedText(const AudioPlugin& plugin, int column, const QString& format)
{
    using namespace CatalogueSchema;
    switch (column) {
    case NameColumn:
        return plugin.name;
    case ManufacturerColumn:
        return plugin.manufacturer;
    case FormatColumn:
        return format;
    case OriginalPathColumn:
        return plugin.originalPath;
    case CurrentPathColumn:
        return plugin.currentPath;
    case VersionColumn:
        return plugin.version ? QStringView(*plugin.version) : QStringView(u"");
    case BundleIdentifierColumn:
        return plugin.bundleIdentifier ? QStringView(*plugin.bundleIdentifier) : QStringView(u"");
    default:
        return {};
    }
}

int bindColumns(Sql::Statement& statement, QByteArray& buffer, const AudioPlugin& plugin, quint32 columns, int first)
{
    using namespace CatalogueSchema;
    buffer.resize(0); // keeps the capacity of the rows before
    const QString format = PluginFormats::rawValue(plugin.format);
    std::array<qsizetype, ColumnCount + 1> starts{};
    for (int column = 0; column < ColumnCount; ++column) {
        starts[size_t(column)] = buffer.size();
        if ((columns & columnBit(column)) == 0 || column == IsEnabledColumn || column == LastUsedColumn)
            continue;
        if (column == IdColumn)
            appendUuid(buffer, plugin.id);
        else
            appendUtf8(buffer, storedText(plugin, column, format));
    }
    starts[ColumnCount] = buffer.size();
    // Bound once the buffer has stopped growing: no pointer into it moves afterwards.
    int parameter = first;
    for (int column = 0; column < ColumnCount; ++column) {
        if ((columns & columnBit(column)) == 0)
            continue;
        if (column == IsEnabledColumn)
            statement.bindInt64(parameter, plugin.isEnabled ? 1 : 0);
        else if (column == LastUsedColumn && plugin.lastUsed && plugin.lastUsed->isValid())
            statement.bindDouble(parameter, double(plugin.lastUsed->toMSecsSinceEpoch()) / 1000.0);
        else if (column == LastUsedColumn)
            statement.bindNull(parameter);
        else
            statement.bindUtf8(parameter, QByteArrayView(buffer.constData() + starts[size_t(column)],
                                                         starts[size_t(column) + 1] - starts[size_t(column)]));
        ++parameter;
    }
    return parameter;
}

/// Whether a stored text is the value, compared as UTF-8 against UTF-16. ASCII, nearly every
/// text here, is compared as Latin-1 (Qt's vectorised comparison); anything else through Qt's
/// general one.
bool textEquals(const Sql::Statement& row, int column, QStringView value)
{
    if (row.columnType(column) != SQLITE_TEXT)
        return false;
    const QByteArrayView stored = row.columnUtf8(column);
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    if (stored.size() < value.size())
        return false;
    const QLatin1StringView bytes(stored.data(), stored.size());
    if (stored.size() == value.size() && QtPrivate::isAscii(bytes))
        return bytes == value;
    return QAnyStringView::compare(QUtf8StringView(stored.data(), stored.size()), value) == 0;
}

QUuid idOfRow(const Sql::Statement& row)
{
    if (!row.isText(CatalogueSchema::IdColumn))
        return {};
    const QByteArrayView text = row.columnUtf8(CatalogueSchema::IdColumn);
    // As uuidFromString: 36 characters exactly, which a non-ASCII text of 36 bytes is not either.
    if (text.size() != 36)
        return {};
    return QUuid::fromString(QLatin1StringView(text.data(), text.size()));
}

std::optional<AudioPlugin> pluginFromRow(const Sql::Statement& row)
{
    using namespace CatalogueSchema;
    if (!row.isText(IdColumn))
        return std::nullopt;
    const QUuid id = uuidFromString(row.columnText(IdColumn));
    if (id.isNull())
        return std::nullopt;
    if (row.isNull(NameColumn) || row.isNull(ManufacturerColumn) || row.isNull(OriginalPathColumn) ||
        row.isNull(CurrentPathColumn) || row.isNull(FormatColumn))
        return std::nullopt;
    const std::optional<PluginFormat> format = PluginFormats::fromRawValue(row.columnText(FormatColumn));
    if (!format)
        return std::nullopt;

    AudioPlugin plugin;
    plugin.id = id;
    plugin.name = row.columnText(NameColumn);
    plugin.manufacturer = row.columnText(ManufacturerColumn);
    plugin.format = *format;
    plugin.originalPath = row.columnText(OriginalPathColumn);
    plugin.currentPath = row.columnText(CurrentPathColumn);
    plugin.isEnabled = !row.isNull(IsEnabledColumn) && row.columnInt64(IsEnabledColumn) == 1;
    plugin.version = absentWhenEmpty(row, VersionColumn);
    plugin.bundleIdentifier = absentWhenEmpty(row, BundleIdentifierColumn);
    if (!row.isNull(LastUsedColumn)) {
        // Another program may have stored anything here, infinity included; whole
        // milliseconds of such a value would overflow. Far-off dates are clamped to
        // some three million years either side, infinities read as no date.
        constexpr double kLimit = 1e14;
        const double seconds = row.columnDouble(LastUsedColumn);
        if (std::isfinite(seconds))
            plugin.lastUsed = QDateTime::fromMSecsSinceEpoch(
                static_cast<qint64>(std::round(std::clamp(seconds, -kLimit, kLimit) * 1000.0)), Qt::UTC);
    }
    return plugin;
}

} // namespace CatalogueRow
