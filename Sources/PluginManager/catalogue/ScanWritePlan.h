#pragma once

#include "catalogue/PluginModels.h"

#include <QList>

#include <utility>
#include <vector>

struct sqlite3;

/// The rows of the table as a connection's last scan's write left them: its records (the stored
/// values, ids included) in rowid order, their rowids, and Sql::writeVersion() after the commit.
/// While Sql::writeVersion() is the same, neither that connection nor another wrote since.
struct WrittenRows {
    QList<AudioPlugin> records;
    std::vector<qint64> rowids;
    std::pair<qint64, qint64> version;
};

/// What a scan's write does to the rows, planned before anything is written.
struct ScanWritePlan {
    using RowidOf = std::pair<qsizetype, qint64>; // record, rowid
    /// A kept row that takes some of its record's values.
    struct RowUpdate {
        qsizetype record = 0;
        qint64 rowid = 0;
        quint32 columns = 0; // bits of CatalogueSchema::Column
    };

    std::vector<qint64> rowids;     // every record's rowid once written
    bool fits = true;               // false: no room between kept rowids, write whole
    std::vector<qint64> deletes;    // rowids of rows not found again, or moved
    std::vector<RowUpdate> updates; // rowid kept: the same bundle, other values
    std::vector<RowidOf> inserts;   // new rowid: new bundles, or moved rows
    qsizetype writes() const
    {
        return qsizetype(deletes.size()) + qsizetype(updates.size()) + qsizetype(inserts.size());
    }

    /// Pairs the catalogue's rows with a scan's records and plans the writes; gives the paired
    /// records their rows' ids. Runs inside the write's transaction. The rows are read from the
    /// table, or taken from `written` when the connection's last write left them there.
    static ScanWritePlan make(sqlite3* db, QList<AudioPlugin>& plugins, const WrittenRows* written);
};
