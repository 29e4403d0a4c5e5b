#include "catalogue/ScanWritePlan.h"

#include "catalogue/CatalogueRow.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/Sql/Statement.h"

#include <QMultiHash>

#include <sqlite3.h>

namespace {

using CatalogueRow::columnBit;
using CatalogueRow::idOfRow;
using CatalogueRow::storedText;
using CatalogueRow::textEquals;

/// The columns (bits of CatalogueSchema::Column, the id aside) whose stored value differs from
/// what bindColumns would write of the record; 0 when the row holds the record exactly.
quint32 changedColumns(const Sql::Statement& row, const AudioPlugin& plugin)
{
    using namespace CatalogueSchema;
    const QString format = PluginFormats::rawValue(plugin.format);
    quint32 changed = 0;
    for (int column : {NameColumn, ManufacturerColumn, FormatColumn, OriginalPathColumn, CurrentPathColumn,
                       VersionColumn, BundleIdentifierColumn}) {
        if (!textEquals(row, column, storedText(plugin, column, format)))
            changed |= columnBit(column);
    }
    if (row.columnType(IsEnabledColumn) != SQLITE_INTEGER ||
        row.columnInt64(IsEnabledColumn) != (plugin.isEnabled ? 1 : 0))
        changed |= columnBit(IsEnabledColumn);
    const bool sameLastUsed =
        plugin.lastUsed && plugin.lastUsed->isValid()
            ? row.columnType(LastUsedColumn) == SQLITE_FLOAT &&
                  row.columnDouble(LastUsedColumn) == double(plugin.lastUsed->toMSecsSinceEpoch()) / 1000.0
            : row.columnType(LastUsedColumn) == SQLITE_NULL;
    if (!sameLastUsed)
        changed |= columnBit(LastUsedColumn);
    return changed;
}

/// A scan record's row of the catalogue, if any, and which of its values differ.
struct RowPair {
    qint64 rowid = 0;    // 0: none
    quint32 changed = 0; // bits of CatalogueSchema::Column
};

/// Finds the record a catalogue row stands for: the same format and current path, not paired
/// yet. A rescan mostly lists the rows in the order they were written, so each row is first
/// tried against the record after the last one found, and only otherwise looked up by path.
class RecordOfRow {
public:
    RecordOfRow(const QList<AudioPlugin>& plugins, const std::vector<RowPair>& pairs)
        : m_plugins(plugins), m_pairs(pairs)
    {
    }

    /// The record's index, or -1. `Row` is a StoredRow or a WrittenRow.
    template <typename Row>
    qsizetype find(const Row& row)
    {
        const qsizetype found = m_next < m_plugins.size() && isRecordOf(row, m_next) ? m_next : lookUp(row);
        if (found >= 0)
            m_next = found + 1;
        return found;
    }

private:
    template <typename Row>
    bool isRecordOf(const Row& row, qsizetype i) const
    {
        return m_pairs[size_t(i)].rowid == 0 && row.isOf(m_plugins[i]);
    }

    template <typename Row>
    qsizetype lookUp(const Row& row)
    {
        if (m_byPath.isEmpty()) {
            m_byPath.reserve(m_plugins.size());
            for (qsizetype i = m_plugins.size() - 1; i >= 0; --i)
                m_byPath.insert(m_plugins[i].currentPath, i);
        }
        const QString key = row.currentPath();
        for (auto it = m_byPath.constFind(key); it != m_byPath.cend() && it.key() == key; ++it) {
            if (isRecordOf(row, *it))
                return *it;
        }
        return -1;
    }

    const QList<AudioPlugin>& m_plugins;
    const std::vector<RowPair>& m_pairs;
    QMultiHash<QStringView, qsizetype> m_byPath; // filled on the first row out of order
    qsizetype m_next = 0;
};

/// A row as read from the table: the bundle it stands for is its format and current path.
struct StoredRow {
    const Sql::Statement& row;
    bool isOf(const AudioPlugin& plugin) const
    {
        return textEquals(row, CatalogueSchema::CurrentPathColumn, plugin.currentPath) &&
               textEquals(row, CatalogueSchema::FormatColumn, PluginFormats::rawValue(plugin.format));
    }
    QString currentPath() const { return QString::fromUtf8(row.columnUtf8(CatalogueSchema::CurrentPathColumn)); }
};

/// A row as this connection last wrote it: the record it was written from.
struct WrittenRow {
    const AudioPlugin& record;
    bool isOf(const AudioPlugin& plugin) const
    {
        return plugin.format == record.format && plugin.currentPath == record.currentPath;
    }
    QString currentPath() const { return record.currentPath; }
};

/// changedColumns for a row written from `stored`: what its columns hold against the record.
quint32 changedColumns(const AudioPlugin& stored, const AudioPlugin& plugin)
{
    using namespace CatalogueSchema;
    const QString storedFormat = PluginFormats::rawValue(stored.format);
    const QString format = PluginFormats::rawValue(plugin.format);
    quint32 changed = 0;
    for (int column : {NameColumn, ManufacturerColumn, FormatColumn, OriginalPathColumn, CurrentPathColumn,
                       VersionColumn, BundleIdentifierColumn}) {
        if (storedText(stored, column, storedFormat) != storedText(plugin, column, format))
            changed |= columnBit(column);
    }
    if (stored.isEnabled != plugin.isEnabled)
        changed |= columnBit(IsEnabledColumn);
    const bool storedDate = stored.lastUsed && stored.lastUsed->isValid();
    const bool date = plugin.lastUsed && plugin.lastUsed->isValid();
    if (storedDate != date || (date && stored.lastUsed->toMSecsSinceEpoch() != plugin.lastUsed->toMSecsSinceEpoch()))
        changed |= columnBit(LastUsedColumn);
    return changed;
}

using RowidOf = ScanWritePlan::RowidOf;
using RowUpdate = ScanWritePlan::RowUpdate;

/// Gives the records that need one a rowid between their kept neighbours, and lists the rows
/// to update and delete. False when there is no room between two kept rows.
bool placeRows(const std::vector<RowPair>& pairs, std::vector<qint64>& deletes, std::vector<RowUpdate>& updates,
               std::vector<RowidOf>& inserts)
{
    bool fits = true;
    // Rowids must follow the records' order. Paired rows already in that order stay where
    // they are; every other record goes evenly between its kept neighbours.
    std::vector<qsizetype> waiting;
    qint64 lastKept = 0;
    const auto place = [&](qint64 below) {
        const qint64 step = (below - lastKept) / qint64(waiting.size() + 1);
        if (step < 1) {
            fits = false;
            return;
        }
        for (size_t k = 0; k < waiting.size(); ++k) {
            const qsizetype i = waiting[k];
            if (pairs[size_t(i)].rowid != 0)
                deletes.push_back(pairs[size_t(i)].rowid);
            inserts.emplace_back(i, lastKept + step * qint64(k + 1));
        }
        waiting.clear();
    };
    for (qsizetype i = 0; i < qsizetype(pairs.size()) && fits; ++i) {
        const RowPair& pair = pairs[size_t(i)];
        if (pair.rowid == 0 || pair.rowid <= lastKept) {
            waiting.push_back(i);
            continue;
        }
        place(pair.rowid);
        lastKept = pair.rowid;
        if (pair.changed != 0)
            updates.push_back({i, pair.rowid, pair.changed});
    }
    if (fits && !waiting.empty())
        place(lastKept + CatalogueSchema::kRowidStep * qint64(waiting.size() + 1));
    return fits;
}

} // namespace

ScanWritePlan ScanWritePlan::make(sqlite3* db, QList<AudioPlugin>& plugins, const WrittenRows* written)
{
    using namespace CatalogueSchema;
    ScanWritePlan plan;
    plugins.detach(); // the ids are written below; the texts are looked up meanwhile
    std::vector<RowPair> pairs(size_t(plugins.size()));
    RecordOfRow records(plugins, pairs);
    bool readWhole = true;
    if (written) {
        // The rows this connection wrote, compared as the table's would be: its rows need not be read.
        for (qsizetype k = 0; k < written->records.size(); ++k) {
            const AudioPlugin& stored = written->records[k];
            const qint64 rowid = written->rowids[size_t(k)];
            const qsizetype found = !stored.id.isNull() ? records.find(WrittenRow{stored}) : -1;
            if (found < 0) {
                plan.deletes.push_back(rowid);
                continue;
            }
            pairs[size_t(found)] = {rowid, changedColumns(stored, plugins[found])};
            plugins[found].id = stored.id;
        }
    } else {
        Sql::Statement row(db, kSelectInRowidOrder);
        while (row.next()) {
            const qint64 rowid = row.columnInt64(ColumnCount);
            const QUuid id = idOfRow(row);
            const qsizetype found = rowid > 0 && !id.isNull() ? records.find(StoredRow{row}) : -1;
            if (found < 0) {
                plan.deletes.push_back(rowid);
                continue;
            }
            pairs[size_t(found)] = {rowid, changedColumns(row, plugins[found])};
            plugins[found].id = id;
        }
        // A table that could not be read to its end may hold rows in the way: it is written whole.
        readWhole = row.isValid() && row.lastResult() == SQLITE_DONE;
    }
    plan.fits = readWhole && placeRows(pairs, plan.deletes, plan.updates, plan.inserts);
    if (plan.fits) {
        plan.rowids.reserve(pairs.size());
        for (const RowPair& pair : pairs)
            plan.rowids.push_back(pair.rowid);
        for (const auto& [i, rowid] : plan.inserts)
            plan.rowids[size_t(i)] = rowid;
    }
    return plan;
}
