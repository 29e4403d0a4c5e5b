#pragma once

#include "catalogue/PluginModels.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class CatalogueFile;
struct ScanWritePlan;
struct WrittenRows;

namespace Sql {
class Statement;
}

/// Every write of the catalogue's rows: a whole rewrite, a scan's write of only what changed,
/// and the rows of moves and deletes. Remembers what its last scan's write left in the table,
/// so that the next scan's write need not read the rows again.
class CatalogueWriter final {
public:
    explicit CatalogueWriter(CatalogueFile& file);
    ~CatalogueWriter();
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    /// Forgets the rows of the last scan's write (the connection is about to change).
    void forgetWrittenRows();
    /// Every row replaced by the records; `remember` keeps what was written for the next scan's write.
    QString rewrite(const QList<AudioPlugin>& plugins, bool remember);
    /// See PluginDatabase::writeScan.
    QString writeScan(QList<AudioPlugin>& plugins);
    void updatePlugin(const AudioPlugin& plugin);
    void deletePlugin(const QUuid& id);
    QString updatePlugins(const QList<AudioPlugin>& plugins);
    QString deletePlugins(const QList<QUuid>& ids);

private:
    /// Inserts the records at rowids kRowidStep apart; the records whose insert failed go to
    /// `missing`. A reason when the transaction itself was rolled back.
    QString insertAll(const QList<AudioPlugin>& plugins, std::vector<qsizetype>& missing);
    /// Keeps what a rewrite wrote (the records but `missing`) for the next scan's write.
    void rememberRewrite(const QList<AudioPlugin>& plugins, const std::vector<qsizetype>& missing);
    QString applyScanWrite(const ScanWritePlan& plan, const QList<AudioPlugin>& plugins);
    /// Runs one prepared statement `count` times in one transaction, `bind` filling row i.
    QString writeBatch(const char* sql, qsizetype count, const std::function<void(Sql::Statement&, qsizetype)>& bind);

    CatalogueFile& m_file;
    // The rows a scan's write of this connection left, while no one has written since.
    std::unique_ptr<WrittenRows> m_written;
};
