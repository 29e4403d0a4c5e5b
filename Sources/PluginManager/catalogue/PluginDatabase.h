#pragma once

#include "Platform/InstalledInstance.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueQueries.h"
#include "catalogue/CatalogueWriter.h"
#include "catalogue/PluginModels.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CatalogueSearch;

/// The catalogue of found plug-ins in plugins.db (one row per AudioPlugin). A cache of
/// the plug-in folders: every scan rewrites it (writeScan: only what changed). Failures are printed and give
/// empty or zero results, writes return their reason; nothing throws to callers.
/// A file that cannot serve as the catalogue (damaged, not a regular file, a view named
/// "plugins") is set aside at opening and a new one created; see takeSetAsideNotice().
class PluginDatabase final {
public:
    /// What opening does with a file that cannot serve as the catalogue.
    using Unreadable = CatalogueFile::Unreadable;
    /// Opens (creating when missing) the database at `path`, creating its folder.
    explicit PluginDatabase(const QString& path, Unreadable unreadable = Unreadable::setAside);
    ~PluginDatabase();
    PluginDatabase(const PluginDatabase&) = delete;
    PluginDatabase& operator=(const PluginDatabase&) = delete;

    /// The process-wide catalogue: the one the program's start-up installed, else the one at
    /// D/plugins.db, opened on first use. Below the start-up the catalogue is handed down.
    static PluginDatabase& shared();
    /// The start-up installs the catalogue it built; clearShared() with that one uninstalls it.
    static void setShared(PluginDatabase* catalogue) { InstalledInstance<PluginDatabase>::install(catalogue); }
    static void clearShared(const PluginDatabase* catalogue)
    {
        InstalledInstance<PluginDatabase>::uninstall(catalogue);
    }
    /// Tests: drop the default instance so the next shared() opens the current D.
    static void resetShared();

    QString dbPath() const { return m_file.path(); }
    bool isOpen() const { return m_file.db() != nullptr; }
    /// Gives back the connection's cached pages that no statement holds; later reads fetch them again.
    void releaseMemory() const;
    /// The searched texts and the name order, read now on this connection, to be handed to
    /// another connection of the same file (adoptSearch); none when they could not be read.
    std::shared_ptr<CatalogueSearch> prepareSearch();
    /// Takes over what prepareSearch read on another connection of this file, so the first search
    /// does not read them; the change log tells what changed since.
    void adoptSearch(const std::shared_ptr<CatalogueSearch>& search);
    /// Why the file could not be opened (meaningful while !isOpen()).
    QString openFailure() const;
    const QString& path() const { return m_file.path(); }

    /// In one transaction; when the insert cannot be prepared the old rows are kept.
    /// Returns an empty string, or why the rows could not be written.
    [[nodiscard]] QString replaceAllPlugins(const QList<AudioPlugin>& plugins);
    /// Writes a scan's records, in one transaction, leaving the table as replaceAllPlugins
    /// would (the same rows in the same order) but for the ids: a row whose bundle (format
    /// and current path) the scan found again keeps its id, and the record takes it, so
    /// what a view holds of the old rows stays valid. Only what changed is written: rows the
    /// scan found alike are left alone, changed ones updated in place, the rest deleted or
    /// inserted. A scan that changed much is written whole instead.
    /// Returns an empty string, or why the rows could not be written (the old ones are kept).
    [[nodiscard]] QString writeScan(QList<AudioPlugin>& plugins);
    /// The first `limit` records in the order an unfiltered page sorted by name ascending
    /// shows them once they are written (COLLATE NOCASE, ties in record order): what a first
    /// scan can show before its write has finished.
    static QList<AudioPlugin> firstPageByName(const QList<AudioPlugin>& plugins, qsizetype limit);
    /// Writes currentPath and isEnabled of the row with the plug-in's id.
    void updatePlugin(const AudioPlugin& plugin);
    void deletePlugin(const QUuid& id);
    /// The rows of a batch of moves (currentPath and isEnabled by id) and of deletes, in
    /// one transaction with one prepared statement each. A failing statement writes
    /// nothing; an id that is no longer in the catalogue is reported too. Returns an empty
    /// string, or why a row was not written.
    [[nodiscard]] QString updatePlugins(const QList<AudioPlugin>& plugins);
    [[nodiscard]] QString deletePlugins(const QList<QUuid>& ids);

    QList<AudioPlugin> queryPlugins(const PluginQuery& query) const;
    qint64 totalCount(const QString& searchText, const QSet<PluginFormat>& formats, const QSet<QString>& manufacturers,
                      const QSet<QString>& pluginKeys) const;
    qint64 totalEnabledCount() const;
    qint64 totalDisabledCount() const;
    /// The whole catalogue's counts, read with one statement.
    using Counts = CatalogueQueries::Counts;
    Counts counts() const;
    /// The change log's newest sequence number, which grows with every write of the rows (a
    /// whole rewrite too): equal numbers of one file mean equal rows. -1 when the log cannot
    /// be trusted (a trigger missing) or not read.
    qint64 lastChange() const;
    QSet<QUuid> getAllFilteredPluginIds(const QString& searchText, const QSet<PluginFormat>& formats,
                                        const QSet<QString>& manufacturers) const;
    QSet<QString> getAllPluginKeys() const;
    QStringList getDistinctManufacturers() const;
    /// No order is promised; callers sort. Any number of ids works: large sets are
    /// looked up in chunks that fit SQLite's host-parameter limit.
    QList<AudioPlugin> getPluginsByIds(const QSet<QUuid>& ids) const;

    /// When the file cannot be written, the scan's rows are kept in memory instead, so
    /// every read shows them until reattachFile() (after a scan could write the file).
    /// Returns an empty string, or why even that failed.
    QString holdInMemory(const QList<AudioPlugin>& plugins);
    bool isInMemory() const { return m_file.isInMemory(); }
    void reattachFile();
    /// Keeps this connection reading the catalogue as it is now, whatever another connection
    /// commits, until releaseSnapshot() or this connection's next write: a scan's write then
    /// reaches the window whole when it is published, and no search reads it again before.
    void holdSnapshot();
    void releaseSnapshot();
    /// True for a write's reason that says the file is damaged or not a database at all.
    static bool isDamageReason(const QString& reason);
    /// Damage that the opening did not see (a write found it): the file is set aside as an
    /// unreadable one is, and the rows go into a new one. Returns an empty string, or why not.
    QString replaceDamagedFile(const QList<AudioPlugin>& plugins, const QString& damage);
    /// What was set aside when the catalogue was opened, for the user; empty when nothing
    /// was. Given once.
    QString takeSetAsideNotice();

    /// Debugging and tests: called with the text of every statement as it starts running,
    /// bound values filled in. An empty function removes the observer.
    void setStatementObserver(std::function<void(const QString&)> observer);

private:
    CatalogueFile m_file;
    // Searches answered from memory; filled on first use (queries are const).
    std::unique_ptr<CatalogueSearch> m_search;
    CatalogueWriter m_writer;
    CatalogueQueries m_queries;
};
