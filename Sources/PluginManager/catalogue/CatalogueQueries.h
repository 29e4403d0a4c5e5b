#pragma once

#include "catalogue/CatalogueSortKey.h"
#include "catalogue/PluginModels.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

class CatalogueFile;
class CatalogueSearch;

/// One page query of the catalogue: filters, sort and page. A sort key out of range sorts by
/// name. Search text is matched with LIKE '%text%' unescaped, so "%"
/// and "_" act as wildcards. `limit` and `offset` are clamped to the signed 32-bit range
/// (a negative limit means no limit, a negative offset counts as 0, as in SQLite).
struct PluginQuery {
    QString searchText{};
    QSet<PluginFormat> formats{};
    QSet<QString> manufacturers{};
    QSet<QString> pluginKeys{};
    CatalogueSortKey sortKey = CatalogueSortKey::name;
    bool sortAscending = true;
    qint64 limit = -1;
    qint64 offset = 0;
};

/// Every read of the catalogue's rows: pages, counts, ids, keys and manufacturers. Searches the
/// in-memory search can answer go there; the rest are SQL over the file's connection. Failures
/// give empty or zero results.
class CatalogueQueries final {
public:
    CatalogueQueries(const CatalogueFile& file, CatalogueSearch& search);

    QList<AudioPlugin> queryPlugins(const PluginQuery& query) const;
    /// The rows of these ids, looked up in chunks that fit SQLite's host-parameter limit.
    QList<AudioPlugin> getPluginsByIds(const QSet<QUuid>& ids) const;
    QSet<QUuid> getAllFilteredPluginIds(const QString& searchText, const QSet<PluginFormat>& formats,
                                        const QSet<QString>& manufacturers) const;
    QSet<QString> getAllPluginKeys() const;
    QStringList getDistinctManufacturers() const;
    qint64 totalCount(const QString& searchText, const QSet<PluginFormat>& formats, const QSet<QString>& manufacturers,
                      const QSet<QString>& pluginKeys) const;
    qint64 totalEnabledCount() const;
    qint64 totalDisabledCount() const;
    /// The whole catalogue's counts, read with one statement.
    struct Counts {
        qint64 enabled = 0;  ///< as totalEnabledCount()
        qint64 disabled = 0; ///< as totalDisabledCount()
        /// The rows of each format (formats without rows are absent).
        QHash<PluginFormat, qint64> byFormat;
    };
    Counts counts() const;
    /// See PluginDatabase::firstPageByName.
    static QList<AudioPlugin> firstPageByName(const QList<AudioPlugin>& plugins, qsizetype limit);

private:
    struct FilterClause {
        QByteArray sql; // empty, or "WHERE " + conditions joined by " AND "
        QStringList parameters;
    };
    static FilterClause filterClause(const QString& searchText, const QSet<PluginFormat>& formats,
                                     const QSet<QString>& manufacturers, const QSet<QString>& pluginKeys,
                                     bool formatOnRow = false, bool manufacturerOnRow = false);
    qint64 countOf(const QByteArray& sql, const QStringList& parameters) const;
    /// The rows of `rowids`, in that order (rows that do not convert are left out).
    QList<AudioPlugin> pluginsByRowids(const QList<qint64>& rowids) const;
    /// A format or manufacturer filter with the sort's own index: how the page is best read.
    bool filterBeatsSortIndex(const FilterClause& filter, qint64 limit, qint64 offset) const;

    const CatalogueFile& m_file;
    CatalogueSearch& m_search;
};
