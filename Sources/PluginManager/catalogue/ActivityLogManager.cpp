/*
 * Holds the activity log in memory, loads it once from a JSON array file when built, and rewrites
 * the whole file after each change. log and logBatch put new entries in front, skip ids already
 * held and trim to maxEntries; clearLog empties the list; each then calls save, which serialises
 * the entries, writes them through writeSideFile and emits entriesChanged. A file found unreadable
 * at load is flagged, and the flag goes to every save until writeSideFile reports that the file no
 * longer stays. shared() prefers an installed instance and otherwise makes a default one on first
 * call.
 */
#include "catalogue/ActivityLogManager.h"

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/InstalledInstance.h"
#include "Platform/Paths.h"
#include "catalogue/PluginModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {

const QString kFileName = QStringLiteral("activity_log.json");

std::unique_ptr<ActivityLogManager>& sharedInstance()
{
    // Empty until shared() first needs it; resetShared() empties it again.
    static std::unique_ptr<ActivityLogManager> instance;
    return instance;
}

// A missing file is a fresh, empty log; only an unreadable one sets the flag that save passes on.
enum class LoadResult { missing, loaded, unreadable };

LoadResult loadEntries(const QString& path, QList<ActivityLogEntry>* entries)
{
    const SmallFileRead file = readSmallFile(path, ActivityLogManager::maxFileBytes);
    if (file.state == SmallFileRead::State::missing)
        return LoadResult::missing;
    if (file.state == SmallFileRead::State::unreadable)
        return LoadResult::unreadable;
    const QByteArray& bytes = file.bytes;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top level that parses but is not an array, such as an object, counts as unreadable too.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return LoadResult::unreadable;
    QList<ActivityLogEntry> loaded;
    const QJsonArray array = document.array();
    loaded.reserve(array.size());
    for (const auto& value : array) {
        if (!value.isObject())
            return LoadResult::unreadable;
        auto entry = ActivityLogEntry::fromJson(value.toObject());
        if (!entry)
            return LoadResult::unreadable; // one bad entry makes the file unreadable as a whole
        loaded.append(std::move(*entry));
    }
    *entries = std::move(loaded);
    return LoadResult::loaded;
}

} // namespace

QString ActivityLogEntry::actionRawValue(Action action)
{
    switch (action) {
    case Action::enabled:
        return QStringLiteral("Enabled");
    case Action::disabled:
        return QStringLiteral("Disabled");
    case Action::deleted:
        return QStringLiteral("Deleted");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

std::optional<ActivityLogEntry::Action> ActivityLogEntry::actionFromRawValue(const QString& text)
{
    // Matches each enumerator's text exactly and case-sensitively, so "enabled" gives no action.
    for (Action action : {Action::enabled, Action::disabled, Action::deleted}) {
        if (actionRawValue(action) == text)
            return action;
    }
    return std::nullopt;
}

QString ActivityLogEntry::timeAgo(const QDateTime& now) const
{
    // Traced: 119 s gives "1m ago", 7199 s "1h ago", 90000 s "yesterday", 172800 s "2d ago"; a
    // timestamp up to a minute in the future, or further, gives a negative or small count and so
    // "just now".
    const qint64 seconds = timestamp.msecsTo(now) / 1000; // truncates toward zero
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    if (seconds < 172800)
        return QStringLiteral("yesterday");
    return QString::number(seconds / 86400) + QStringLiteral("d ago");
}

QJsonObject ActivityLogEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), uuidString(id)},
        {QStringLiteral("timestamp"), dateToJsonSeconds(timestamp)},
        {QStringLiteral("pluginName"), pluginName},
        {QStringLiteral("format"), format},
        {QStringLiteral("action"), actionRawValue(action)},
    };
}

std::optional<ActivityLogEntry> ActivityLogEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    const QJsonValue pluginName = object.value(QStringLiteral("pluginName"));
    const QJsonValue format = object.value(QStringLiteral("format"));
    const QJsonValue action = object.value(QStringLiteral("action"));
    // A timestamp must be a finite number; NaN or infinity rejects the whole entry.
    if (!id.isString() || !timestamp.isDouble() || !std::isfinite(timestamp.toDouble()) || !pluginName.isString() ||
        !format.isString() || !action.isString())
        return std::nullopt;
    ActivityLogEntry entry;
    entry.id = uuidFromString(id.toString());
    // An id that comes out as the null UUID is rejected, so every loaded entry has an id that
    // holds() can match.
    if (entry.id.isNull())
        return std::nullopt;
    const auto parsedAction = actionFromRawValue(action.toString());
    if (!parsedAction)
        return std::nullopt;
    entry.timestamp = dateFromJsonSeconds(timestamp.toDouble());
    entry.pluginName = pluginName.toString();
    entry.format = format.toString();
    entry.action = *parsedAction;
    return entry;
}

ActivityLogManager& ActivityLogManager::shared()
{
    // An installed log always wins over the default instance, even when that one was made earlier.
    if (ActivityLogManager* installed = InstalledInstance<ActivityLogManager>::get())
        return *installed;
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<ActivityLogManager>();
    return *instance;
}

void ActivityLogManager::resetShared()
{
    sharedInstance().reset();
}

ActivityLogManager::ActivityLogManager(std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock))
{
    // Loaded whole: a longer file is trimmed only by the next change.
    m_fileUnreadable = loadEntries(savePath(), &m_entries) == LoadResult::unreadable;
}

QString ActivityLogManager::savePath() const
{
    return Paths::dataFile(kFileName);
}

QDateTime ActivityLogManager::now() const
{
    // Without a clock, the current time in UTC.
    return m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
}

bool ActivityLogManager::holds(const QUuid& id) const
{
    // A null id never matches, so a call without an id always logs a new entry; otherwise the
    // entries are scanned one by one.
    return !id.isNull() && std::any_of(m_entries.cbegin(), m_entries.cend(),
                                       [&id](const ActivityLogEntry& entry) { return entry.id == id; });
}

QString ActivityLogManager::log(const QString& pluginName, const QString& format, ActivityLogEntry::Action action,
                                const QUuid& id)
{
    // An id already logged returns no error without saving or emitting entriesChanged.
    if (holds(id))
        return {};
    // Newest first, so trimming to maxEntries drops the oldest entries from the end.
    m_entries.prepend(ActivityLogEntry{id.isNull() ? QUuid::createUuid() : id, now(), pluginName, format, action});
    if (m_entries.size() > maxEntries)
        m_entries.resize(maxEntries);
    return save();
}

QString ActivityLogManager::logBatch(const QList<std::pair<QString, QString>>& plugins, ActivityLogEntry::Action action,
                                     const QList<QUuid>& ids)
{
    // Every entry of one batch shares this timestamp.
    const QDateTime timestamp = now();
    QList<ActivityLogEntry> block;
    block.reserve(plugins.size() + m_entries.size());
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        // value() gives a null id past the end of `ids`, so plugins beyond it get new ids.
        const QUuid id = ids.value(i);
        if (!holds(id))
            block.append(ActivityLogEntry{id.isNull() ? QUuid::createUuid() : id, timestamp, plugins[i].first,
                                          plugins[i].second, action});
    }
    // Every one of them logged already: the file stays as it is.
    if (block.isEmpty() && !plugins.isEmpty())
        return {};
    // The new block goes in front of the older entries, keeping the newest first and the batch in
    // its given order; an empty `plugins` still saves and emits.
    block.append(m_entries);
    if (block.size() > maxEntries)
        block.resize(maxEntries);
    m_entries = std::move(block);
    return save();
}

QString ActivityLogManager::clearLog()
{
    m_entries.clear();
    return save();
}

QString ActivityLogManager::save()
{
    QJsonArray array;
    for (const ActivityLogEntry& entry : std::as_const(m_entries))
        array.append(entry.toJson());
    // Keeps what we could not read aside first; replacing it would lose it silently.
    const SideFileWrite write =
        writeSideFile(savePath(), QJsonDocument(array).toJson(QJsonDocument::Compact), m_fileUnreadable);
    // Carried to the next save, so an unreadable file is kept aside only until writeSideFile says
    // it no longer stays.
    m_fileUnreadable = write.unreadableFileStays;
    // Emitted even when the write failed, since the entries in memory have changed.
    Q_EMIT entriesChanged();
    return write.failure;
}
