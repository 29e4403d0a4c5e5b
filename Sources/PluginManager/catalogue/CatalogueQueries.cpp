/*
 * Reads pages, counts, ids, keys and manufacturer names from the connection that the borrowed
 * CatalogueFile holds, and returns empty lists or 0 whenever that connection is null. A search
 * that CatalogueSearch handles is answered by it as rowids, which pluginsByRowids turns into
 * records. Otherwise filterClause builds a WHERE text of "?" placeholders together with the
 * parameters in the same order, and the caller binds any limit and offset after them.
 * filterBeatsSortIndex picks between two forms of the same filter by two cheap counts.
 * firstPageByName orders records already in memory as the name sort would.
 */
#include "catalogue/CatalogueQueries.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueRow.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueSearch.h"
#include "catalogue/Sql/Statement.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

// Ids looked up per statement by getPluginsByIds.
constexpr int kMaxIdsPerStatement = 1000;

// Two characters and a space per item cover ", ?", so the reserve holds the whole text; 3 gives
// "?, ?, ?" and 0 gives an empty text.
QByteArray placeholders(qsizetype count)
{
    QByteArray text;
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            text += ", ";
        text += '?';
    }
    return text;
}

// A QSet iterates in no fixed order, so sorting gives one set the same parameter order every time.
QStringList sortedTexts(const QSet<QString>& values)
{
    QStringList list = values.values();
    list.sort(); // by UTF-16 code units, as operator<
    return list;
}

// A limit of 5000000000 becomes 2147483647, while -1 stays -1.
int clampToInt32(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// SQLite numbers parameters from 1, so list item i binds to i + 1, and a caller's own parameters
// start at parameters.size() + 1.
void bindAll(Sql::Statement& statement, const QStringList& parameters)
{
    for (qsizetype i = 0; i < parameters.size(); ++i)
        statement.bindText(int(i) + 1, parameters.at(i));
}

} // namespace

CatalogueQueries::CatalogueQueries(const CatalogueFile& file, CatalogueSearch& search) : m_file(file), m_search(search)
{
}

// Conditions are joined by AND in a fixed order: search, formats, manufacturers, keys. The
// parameters are appended in that same order, so each "?" meets its value. With search "eq" and
// formats {A, B}, the parameters are "%eq%", "%eq%", then the two sorted raw values. With no
// filter, sql stays empty and every row matches.
CatalogueQueries::FilterClause CatalogueQueries::filterClause(const QString& searchText,
                                                              const QSet<PluginFormat>& formats,
                                                              const QSet<QString>& manufacturers,
                                                              const QSet<QString>& pluginKeys, bool formatOnRow,
                                                              bool manufacturerOnRow)
{
    QList<QByteArray> conditions;
    FilterClause clause;
    if (!searchText.isEmpty()) {
        // Deliberately unescaped: "%" and "_" typed by the user are wildcards.
        const QString pattern = QLatin1Char('%') + searchText + QLatin1Char('%');
        conditions << QByteArray(CatalogueSchema::kSearchCondition);
        // The search condition takes the pattern twice, so it is bound twice.
        clause.parameters << pattern << pattern;
    }
    if (!formats.isEmpty()) {
        QStringList raw;
        for (PluginFormat format : formats)
            raw << PluginFormats::rawValue(format);
        std::sort(raw.begin(), raw.end());
        conditions << QByteArray(formatOnRow ? CatalogueSchema::kFormatInRowPrefix : CatalogueSchema::kFormatInPrefix) +
                          placeholders(raw.size()) + ')';
        clause.parameters << raw;
    }
    if (!manufacturers.isEmpty()) {
        conditions << QByteArray(manufacturerOnRow ? CatalogueSchema::kManufacturerInRowPrefix
                                                   : CatalogueSchema::kManufacturerInPrefix) +
                          placeholders(manufacturers.size()) + ')';
        clause.parameters << sortedTexts(manufacturers);
    }
    if (!pluginKeys.isEmpty()) {
        conditions << QByteArray(CatalogueSchema::kKeyInPrefix) + placeholders(pluginKeys.size()) + ')';
        clause.parameters << sortedTexts(pluginKeys);
    }
    if (!conditions.isEmpty())
        clause.sql = "WHERE " + conditions.join(" AND ");
    return clause;
}

QList<AudioPlugin> CatalogueQueries::queryPlugins(const PluginQuery& q) const
{
    QList<AudioPlugin> result;
    if (!m_file.db())
        return result;
    const int sort = CatalogueSchema::sortPosition(q.sortKey);
    // When the search declines or returns no page (nullopt), the SQL path below answers instead.
    if (CatalogueSearch::handles(q.searchText, q.pluginKeys)) {
        if (const std::optional<QList<qint64>> rowids =
                m_search.page(m_file.db(), q.searchText, q.formats, q.manufacturers, q.sortKey, q.sortAscending,
                              clampToInt32(q.limit), clampToInt32(q.offset)))
            return pluginsByRowids(*rowids);
    }
    // A format is about a quarter of the rows: with a search text, reading the whole table beats the index.
    FilterClause filter = filterClause(q.searchText, q.formats, q.manufacturers, q.pluginKeys,
                                       /*formatOnRow=*/!q.searchText.isEmpty());
    // This applies only to a format or manufacturer filter with no text or keys. If reading the
    // matches would cost more than walking the sort order, both conditions are rebuilt in their
    // row forms.
    if (q.searchText.isEmpty() && q.pluginKeys.isEmpty() && (!q.formats.isEmpty() || !q.manufacturers.isEmpty()) &&
        !filterBeatsSortIndex(filter, q.limit, q.offset))
        filter = filterClause({}, q.formats, q.manufacturers, {}, /*formatOnRow=*/true, /*manufacturerOnRow=*/true);
    QByteArray sql = CatalogueSchema::kSelectColumns;
    sql += '\n';
    sql += CatalogueSchema::kFromTable;
    sql += '\n';
    sql += filter.sql;
    sql += '\n';
    sql += "ORDER BY ";
    sql += CatalogueSchema::sortTermOf(sort);
    sql += q.sortAscending ? " ASC" : " DESC";
    sql += "\nLIMIT ? OFFSET ?";

    Sql::Statement query(m_file.db(), sql);
    if (!query.isValid())
        return result;
    bindAll(query, filter.parameters);
    // The limit and offset come after the filter's parameters. With two search values and three
    // formats, they bind at 6 and 7.
    const int next = int(filter.parameters.size()) + 1;
    query.bindInt64(next, clampToInt32(q.limit));
    query.bindInt64(next + 1, clampToInt32(q.offset));
    while (query.next()) {
        // A row that pluginFromRow rejects is skipped, so a page may hold fewer than the limit.
        if (std::optional<AudioPlugin> plugin = CatalogueRow::pluginFromRow(query))
            result.append(std::move(*plugin));
    }
    return result;
}

// The filter's index wins when matches < wanted * rows / matches, that is matches² < wanted *
// rows, compared as doubles so the products cannot overflow. With rows 10000, limit 50, offset 0
// and 500 matches: 250000 < 500000, so it returns true. With 2000 matches: 4000000 > 500000, so it
// returns false. A negative limit counts the whole table.
bool CatalogueQueries::filterBeatsSortIndex(const FilterClause& filter, qint64 limit, qint64 offset) const
{
    // Walking the sort's index reads about (offset + limit) * rows / matches rows before the
    // page is full; reading the matches through the filter's index and sorting them reads
    // the matches. The two counts come from the indexes and cost little.
    const qint64 matches = countOf(CatalogueSchema::kCountPrefix + filter.sql, filter.parameters);
    const qint64 rows = countOf(CatalogueSchema::kCountAll, {});
    const qint64 wanted = std::clamp<qint64>(limit < 0 ? rows : limit, 0, rows) + std::max<qint64>(offset, 0);
    return double(matches) * double(matches) < double(wanted) * double(rows);
}

// The rowids are looked up 1000 per statement, and the records come back in the order of the given
// rowids, which is the search's order. A rowid with no row, or with a rejected row, is left out.
// Any statement that fails to prepare empties the whole result.
QList<AudioPlugin> CatalogueQueries::pluginsByRowids(const QList<qint64>& rowids) const
{
    QHash<qint64, AudioPlugin> found;
    found.reserve(rowids.size());
    for (qsizetype start = 0; start < rowids.size(); start += kMaxIdsPerStatement) {
        const qsizetype count = std::min<qsizetype>(kMaxIdsPerStatement, rowids.size() - start);
        Sql::Statement query(m_file.db(), CatalogueSchema::kSelectByRowidsPrefix + placeholders(count) + ')');
        if (!query.isValid())
            return {};
        for (qsizetype i = 0; i < count; ++i)
            query.bindInt64(int(i) + 1, rowids[start + i]);
        while (query.next()) {
            if (std::optional<AudioPlugin> plugin = CatalogueRow::pluginFromRow(query))
                found.emplace(query.columnInt64(CatalogueSchema::ColumnCount), std::move(*plugin));
        }
    }
    QList<AudioPlugin> result;
    result.reserve(found.size());
    for (qint64 rowid : rowids) {
        auto it = found.find(rowid);
        if (it != found.end())
            result.append(std::move(*it));
    }
    return result;
}

// Returns 0 when there is no connection, when the statement fails to prepare, or when it yields no
// row.
qint64 CatalogueQueries::countOf(const QByteArray& sql, const QStringList& parameters) const
{
    if (!m_file.db())
        return 0;
    Sql::Statement count(m_file.db(), sql);
    if (!count.isValid())
        return 0;
    bindAll(count, parameters);
    return count.next() ? count.columnInt64(0) : 0;
}

qint64 CatalogueQueries::totalCount(const QString& searchText, const QSet<PluginFormat>& formats,
                                    const QSet<QString>& manufacturers, const QSet<QString>& pluginKeys) const
{
    if (m_file.db() && CatalogueSearch::handles(searchText, pluginKeys)) {
        if (const std::optional<qint64> count = m_search.count(m_file.db(), searchText, formats, manufacturers))
            return *count;
    }
    // This builds the same filter that queryPlugins starts from, so the total matches its pages.
    const FilterClause filter =
        filterClause(searchText, formats, manufacturers, pluginKeys, /*formatOnRow=*/!searchText.isEmpty());
    return countOf(CatalogueSchema::kCountPrefix + filter.sql, filter.parameters);
}

qint64 CatalogueQueries::totalEnabledCount() const
{
    return countOf(CatalogueSchema::kCountEnabled, {});
}

qint64 CatalogueQueries::totalDisabledCount() const
{
    return countOf(CatalogueSchema::kCountDisabled, {});
}

// The grouping column tells the two kinds of row apart. 0 means column 1 holds a format's raw
// value. Anything else means column 1 holds the enabled flag, and only 1 or 0 is counted. A format
// text that fromRawValue does not know is dropped.
CatalogueQueries::Counts CatalogueQueries::counts() const
{
    Counts counts;
    if (!m_file.db())
        return counts;
    Sql::Statement query(m_file.db(), CatalogueSchema::kCountByFormatAndStatus);
    while (query.next()) {
        const qint64 rows = query.columnInt64(2);
        if (query.columnInt64(0) == 0) {
            if (const std::optional<PluginFormat> format = PluginFormats::fromRawValue(query.columnText(1)))
                counts.byFormat[*format] += rows;
            continue;
        }
        const qint64 enabled = query.columnInt64(1);
        if (enabled == 1)
            counts.enabled += rows;
        else if (enabled == 0)
            counts.disabled += rows;
    }
    return counts;
}

QSet<QUuid> CatalogueQueries::getAllFilteredPluginIds(const QString& searchText, const QSet<PluginFormat>& formats,
                                                      const QSet<QString>& manufacturers) const
{
    QSet<QUuid> ids;
    if (!m_file.db())
        return ids;
    const FilterClause filter =
        filterClause(searchText, formats, manufacturers, {}, /*formatOnRow=*/!searchText.isEmpty());
    Sql::Statement query(m_file.db(), CatalogueSchema::kIdsPrefix + filter.sql);
    if (!query.isValid())
        return ids;
    bindAll(query, filter.parameters);
    while (query.next()) {
        // A non-text or unparsable id gives a null QUuid, which is not kept.
        const QUuid id = query.isText(0) ? uuidFromString(query.columnText(0)) : QUuid();
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

QSet<QString> CatalogueQueries::getAllPluginKeys() const
{
    QSet<QString> keys;
    if (!m_file.db())
        return keys;
    Sql::Statement query(m_file.db(), CatalogueSchema::kSelectKeys);
    while (query.next()) {
        // A key joins the two columns as "first|second"; a row with either column null gives no
        // key.
        if (!query.isNull(0) && !query.isNull(1))
            keys.insert(query.columnText(0) + QLatin1Char('|') + query.columnText(1));
    }
    return keys;
}

QStringList CatalogueQueries::getDistinctManufacturers() const
{
    QStringList manufacturers;
    if (!m_file.db())
        return manufacturers;
    Sql::Statement query(m_file.db(), CatalogueSchema::kSelectManufacturers);
    while (query.next()) {
        // Null and empty names are skipped, and the rest keep the query's order.
        if (query.isNull(0))
            continue;
        QString manufacturer = query.columnText(0);
        if (!manufacturer.isEmpty())
            manufacturers.append(std::move(manufacturer));
    }
    return manufacturers;
}

QList<AudioPlugin> CatalogueQueries::getPluginsByIds(const QSet<QUuid>& ids) const
{
    QList<AudioPlugin> result;
    if (ids.isEmpty() || !m_file.db())
        return result;
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts << uuidString(id);
    std::sort(texts.begin(), texts.end());

    // One statement may bind only so many host parameters (32766 in a stock build, less
    // in some); a large selection is looked up chunk by chunk instead of failing outright.
    const qsizetype chunkSize =
        std::clamp(sqlite3_limit(m_file.db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1), 1, kMaxIdsPerStatement);
    for (qsizetype start = 0; start < texts.size(); start += chunkSize) {
        const QStringList chunk = texts.mid(start, chunkSize);
        Sql::Statement query(m_file.db(), CatalogueSchema::kSelectByIdsPrefix + placeholders(chunk.size()) + ')');
        // One chunk that fails to prepare discards the records of the chunks already read.
        if (!query.isValid())
            return {};
        bindAll(query, chunk);
        while (query.next()) {
            if (std::optional<AudioPlugin> plugin = CatalogueRow::pluginFromRow(query))
                result.append(std::move(*plugin));
        }
    }
    return result;
}

// The page is worked out in memory, with no query. Keys are the ASCII-folded UTF-8 names, and ties
// go to the earlier list position, standing in for rowid order. The limit is held between 0 and
// the list size, so a negative limit gives an empty page. partial_sort orders only the first count
// positions.
QList<AudioPlugin> CatalogueQueries::firstPageByName(const QList<AudioPlugin>& plugins, qsizetype limit)
{
    // NOCASE compares the UTF-8 bytes with ASCII letters folded; the index keeps ties in rowid
    // order, which a write gives in record order.
    std::vector<QByteArray> keys;
    keys.reserve(size_t(plugins.size()));
    for (const AudioPlugin& plugin : plugins)
        keys.push_back(foldAscii(plugin.name.toUtf8()));
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto count = std::clamp<qsizetype>(limit, 0, plugins.size());
    std::partial_sort(order.begin(), order.begin() + count, order.end(), [&keys](qsizetype a, qsizetype b) {
        const int compared = keys[size_t(a)].compare(keys[size_t(b)]);
        return compared != 0 ? compared < 0 : a < b;
    });
    QList<AudioPlugin> page;
    page.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        page.append(plugins[order[size_t(i)]]);
    return page;
}
