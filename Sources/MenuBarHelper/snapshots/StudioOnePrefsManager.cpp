/*
 * Finds the installed Studio One and Studio Pro versions under the user's Library folders, and
 * snapshots, restores and resets their preference files. targetURLs decides which files count for
 * a version: fixed names in its prefs folder, plus fixed names in the first ARM64 subfolder found.
 * createSnapshot, restorePlan and resetPreferences all build on that list. Each of createSnapshot,
 * restoreSnapshot and resetPreferences first takes beginWork's StoreLock hold and returns the
 * hold's refusal as an error when it cannot be had. Snapshots live under the data folder, in one
 * subfolder per version id.
 */
#include "MenuBarHelper/snapshots/StudioOnePrefsManager.h"

#include "MenuBarHelper/snapshots/SnapshotFiles.h"
#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include <QFileInfo>

#include <algorithm>

namespace {
using Error = StudioOnePrefsError;

// The folder is taken relative to the home folder through Paths::user, and a version folder's name
// must begin with the prefix, matched case-sensitively.
struct VersionSource {
    const char* folder; // under the home folder
    const char* prefix;
};
// Both sources are scanned and their versions merged into one list, so a machine with folders
// under both lists them all.
constexpr VersionSource kVersionSources[] = {
    {"/Library/Application Support/PreSonus", "Studio One"},
    {"/Library/Application Support/Fender", "Studio Pro"},
};

// A failed listing (nullopt) counts as holding nothing, so an unreadable folder matches no name
// instead of raising an error.
bool contains(const std::optional<std::vector<QString>>& entries, const QString& name)
{
    return entries && std::find(entries->cbegin(), entries->cend(), name) != entries->cend();
}

// The first architecture sub-folder name that `exists` accepts; empty for none.
template <typename Exists>
QString firstSubfolder(Exists exists)
{
    // The order of arm64SubfolderNames decides: when both "ARM64" and "Arm64" exist, "ARM64" is
    // taken and the other is ignored.
    for (const QString& name : StudioOnePrefsManager::arm64SubfolderNames()) {
        if (exists(name))
            return name;
    }
    return {};
}
} // namespace

// notFound has fixed text of its own; every other kind goes to SnapshotCore by its enum value as
// an int, together with the message.
QString StudioOnePrefsError::errorDescription() const
{
    if (kind == Case::notFound)
        return QStringLiteral("No Studio One preference files found.");
    return SnapshotCore::errorDescription(static_cast<int>(kind), message);
}

// These are looked up directly in a version's prefs folder, and targetURLs skips any that are
// absent.
const QStringList& StudioOnePrefsManager::targetNames()
{
    static const QStringList names{QStringLiteral("Studio One.settings"), QStringLiteral("Studio Pro.settings"),
                                   QStringLiteral("WindowState.settings"), QStringLiteral("Surface Data[1]")};
    return names;
}

// These are looked up only inside the ARM64 subfolder that firstSubfolder picks, never at the top
// level.
const QStringList& StudioOnePrefsManager::arm64TargetNames()
{
    static const QStringList names{QStringLiteral("Vstplugins.settings")};
    return names;
}

const QStringList& StudioOnePrefsManager::arm64SubfolderNames()
{
    static const QStringList names{QStringLiteral("ARM64"), QStringLiteral("Arm64")};
    return names;
}

QString StudioOnePrefsManager::snapshotRoot()
{
    return Paths::dataFile(QStringLiteral("StudioOneSnapshots"));
}

QString StudioOnePrefsManager::snapshotFolder(const QString& versionId)
{
    return snapshotRoot() + u'/' + versionId;
}

bool StudioOnePrefsManager::isInstalled() const
{
    // A leftover snapshot folder also counts as installed, so snapshots of a version whose prefs
    // folder is gone stay reachable.
    return !installedVersions().empty() || QFileInfo::exists(snapshotRoot());
}

std::vector<StudioOneVersion> StudioOnePrefsManager::installedVersions() const
{
    std::vector<StudioOneVersion> versions;
    for (const VersionSource& source : kVersionSources) {
        const QString folder = Paths::user(QString::fromUtf8(source.folder));
        const auto entries = SnapshotCore::visibleEntries(folder);
        if (!entries)
            continue;
        for (const QString& name : *entries) {
            const QString path = folder + u'/' + name;
            // Plain files whose names carry the prefix are skipped, as are names that differ from
            // it only in case.
            if (name.startsWith(QString::fromUtf8(source.prefix), Qt::CaseSensitive) && QFileInfo(path).isDir())
                versions.push_back({name, name, QUrl::fromLocalFile(path)});
        }
    }
    // Sorting by name spans both sources, and stable_sort keeps source order among equal names.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const StudioOneVersion& a, const StudioOneVersion& b) { return a.name < b.name; });
    return versions;
}

std::vector<SnapshotCore::LeftoverPlace> StudioOnePrefsManager::leftoverPlaces() const
{
    std::vector<SnapshotCore::LeftoverPlace> places;
    // The two prefixes are the ones restorePlan and resetPreferences give the folders they create
    // in a prefs folder, so leftovers of both are found there.
    for (const StudioOneVersion& version : installedVersions())
        places.push_back(
            {version.prefsPath(), {QStringLiteral("Rackhand_BeforeRestore_"), QStringLiteral("Rackhand_Backup_")}});
    // A missing snapshot root lists as nullopt, and no snapshot places are added.
    if (const auto folders = SnapshotCore::visibleEntries(snapshotRoot())) {
        for (const QString& name : *folders)
            places.push_back({snapshotFolder(name), {}});
    }
    return places;
}

std::vector<StudioOnePrefsManager::Item> StudioOnePrefsManager::targetURLs(const StudioOneVersion& version) const
{
    const QString prefs = version.prefsPath();
    std::vector<Item> items;
    for (const QString& name : targetNames()) {
        if (SnapshotFiles::exists(prefs + u'/' + name))
            items.push_back({prefs + u'/' + name, {}});
    }
    // Top-level items carry an empty subfolder, and ARM64 items carry the subfolder's name so a
    // snapshot keeps them in the same relative place.
    const QString subfolder =
        firstSubfolder([&prefs](const QString& name) { return SnapshotFiles::exists(prefs + u'/' + name); });
    if (subfolder.isEmpty())
        return items;
    for (const QString& name : arm64TargetNames()) {
        const QString path = prefs + u'/' + subfolder + u'/' + name;
        if (SnapshotFiles::exists(path))
            items.push_back({path, subfolder});
    }
    return items;
}

std::vector<StudioOneSnapshot> StudioOnePrefsManager::listSnapshots(const StudioOneVersion& version) const
{
    std::vector<StudioOneSnapshot> snapshots;
    // Every listed snapshot is tagged with the version's id.
    for (PrefsSnapshot& listed : SnapshotCore::listSnapshots(snapshotFolder(version.id)))
        snapshots.push_back({std::move(listed), version.id});
    return snapshots;
}

PrefsResult<StudioOneSnapshot, StudioOnePrefsError>
StudioOnePrefsManager::createSnapshot(const QString& label, const StudioOneVersion& version) const
{
    // The hold is taken before the targets are read, so the files listed are the files copied.
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::snapshotFailed, hold.refusal()};
    const std::vector<Item> present = targetURLs(version);
    if (present.empty())
        return Error{Error::Case::notFound, {}};
    // Any item for which unrestorableLink gives a refusal stops the whole snapshot before any
    // folder is made.
    for (const Item& item : present) {
        if (QString refusal = SnapshotCore::unrestorableLink(item.path, version.prefsPath()); !refusal.isEmpty())
            return Error{Error::Case::snapshotFailed, refusal};
    }
    const QString versionFolder = snapshotFolder(version.id);
    // makePath returns empty text on success and a reason otherwise.
    if (QString reason = m_fm->makePath(versionFolder); !reason.isEmpty())
        return Error{Error::Case::fileManager, reason};

    const QString cleaned = SnapshotCore::cleanLabel(label);
    const QString folder = newFolderPath(versionFolder, cleaned);
    // An item's place in the snapshot follows the list it came from, never its path's text.
    std::vector<SnapshotCore::StagedCopy> copies;
    copies.reserve(present.size());
    for (const Item& item : present) {
        const QString name = SnapshotFiles::fileName(item.path);
        // The name inside the snapshot is relative, for example "WindowState.settings" or
        // "ARM64/Vstplugins.settings".
        copies.push_back({item.path, item.subfolder.isEmpty() ? name : item.subfolder + u'/' + name});
    }
    // A snapshot of the same name from the same second is replaced whole, never half.
    if (QString reason = SnapshotCore::buildFolder(*m_fm, folder, copies, true); !reason.isEmpty())
        return Error{Error::Case::snapshotFailed, SnapshotCore::savingFailure(reason, version.name)};
    // The record takes its time from the clock, not from the folder.
    return StudioOneSnapshot{SnapshotCore::recordFor(folder, cleaned, m_clock->now()), version.id};
}

SnapshotCore::RestorePlan StudioOnePrefsManager::restorePlan(const QString& snapshotPath,
                                                             const StudioOneVersion& version) const
{
    // Only the known names land; any other entry of the snapshot stays where it is.
    const QString prefs = version.prefsPath();
    SnapshotCore::RestorePlan plan;
    plan.what = version.name;
    plan.stagingParent = prefs;
    // No hold is taken here; restoreSnapshot calls this under its own hold.
    SnapshotCore::addKnownEntries(plan, snapshotPath, prefs, targetNames());
    const auto entries = SnapshotCore::visibleEntries(snapshotPath);
    // The subfolder is chosen from the snapshot's entries, not from the live prefs, and it must be
    // a folder there.
    const QString subfolder = firstSubfolder(
        [&](const QString& name) { return contains(entries, name) && QFileInfo(snapshotPath + u'/' + name).isDir(); });
    if (!subfolder.isEmpty())
        SnapshotCore::addKnownEntries(plan, snapshotPath, prefs, arm64TargetNames(), subfolder);
    // Backups cover every target present now, including files the snapshot lacks, so none is lost
    // when restored files land.
    plan.backupFolder = prefs + QStringLiteral("/Rackhand_BeforeRestore_") + SnapshotCore::timeText(m_clock->now());
    for (const Item& item : targetURLs(version))
        plan.backups.push_back({item.path, plan.backupFolder + u'/' + SnapshotFiles::fileName(item.path)});
    return plan;
}

std::optional<StudioOnePrefsError> StudioOnePrefsManager::restoreSnapshot(const StudioOneSnapshot& snapshot,
                                                                          const StudioOneVersion& version) const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::restoreFailed, hold.refusal()};
    SnapshotCore::RestorePlan plan = restorePlan(snapshot.path(), version);
    plan.label = snapshot.label;
    // A plan with a refusal is still passed on to SnapshotCore::restore; only a plan with no
    // copies and no refusal counts as an empty snapshot.
    if (plan.copies.empty() && plan.refusal.isEmpty())
        return Error{Error::Case::restoreFailed, SnapshotCore::kEmptySnapshotText};
    const auto failure = SnapshotCore::restore(*m_fm, std::move(plan));
    if (!failure)
        return std::nullopt;
    // The prefix is given to describe, which shapes the failure's text.
    return Error{Error::Case::restoreFailed, failure->describe(QStringLiteral("Could not back up current prefs: "))};
}

std::optional<StudioOnePrefsError> StudioOnePrefsManager::resetPreferences(const StudioOneVersion& version) const
{
    // createSnapshot below takes a second hold inside this one; nested holds in one process share
    // the one lock.
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::resetFailed, hold.refusal()};
    const std::vector<Item> present = targetURLs(version);
    if (present.empty())
        return Error{Error::Case::notFound, {}};
    // A snapshot is made before anything moves, and its error is returned unchanged, whatever its
    // kind.
    if (auto made = createSnapshot(SnapshotCore::kBeforeResetLabel, version); !made.ok())
        return made.error();

    // The current files are moved, not deleted, into a time-stamped folder inside the prefs
    // folder.
    const QString backup =
        version.prefsPath() + QStringLiteral("/Rackhand_Backup_") + SnapshotCore::timeText(m_clock->now());
    std::vector<SnapshotCore::Move> moves;
    moves.reserve(present.size());
    for (const Item& item : present)
        moves.push_back({item.path, backup + u'/' + SnapshotFiles::fileName(item.path)});
    if (QString reason = SnapshotCore::moveIntoFolder(*m_fm, backup, moves); !reason.isEmpty())
        return Error{Error::Case::resetFailed, reason};
    return std::nullopt;
}
