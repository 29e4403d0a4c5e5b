#pragma once

#include "catalogue/CatalogueSortKey.h"
#include "catalogue/Sql/StatementText.h"

#include <cstddef>
#include <iterator>
#include <string_view>

/// Names and fixed SQL of the catalogue file plugins.db. Every identifier that reaches
/// a statement comes from here; user input only ever travels as a bound value. The
/// menu-bar helper includes this header (rackhand_catalogue_schema) for its read-only count.
namespace CatalogueSchema {

inline constexpr char kFileName[] = "plugins.db";

// Connection settings. Page caches in KiB (negative): a full rewrite's, and every other
// statement's (SQLite's default). The rewrite's holds every page it writes (some 55 MB at 100,000
// rows), so none is spilled to the log early and read back by the index builds; it is only taken
// as the pages are.
inline constexpr char kRewriteCacheSize[] = "PRAGMA cache_size=-131072";
inline constexpr char kReadCacheSize[] = "PRAGMA cache_size=-2000";
// While the indexes are built: with temporary files allowed, SQLite's sorter keeps its records in
// one growing buffer instead of one allocation each (it spills to a file only past the cache size).
inline constexpr char kIndexBuildTempStore[] = "PRAGMA temp_store=FILE";
inline constexpr char kTempStore[] = "PRAGMA temp_store=MEMORY";
inline constexpr char kTable[] = "plugins";

/// Column positions in the table, in kColumnDefinitions and in every SELECT list below.
enum Column : int {
    IdColumn,
    NameColumn,
    ManufacturerColumn,
    FormatColumn,
    OriginalPathColumn,
    CurrentPathColumn,
    IsEnabledColumn,
    VersionColumn,
    BundleIdentifierColumn,
    LastUsedColumn,
    ColumnCount
};

struct ColumnDefinition {
    const char* name;
    const char* type;
};
/// Every column, in table order: the one list the statements below are built from. A table with
/// any other list of names is of another layout.
inline constexpr ColumnDefinition kColumnDefinitions[] = {{"id", "TEXT PRIMARY KEY"},
                                                          {"name", "TEXT NOT NULL COLLATE NOCASE"},
                                                          {"manufacturer", "TEXT NOT NULL COLLATE NOCASE"},
                                                          {"format", "TEXT NOT NULL"},
                                                          {"originalPath", "TEXT NOT NULL"},
                                                          {"currentPath", "TEXT NOT NULL"},
                                                          {"isEnabled", "INTEGER NOT NULL DEFAULT 1"},
                                                          {"version", "TEXT"},
                                                          {"bundleIdentifier", "TEXT"},
                                                          {"lastUsed", "REAL"}};
static_assert(std::size(kColumnDefinitions) == ColumnCount);
constexpr const char* columnName(int column)
{
    return kColumnDefinitions[column].name;
}

inline constexpr char kTableInfo[] = "PRAGMA table_info(plugins)";
inline constexpr char kDropTable[] = "DROP TABLE plugins";

// --- Indexes: one per sorted column, and those the filters and counts seek ---
struct IndexDefinition {
    const char* name;
    const char* on; // what it orders
};
enum Index : int {
    NameIndex,
    ManufacturerIndex,
    FormatIndex,
    IsEnabledIndex,
    LastUsedIndex,
    FormatNocaseIndex,
    VersionNocaseIndex
};
/// In creation order. Pages of text columns are sorted COLLATE NOCASE, which a binary index cannot
/// serve: the last two order such columns in that collation (name and manufacturer have it from
/// their column), so a page walks an index instead of sorting every row. isEnabled and lastUsed
/// hold numbers, whose binary and NOCASE orders are the same: their pages walk the binary index
/// (see kSortOrders).
inline constexpr IndexDefinition kIndexes[] = {{"idx_plugins_name", "name"},
                                               {"idx_plugins_manufacturer", "manufacturer"},
                                               {"idx_plugins_format", "format"},
                                               {"idx_plugins_isEnabled", "isEnabled"},
                                               {"idx_plugins_lastUsed", "lastUsed"},
                                               {"idx_plugins_format_nocase", "format COLLATE NOCASE"},
                                               {"idx_plugins_version_nocase", "version COLLATE NOCASE"}};

namespace Write {
// Statement writers for Sql::statementText: each passes its text to `out` piece by piece.
template <typename Out>
constexpr void columnList(Out& out)
{
    for (int column = 0; column < ColumnCount; ++column) {
        out(column == 0 ? "" : ", ");
        out(columnName(column));
    }
}
template <typename Out>
constexpr void parameters(Out& out, int count)
{
    for (int i = 0; i < count; ++i)
        out(i == 0 ? "?" : ", ?");
}
/// One statement per index, one per line: each index created, or dropped.
template <bool Create>
struct Indexes {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        for (const IndexDefinition& index : kIndexes) {
            out(Create ? "CREATE INDEX IF NOT EXISTS " : "DROP INDEX IF EXISTS ");
            out(index.name);
            if (Create) {
                out(" ON plugins(");
                out(index.on);
                out(")");
            }
            out(";\n");
        }
    }
};
/// The table, one column per line, then its indexes.
struct CreateScript {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out("CREATE TABLE IF NOT EXISTS plugins (\n");
        for (int column = 0; column < ColumnCount; ++column) {
            out("    ");
            out(columnName(column));
            out(" ");
            out(kColumnDefinitions[column].type);
            out(column + 1 < ColumnCount ? ",\n" : "\n");
        }
        out(");\n");
        Indexes<true>{}(out);
    }
};
struct SelectColumns {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out("SELECT ");
        columnList(out);
    }
};
/// The columns, then the rowid (at ColumnCount), of the table's rows...
template <const char* Rest>
struct SelectColumnsAndRowid {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        SelectColumns{}(out);
        out(", rowid FROM plugins ");
        out(Rest);
    }
};
template <bool AtRowid>
struct Insert {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out(AtRowid ? "INSERT INTO plugins (rowid, " : "INSERT INTO plugins (");
        columnList(out);
        out(")\nVALUES (");
        parameters(out, ColumnCount + (AtRowid ? 1 : 0));
        out(")");
    }
};
struct SelectByIds {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        SelectColumns{}(out);
        out(" FROM plugins WHERE id IN (");
    }
};
inline constexpr char kInRowidOrder[] = "ORDER BY rowid";
inline constexpr char kRowidIn[] = "WHERE rowid IN (";
} // namespace Write

inline constexpr auto kCreateIndexesText = Sql::statementText<Write::Indexes<true>>();
inline constexpr auto kDropIndexesText = Sql::statementText<Write::Indexes<false>>();
inline constexpr auto kCreateScriptText = Sql::statementText<Write::CreateScript>();
inline constexpr auto kSelectColumnsText = Sql::statementText<Write::SelectColumns>();
inline constexpr auto kInsertText = Sql::statementText<Write::Insert<false>>();
inline constexpr auto kInsertAtText = Sql::statementText<Write::Insert<true>>();
inline constexpr auto kSelectInRowidOrderText =
    Sql::statementText<Write::SelectColumnsAndRowid<Write::kInRowidOrder>>();
inline constexpr auto kSelectByRowidsPrefixText = Sql::statementText<Write::SelectColumnsAndRowid<Write::kRowidIn>>();
inline constexpr auto kSelectByIdsPrefixText = Sql::statementText<Write::SelectByIds>();

/// The table and its indexes, one statement per line, run as one script. A table of
/// another layout is dropped first (the catalogue is rebuilt by every scan).
inline constexpr const char* kCreateScript = kCreateScriptText.data();

/// Indexes that files of earlier versions hold and nothing reads any more (a binary version
/// index, NOCASE copies of the numeric columns' orders): dropped when such a file is opened,
/// since every write would keep them up to date for nothing.
inline constexpr char kDropRetiredIndexes[] = "DROP INDEX IF EXISTS idx_plugins_version;\n"
                                              "DROP INDEX IF EXISTS idx_plugins_isEnabled_nocase;\n"
                                              "DROP INDEX IF EXISTS idx_plugins_lastUsed_nocase;\n";

/// A full rewrite drops the indexes and builds them again after the inserts (inside
/// the same transaction): one sorted build per index is much cheaper than updating them
/// row by row, and the schema text ends up identical.
inline constexpr const char* kCreateIndexes = kCreateIndexesText.data();
inline constexpr const char* kDropIndexes = kDropIndexesText.data();

/// Every column, in table order.
inline constexpr const char* kSelectColumns = kSelectColumnsText.data();
inline constexpr char kFromTable[] = "FROM plugins";
inline constexpr const char* kInsert = kInsertText.data();
/// kInsert at a given rowid (the first parameter). A full rewrite spaces the rowids kRowidStep
/// apart in the scan's order, so that a later scan's write can put a new row between two kept
/// ones: ties of every sort fall in rowid order, which must stay the scan's.
inline constexpr const char* kInsertAt = kInsertAtText.data();
inline constexpr long long kRowidStep = 1024;
inline constexpr char kDeleteRow[] = "DELETE FROM plugins WHERE rowid = ?";
/// The columns of kSelectColumns and the rowid (at ColumnCount), every row in rowid order.
inline constexpr const char* kSelectInRowidOrder = kSelectInRowidOrderText.data();
inline constexpr char kDeleteAll[] = "DELETE FROM plugins";
inline constexpr char kUpdateLocation[] = "UPDATE plugins SET currentPath = ?, isEnabled = ? WHERE id = ?";
inline constexpr char kDeleteOne[] = "DELETE FROM plugins WHERE id = ?";
inline constexpr char kCountPrefix[] = "SELECT COUNT(*) FROM plugins ";
inline constexpr char kIdsPrefix[] = "SELECT id FROM plugins ";
/// The helper counts with exactly this statement over a read-only connection.
inline constexpr char kCountEnabled[] = "SELECT COUNT(*) FROM plugins WHERE isEnabled = 1";
inline constexpr char kCountDisabled[] = "SELECT COUNT(*) FROM plugins WHERE isEnabled = 0";
/// The whole catalogue's counts in one statement: rows (0, format, count) and (1, isEnabled,
/// count), each part read from its column's index alone. Grouping by both columns at once
/// would read every row of the table.
inline constexpr char kCountByFormatAndStatus[] =
    "SELECT 0, format, COUNT(*) FROM plugins GROUP BY format "
    "UNION ALL SELECT 1, isEnabled, COUNT(*) FROM plugins GROUP BY isEnabled";
inline constexpr char kSelectKeys[] = "SELECT name, format FROM plugins";
inline constexpr char kSelectManufacturers[] =
    "SELECT DISTINCT manufacturer FROM plugins ORDER BY manufacturer COLLATE NOCASE";
/// The columns of kSelectColumns of the rows whose ids follow.
inline constexpr const char* kSelectByIdsPrefix = kSelectByIdsPrefixText.data();
/// The columns of kSelectColumns, then the rowid (at ColumnCount).
inline constexpr const char* kSelectByRowidsPrefix = kSelectByRowidsPrefixText.data();
inline constexpr char kCountAll[] = "SELECT COUNT(*) FROM plugins";

// Filter conditions; their placeholders are always bound, never spliced.
inline constexpr char kSearchCondition[] = "(name LIKE ? OR manufacturer LIKE ?)";
inline constexpr char kFormatInPrefix[] = "format IN (";
/// The same test kept off idx_plugins_format ("+" hides the column from the planner). Without
/// statistics SQLite takes any equality index as selective, but a format matches about a quarter
/// of the rows: where a search text makes every row be read anyway, a plain scan of the table
/// is several times cheaper than seeking each indexed row.
inline constexpr char kFormatInRowPrefix[] = "+format IN (";
inline constexpr char kManufacturerInPrefix[] = "manufacturer IN (";
/// Kept off idx_plugins_manufacturer the same way, when the page is better read along the sort's index.
inline constexpr char kManufacturerInRowPrefix[] = "+manufacturer IN (";
inline constexpr char kKeyInPrefix[] = "(name || '|' || format) IN (";

/// How a page is sorted by one of the sortable columns: the index that orders it, and the ORDER BY
/// term as that index orders it (texts without ASCII case, numbers as they are: the same order as
/// NOCASE gives them).
struct SortOrder {
    int column;
    int index;
    const char* term;
};
/// One per CatalogueSortKey, in its order.
inline constexpr SortOrder kSortOrders[] = {{NameColumn, NameIndex, "name COLLATE NOCASE"},
                                            {ManufacturerColumn, ManufacturerIndex, "manufacturer COLLATE NOCASE"},
                                            {FormatColumn, FormatNocaseIndex, "format COLLATE NOCASE"},
                                            {IsEnabledColumn, IsEnabledIndex, "isEnabled"},
                                            {VersionColumn, VersionNocaseIndex, "version COLLATE NOCASE"},
                                            {LastUsedColumn, LastUsedIndex, "lastUsed"}};
inline constexpr int kSortOrderCount = int(std::size(kSortOrders));
static_assert(kSortOrderCount == kCatalogueSortKeyCount);
/// The position of the key's order in kSortOrders; a key out of range sorts by name.
constexpr int sortPosition(CatalogueSortKey key)
{
    const int position = int(key);
    return position >= 0 && position < kSortOrderCount ? position : 0;
}
constexpr const char* sortColumnOf(int position)
{
    return columnName(kSortOrders[position].column);
}
constexpr const char* sortIndexOf(int position)
{
    return kIndexes[kSortOrders[position].index].name;
}
constexpr const char* sortTermOf(int position)
{
    return kSortOrders[position].term;
}
/// What the in-memory search reads of every row.
inline constexpr char kSelectSearched[] = "SELECT rowid, name, manufacturer, format FROM plugins ORDER BY rowid";
/// The same of one row (at the parameter).
inline constexpr char kSelectSearchedRow[] = "SELECT rowid, name, manufacturer, format FROM plugins WHERE rowid = ?";

// The change log: the rowids whose searched or sorted values changed, written by triggers for
// every writer (this program, an older version of it, a user's sqlite3), so that the in-memory
// search reads only those again. `columns` has bit i set when the column of kSortOrders[i] changed; a
// NULL row stands for every row (a whole rewrite, which drops the triggers instead of paying one
// per row). Only the last kChangeLogRows entries are kept: a reader further behind reads all.
inline constexpr long long kChangeLogRows = 4096;
inline constexpr int kAllColumnsChanged = (1 << kSortOrderCount) - 1;

enum ChangeTrigger : int { InsertTrigger, DeleteTrigger, UpdateTrigger, ChangeTriggerCount };
inline constexpr const char* kChangeTriggerNames[] = {"plugins_changed_insert", "plugins_changed_delete",
                                                      "plugins_changed_update"};
static_assert(std::size(kChangeTriggerNames) == ChangeTriggerCount);

namespace Write {
template <typename Out>
constexpr void number(Out& out, long long value)
{
    char digits[20]{};
    std::size_t at = std::size(digits);
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    out(std::string_view(digits + at, std::size(digits) - at));
}
/// The log's `columns` of an update: one bit per sortable column whose value changed, in any way.
template <typename Out>
constexpr void changedColumns(Out& out)
{
    for (int position = 0; position < kSortOrderCount; ++position) {
        if (position > 0) {
            out(" + ");
            number(out, 1LL << position);
            out(" * ");
        }
        out("(OLD.");
        out(sortColumnOf(position));
        out(" IS NOT NEW.");
        out(sortColumnOf(position));
        out(" COLLATE BINARY)");
    }
}
/// Logs one row (`row`) with every column changed.
template <typename Out>
constexpr void logWholeRow(Out& out, const char* row)
{
    out("INSERT INTO plugins_changes (row, columns) VALUES (");
    out(row);
    out(", ");
    number(out, kAllColumnsChanged);
    out(");\n");
}
/// What follows a trigger's name, as sqlite_master keeps it after "CREATE TRIGGER <name>".
template <typename Out>
constexpr void changeTriggerBody(Out& out, ChangeTrigger trigger)
{
    if (trigger == InsertTrigger) {
        out(" AFTER INSERT ON plugins BEGIN\n    ");
        logWholeRow(out, "NEW.rowid");
    } else if (trigger == DeleteTrigger) {
        out(" AFTER DELETE ON plugins BEGIN\n    ");
        logWholeRow(out, "OLD.rowid");
    } else {
        out(" AFTER UPDATE ON plugins WHEN OLD.rowid <> NEW.rowid OR ");
        changedColumns(out);
        out(" <> 0 BEGIN\n"
            "    INSERT INTO plugins_changes (row, columns) VALUES (OLD.rowid, CASE WHEN OLD.rowid <> NEW.rowid THEN ");
        number(out, kAllColumnsChanged);
        out(" ELSE ");
        changedColumns(out);
        out(" END);\n"
            "    INSERT INTO plugins_changes (row, columns) SELECT NEW.rowid, ");
        number(out, kAllColumnsChanged);
        out(" WHERE NEW.rowid <> OLD.rowid;\n");
    }
    out("    DELETE FROM plugins_changes WHERE seq <= last_insert_rowid() - ");
    number(out, kChangeLogRows);
    out(";\nEND");
}
template <ChangeTrigger Trigger>
struct StoredChangeTrigger {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out("CREATE TRIGGER ");
        out(kChangeTriggerNames[Trigger]);
        changeTriggerBody(out, Trigger);
    }
};
/// The log, then each trigger unless it is there.
struct CreateChangeLog {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out("CREATE TABLE IF NOT EXISTS plugins_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, row INTEGER, "
            "columns INTEGER NOT NULL);\n");
        for (int trigger = 0; trigger < ChangeTriggerCount; ++trigger) {
            out("CREATE TRIGGER IF NOT EXISTS ");
            out(kChangeTriggerNames[trigger]);
            changeTriggerBody(out, ChangeTrigger(trigger));
            out(";\n");
        }
    }
};
struct DropChangeTriggers {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        for (const char* name : kChangeTriggerNames) {
            out("DROP TRIGGER IF EXISTS ");
            out(name);
            out(";\n");
        }
    }
};
struct EveryRowChanged {
    template <typename Out>
    constexpr void operator()(Out& out) const
    {
        out("DELETE FROM plugins_changes;\n");
        logWholeRow(out, "NULL");
    }
};
} // namespace Write

inline constexpr auto kInsertTriggerText = Sql::statementText<Write::StoredChangeTrigger<InsertTrigger>>();
inline constexpr auto kDeleteTriggerText = Sql::statementText<Write::StoredChangeTrigger<DeleteTrigger>>();
inline constexpr auto kUpdateTriggerText = Sql::statementText<Write::StoredChangeTrigger<UpdateTrigger>>();
inline constexpr auto kCreateChangeLogText = Sql::statementText<Write::CreateChangeLog>();
inline constexpr auto kDropChangeTriggersText = Sql::statementText<Write::DropChangeTriggers>();
inline constexpr auto kEveryRowChangedText = Sql::statementText<Write::EveryRowChanged>();

inline constexpr char kChangeLog[] = "plugins_changes";
/// The type of the object named like the log, and its columns joined by ",".
inline constexpr char kChangeLogObject[] =
    "SELECT type, (SELECT group_concat(name, ',') FROM pragma_table_info('plugins_changes')) FROM sqlite_master "
    "WHERE name = 'plugins_changes' COLLATE NOCASE";
inline constexpr char kChangeLogColumns[] = "seq,row,columns";
/// The log and its triggers, created on every opening (files of earlier versions get them then).
inline constexpr const char* kCreateChangeLog = kCreateChangeLogText.data();
/// The triggers as sqlite_master holds them: a reader trusts the log only while all three are there,
/// each with exactly this text (files written by earlier versions hold it too).
inline constexpr const char* kChangeTriggers[][2] = {{kChangeTriggerNames[InsertTrigger], kInsertTriggerText.data()},
                                                     {kChangeTriggerNames[DeleteTrigger], kDeleteTriggerText.data()},
                                                     {kChangeTriggerNames[UpdateTrigger], kUpdateTriggerText.data()}};
inline constexpr char kSelectChangeTriggers[] =
    "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'plugins'";
/// A whole rewrite goes without the triggers (inside its transaction) and leaves one entry for every row.
inline constexpr const char* kDropChangeTriggers = kDropChangeTriggersText.data();
inline constexpr const char* kEveryRowChanged = kEveryRowChangedText.data();
/// The entries after a sequence number, oldest first.
inline constexpr char kSelectChangesAfter[] =
    "SELECT seq, row, columns FROM plugins_changes WHERE seq > ? ORDER BY seq";
inline constexpr char kSelectLastChange[] = "SELECT max(seq) FROM plugins_changes";

} // namespace CatalogueSchema
