/*
 * Keeps the saved profiles and the set of keys of plug-ins pending as new, each mirrored in a JSON
 * side file in the data folder. The files are read either in the constructor or on a std::async
 * thread. The methods that read or change this state, saveProfiles aside, first call
 * waitUntilLoaded, which takes the thread's result over once. Every change to the profiles
 * rewrites the whole file through saveProfiles and emits profilesChanged. A file that exists but
 * cannot be read or decoded is flagged unreadable; the flag goes into each writeSideFile call,
 * whose result decides whether it stays.
 */
#include "catalogue/ProfileManager.h"

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Diagnostics.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <chrono>

namespace {

enum class FileState { missing, loaded, unreadable };

// Reads a side file as JSON. A missing file is simply empty; one that exists but is not
// valid JSON (or cannot be read at all) is unreadable.
FileState readJsonFile(const QString& path, qint64 maxBytes, QJsonDocument* document)
{
    const SmallFileRead file = readSmallFile(path, maxBytes);
    if (file.state != SmallFileRead::State::read)
        return file.state == SmallFileRead::State::missing ? FileState::missing : FileState::unreadable;
    QJsonParseError error;
    *document = QJsonDocument::fromJson(file.bytes, &error);
    return error.error == QJsonParseError::NoError ? FileState::loaded : FileState::unreadable;
}

// All or nothing: one element that is not a decodable profile rejects the whole file, which the
// caller then flags unreadable instead of dropping entries; an empty array gives an empty list.
std::optional<QList<PluginProfile>> decodeProfiles(const QJsonDocument& document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<PluginProfile> profiles;
    const QJsonArray array = document.array();
    profiles.reserve(array.size());
    for (const auto& value : array) {
        if (!value.isObject())
            return std::nullopt;
        auto profile = PluginProfile::fromJson(value.toObject());
        if (!profile)
            return std::nullopt;
        profiles.append(std::move(*profile));
    }
    return profiles;
}

// Duplicate strings collapse into one key; any non-string element rejects the whole array.
std::optional<QSet<QString>> decodeKeySet(const QJsonDocument& document)
{
    if (!document.isArray())
        return std::nullopt;
    QSet<QString> keys;
    for (const auto& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        keys.insert(value.toString());
    }
    return keys;
}

// Two bundles with the same name and format share one key, so the set can be smaller than the
// list.
QSet<QString> keySet(const QList<AudioPlugin>& plugins)
{
    QSet<QString> keys;
    keys.reserve(plugins.size());
    for (const AudioPlugin& plugin : plugins)
        keys.insert(plugin.key());
    return keys;
}

QSet<QString> enabledKeySet(const QList<AudioPlugin>& plugins)
{
    QSet<QString> keys;
    for (const AudioPlugin& plugin : plugins) {
        if (plugin.isEnabled)
            keys.insert(plugin.key());
    }
    return keys;
}

// QSet iteration order is unspecified; sorting makes the same set always write the same file.
QJsonArray sortedArray(const QSet<QString>& keys)
{
    QStringList list(keys.cbegin(), keys.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

// With Reading::now the files are loaded here. Otherwise a std::async thread reads them from
// copies of the paths, and the state is taken over by the first waitUntilLoaded call.
ProfileManager::ProfileManager(QObject* parent, std::shared_ptr<const Clock> clock, Reading reading)
    : QObject(parent), m_profilesPath(Paths::dataFile(QStringLiteral("profiles.json"))),
      m_pendingPluginsPath(Paths::dataFile(QStringLiteral("pending_new_plugins.json"))), m_clock(std::move(clock))
{
    QDir().mkpath(Paths::dataDir()); // a failure shows up as a save diagnostic later
    if (reading == Reading::now) {
        SideFiles files = readSideFiles(m_profilesPath, m_pendingPluginsPath);
        m_profiles = std::move(files.profiles);
        m_pendingNewPluginKeys = std::move(files.pendingNewPluginKeys);
        m_profilesFileUnreadable = files.profilesFileUnreadable;
        m_pendingFileUnreadable = files.pendingFileUnreadable;
        return;
    }
    m_reading =
        std::async(std::launch::async, [this, profilesPath = m_profilesPath, pendingPath = m_pendingPluginsPath] {
            SideFiles files = readSideFiles(profilesPath, pendingPath);
            // Dropped with this object if it goes first (the destructor waits for this thread).
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // get() may block briefly here, since the task posts this call before it
                    // returns its result.
                    waitUntilLoaded();
                    Q_EMIT profilesChanged();
                    Q_EMIT pendingNewPluginKeysChanged();
                },
                Qt::QueuedConnection);
            return files;
        });
}

// Waiting keeps the reading thread from outliving the object whose this it captured.
ProfileManager::~ProfileManager()
{
    if (m_reading.valid())
        m_reading.wait();
}

// The two files are judged independently: a bad profiles file does not stop the pending keys from
// loading, and a missing file is no error.
ProfileManager::SideFiles ProfileManager::readSideFiles(const QString& profilesPath, const QString& pendingPath)
{
    SideFiles files;
    QJsonDocument document;
    switch (readJsonFile(profilesPath, kMaxProfilesFileBytes, &document)) {
    case FileState::missing:
        break;
    case FileState::unreadable:
        files.profilesFileUnreadable = true;
        break;
    case FileState::loaded:
        if (auto profiles = decodeProfiles(document))
            files.profiles = std::move(*profiles);
        else
            files.profilesFileUnreadable = true;
        break;
    }

    document = {};
    switch (readJsonFile(pendingPath, kMaxPendingFileBytes, &document)) {
    case FileState::missing:
        break;
    case FileState::unreadable:
        files.pendingFileUnreadable = true;
        break;
    case FileState::loaded:
        if (auto keys = decodeKeySet(document))
            files.pendingNewPluginKeys = std::move(*keys);
        else
            files.pendingFileUnreadable = true;
        break;
    }
    return files;
}

bool ProfileManager::isLoaded() const
{
    // wait_for(0) polls without blocking; an invalid future means the results were already taken,
    // or were read in the constructor.
    return !m_reading.valid() || m_reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ProfileManager::waitUntilLoaded() const
{
    if (!m_reading.valid())
        return;
    // get() leaves the future invalid, so the results are moved in once and every later call
    // returns at once.
    SideFiles files = m_reading.get();
    m_profiles = std::move(files.profiles);
    m_pendingNewPluginKeys = std::move(files.pendingNewPluginKeys);
    m_profilesFileUnreadable = files.profilesFileUnreadable;
    m_pendingFileUnreadable = files.pendingFileUnreadable;
}

QDateTime ProfileManager::now() const
{
    // An injected clock, when given, decides createdAt; otherwise it is the current UTC time.
    return m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
}

// Rewrites the whole list each time. It does not wait for loading itself: every caller here calls
// waitUntilLoaded first, since a load taken over later would replace m_profiles and lose the
// change.
void ProfileManager::saveProfiles()
{
    QJsonArray array;
    for (const PluginProfile& profile : std::as_const(m_profiles))
        array.append(profile.toJson());
    // A failure is printed by the writer; the profiles stay in memory for the next save.
    m_profilesFileUnreadable =
        writeSideFile(m_profilesPath, QJsonDocument(array).toJson(QJsonDocument::Compact), m_profilesFileUnreadable)
            .unreadableFileStays;
    Q_EMIT profilesChanged();
}

// Replaces the pending set rather than adding to it; the keys are written sorted.
void ProfileManager::setPendingNewPlugins(const QList<AudioPlugin>& plugins)
{
    waitUntilLoaded();
    m_pendingNewPluginKeys = keySet(plugins);
    // A failure is printed by the writer; the offer then only lasts until the program ends.
    m_pendingFileUnreadable =
        writeSideFile(m_pendingPluginsPath,
                      QJsonDocument(sortedArray(m_pendingNewPluginKeys)).toJson(QJsonDocument::Compact),
                      m_pendingFileUnreadable)
            .unreadableFileStays;
    Q_EMIT pendingNewPluginKeysChanged();
}

void ProfileManager::clearPendingNewPlugins()
{
    waitUntilLoaded();
    m_pendingNewPluginKeys.clear();
    // An unreadable file is kept aside rather than removed; a missing file is already the wanted state.
    if (m_pendingFileUnreadable && QFileInfo::exists(m_pendingPluginsPath))
        m_pendingFileUnreadable =
            writeSideFile(m_pendingPluginsPath, QByteArrayLiteral("[]"), m_pendingFileUnreadable).unreadableFileStays;
    // Example: an unreadable pending file is first overwritten with []; if the writer then drops
    // the flag, the file is removed, otherwise it is left in place.
    if (!m_pendingFileUnreadable)
        QFile::remove(m_pendingPluginsPath);
    Q_EMIT pendingNewPluginKeysChanged();
}

// The result keeps the order of plugins and includes every plug-in whose key is pending, so two
// copies of one key both come back.
QList<AudioPlugin> ProfileManager::pendingNewPluginsFrom(const QList<AudioPlugin>& plugins) const
{
    waitUntilLoaded();
    QList<AudioPlugin> pending;
    if (m_pendingNewPluginKeys.isEmpty())
        return pending;
    for (const AudioPlugin& plugin : plugins) {
        if (m_pendingNewPluginKeys.contains(plugin.key()))
            pending.append(plugin);
    }
    return pending;
}

// totalPluginCount counts records while allPluginKeys holds distinct keys, so two copies of one
// plug-in give a count of 2 and one key.
void ProfileManager::saveProfile(const QString& name, const QList<AudioPlugin>& plugins)
{
    waitUntilLoaded();
    PluginProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.createdAt = now();
    profile.enabledPlugins = enabledKeySet(plugins);
    profile.totalPluginCount = plugins.size();
    profile.allPluginKeys = keySet(plugins);
    m_profiles.append(std::move(profile));
    saveProfiles();
}

void ProfileManager::deleteProfile(const PluginProfile& profile)
{
    waitUntilLoaded();
    // Matches by id alone; with no match the file is still rewritten and profilesChanged is still
    // emitted.
    m_profiles.removeIf([&](const PluginProfile& stored) { return stored.id == profile.id; });
    saveProfiles();
}

void ProfileManager::updateProfile(const PluginProfile& profile, const QList<AudioPlugin>& plugins)
{
    waitUntilLoaded();
    const auto found = std::find_if(m_profiles.begin(), m_profiles.end(),
                                    [&](const PluginProfile& stored) { return stored.id == profile.id; });
    // An unknown id changes nothing: there is no save and no signal.
    if (found == m_profiles.end())
        return;
    // Name, id and createdAt come from the passed profile, not the stored one, so a changed name
    // in the argument renames the stored entry.
    PluginProfile updated;
    updated.id = profile.id;
    updated.name = profile.name;
    updated.createdAt = profile.createdAt;
    updated.enabledPlugins = enabledKeySet(plugins);
    updated.totalPluginCount = plugins.size();
    updated.allPluginKeys = keySet(plugins);
    *found = std::move(updated);
    saveProfiles();
}

QSet<QString> ProfileManager::enabledKeys(const QList<AudioPlugin>& plugins)
{
    QSet<QString> keys;
    for (const AudioPlugin& plugin : plugins) {
        if (plugin.isEnabled)
            keys.insert(plugin.key());
    }
    return keys;
}

// An unwanted key differs whenever the plug-in is on. Example: for a wanted key with copies A on
// and B off, currentlyEnabledKeys holds the key, so neither copy differs; with both off, both
// differ and both are enabled.
bool ProfileManager::differsFromProfile(const PluginProfile& profile, const AudioPlugin& plugin,
                                        const QSet<QString>& currentlyEnabledKeys)
{
    const QString key = plugin.key();
    const bool wanted = profile.enabledPlugins.contains(key);
    if (wanted)
        // Two bundles can share one key (a Waves plug-in in two version folders, or a
        // system and a user copy): a wanted key is satisfied once one of them is enabled,
        // so a profile saved a moment ago never asks to enable the other one.
        return !plugin.isEnabled && !currentlyEnabledKeys.contains(key);
    return plugin.isEnabled;
}

ProfileManager::Changes ProfileManager::computeChanges(const PluginProfile& profile,
                                                       const QList<AudioPlugin>& currentPlugins)
{
    Changes changes;
    const QSet<QString> enabled = enabledKeys(currentPlugins);
    for (const AudioPlugin& plugin : currentPlugins) {
        if (!differsFromProfile(profile, plugin, enabled))
            continue;
        // Each differing plug-in lands in exactly one list, chosen by its current state; the order
        // follows currentPlugins.
        if (plugin.isEnabled)
            changes.toDisable.append(plugin);
        else
            changes.toEnable.append(plugin);
    }
    return changes;
}

// Counts what computeChanges would list for each profile, without building the lists, after one
// pass over the plug-ins. Example: X on, X off, Y on and Z off with wanted {X, Z}: enabledTotal is
// 2, X subtracts 1 and Z adds 1, giving 2 (Y off, Z on).
QList<qint64> ProfileManager::changeCounts(const QList<PluginProfile>& profiles,
                                           const QList<AudioPlugin>& currentPlugins)
{
    // Per key: how many of its plug-ins are on and off.
    struct Tally {
        qint64 enabled = 0;
        qint64 disabled = 0;
    };
    // No profiles gives an empty list and skips the tally.
    if (profiles.isEmpty())
        return {};
    QHash<QString, Tally> tallies;
    tallies.reserve(currentPlugins.size());
    qint64 enabledTotal = 0;
    for (const AudioPlugin& plugin : currentPlugins) {
        Tally& tally = tallies[plugin.key()];
        if (plugin.isEnabled) {
            ++tally.enabled;
            ++enabledTotal;
        } else {
            ++tally.disabled;
        }
    }
    QList<qint64> counts;
    counts.reserve(profiles.size());
    for (const PluginProfile& profile : profiles) {
        // Every enabled plug-in goes off unless its key is wanted; a wanted key none of whose
        // plug-ins is on turns all of them on.
        qint64 count = enabledTotal;
        for (const QString& key : profile.enabledPlugins) {
            const auto found = tallies.constFind(key);
            // Wanted keys with no current plug-in add nothing.
            if (found != tallies.constEnd())
                count += found->enabled > 0 ? -found->enabled : found->disabled;
        }
        counts.append(count);
    }
    return counts;
}

// Profiles whose id is not in profileIds are untouched, but the file is rewritten even when none
// match; with asEnabled false the keys join allPluginKeys only.
void ProfileManager::addPluginsToProfiles(const QList<AudioPlugin>& plugins, const QSet<QUuid>& profileIds,
                                          bool asEnabled)
{
    waitUntilLoaded();
    const QSet<QString> keys = keySet(plugins);
    for (PluginProfile& profile : m_profiles) {
        if (!profileIds.contains(profile.id))
            continue;
        profile.allPluginKeys.unite(keys);
        if (asEnabled)
            profile.enabledPlugins.unite(keys);
        profile.totalPluginCount += plugins.size();
    }
    saveProfiles();
}

// The keys join allPluginKeys of every profile but no enabledPlugins set, so applying such a
// profile would turn these plug-ins off.
void ProfileManager::dismissNewPlugins(const QList<AudioPlugin>& plugins)
{
    waitUntilLoaded();
    const QSet<QString> keys = keySet(plugins);
    for (PluginProfile& profile : m_profiles)
        profile.allPluginKeys.unite(keys);
    saveProfiles();
}

std::optional<PluginProfile> ProfileManager::readProfileFile(const QString& filePath, QString* reason)
{
    const SmallFileRead file = readSmallFile(filePath, kMaxImportBytes);
    QString failure;
    // The checks run in this order, so a missing file is reported as missing and a too-large file
    // by its size before any other read failure; whitespace-only content counts as empty.
    if (file.state == SmallFileRead::State::missing)
        failure = QStringLiteral("The file could not be read: it does not exist.");
    else if (file.tooLarge)
        failure = QStringLiteral("The file is too large to be a profile.");
    else if (file.state == SmallFileRead::State::unreadable)
        failure = QStringLiteral("The file could not be read: %1.").arg(file.reason);
    else if (file.bytes.trimmed().isEmpty())
        failure = QStringLiteral("The file is empty.");
    std::optional<PluginProfile> profile;
    if (failure.isEmpty()) {
        DecodeError error;
        const auto document = ProfileDocument::read(file.bytes, &error);
        // A document that parses but carries no profile is refused as well.
        if (document && document->profile)
            profile = document->profile;
        else
            failure = QStringLiteral("The file is not a profile: %1").arg(error.message);
    }
    // On success the reason is left empty.
    if (reason)
        *reason = failure;
    return profile;
}

void ProfileManager::addImportedProfile(PluginProfile profile)
{
    waitUntilLoaded();
    // A fresh id keeps repeated imports of one file apart, since deleteProfile and updateProfile
    // match by id.
    profile.id = QUuid::createUuid();
    m_profiles.append(std::move(profile));
    saveProfiles();
}

QString ProfileManager::importProfile(const QString& filePath)
{
    QString reason;
    std::optional<PluginProfile> profile = readProfileFile(filePath, &reason);
    if (profile)
        addImportedProfile(std::move(*profile));
    // An empty string means the profile was added.
    return reason;
}

void ProfileManager::saveProfileFromSelection(const QString& name, const QList<AudioPlugin>& selectedPlugins,
                                              const QList<AudioPlugin>& allPlugins)
{
    waitUntilLoaded();
    PluginProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.createdAt = now();
    // The selected plug-ins become the enabled set whatever their current state; the total and
    // allPluginKeys cover allPlugins.
    profile.enabledPlugins = keySet(selectedPlugins);
    profile.totalPluginCount = allPlugins.size();
    profile.allPluginKeys = keySet(allPlugins);
    m_profiles.append(std::move(profile));
    saveProfiles();
}
