#pragma once

#include "catalogue/CatalogueSchema.h"
#include "catalogue/PluginModels.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace Sql {
class Statement;
}

/// How a record is kept in a row of the catalogue: the values bound for its columns, and the
/// record read back from a row whose columns are CatalogueSchema::Column.
namespace CatalogueRow {

constexpr quint32 columnBit(int column)
{
    return quint32(1) << column;
}
/// Every column, the id included.
inline constexpr quint32 kAllColumns = columnBit(CatalogueSchema::ColumnCount) - 1;

/// The text a record stores in a text column ("" for an absent version or bundle identifier);
/// `format` is the record's format as stored.
QStringView storedText(const AudioPlugin& plugin, int column, const QString& format);
/// Binds the record's values of `columns` (bits of CatalogueSchema::Column), in table order, at
/// parameters `first`...; returns the next parameter. The texts go to `buffer` as UTF-8 and are
/// bound in place, so the buffer must stay untouched until the statement has been stepped.
int bindColumns(Sql::Statement& statement, QByteArray& buffer, const AudioPlugin& plugin, quint32 columns, int first);
/// Whether a stored text is the value, compared as UTF-8 against UTF-16.
bool textEquals(const Sql::Statement& row, int column, QStringView value);
/// The id of a row: text as uuidString writes it, parsed from its bytes (no UTF-16 copy).
QUuid idOfRow(const Sql::Statement& row);
/// The record of a row; none when a required value is missing or unreadable.
std::optional<AudioPlugin> pluginFromRow(const Sql::Statement& row);

} // namespace CatalogueRow
