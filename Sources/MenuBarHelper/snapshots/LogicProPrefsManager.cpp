/*
 * Saves, restores and resets Logic Pro's preferences, which are a fixed list of items in the
 * user's Preferences folder, using the shared helpers in SnapshotCore. Each public operation first
 * takes a store lock through beginWork, and returns the lock's refusal as its error when the lock
 * is not held. A snapshot is a folder under the data-file root that holds copies of whichever
 * listed items exist now. A restore copies back only those known names, after saving the current
 * items to a timestamped folder. A reset first takes a snapshot with the before-reset label, then
 * moves the live items into a backup folder.
 */
#include "MenuBarHelper/snapshots/LogicProPrefsManager.h"

#include "MenuBarHelper/snapshots/SnapshotFiles.h"
#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include <QFileInfo>

namespace {
using Error = LogicProPrefsError;
} // namespace

QString LogicProPrefsError::errorDescription() const
{
    // prefsNotFound gets its own text and ignores the message. Every other case goes to the shared
    // table, which reads the case as an int, so a case's position picks its prefix.
    if (kind == Case::prefsNotFound)
        return QStringLiteral("No Logic Pro preference files found.");
    return SnapshotCore::errorDescription(static_cast<int>(kind), message);
}

std::vector<QString> LogicProPrefsManager::prefItems()
{
    const QString folder = preferencesFolder();
    // These are candidate names only: any of them may be missing, and presentItems keeps the ones
    // that exist.
    return {folder + QStringLiteral("/com.apple.logic10.plist"), folder + QStringLiteral("/com.apple.logic10"),
            folder + QStringLiteral("/com.apple.logic.pro.cs")};
}

QString LogicProPrefsManager::preferencesFolder()
{
    return Paths::user(QStringLiteral("/Library/Preferences"));
}

QString LogicProPrefsManager::snapshotRoot()
{
    return Paths::dataFile(QStringLiteral("LogicProSnapshots"));
}

std::vector<QString> LogicProPrefsManager::presentItems() const
{
    std::vector<QString> present;
    for (const QString& item : prefItems()) {
        if (SnapshotFiles::exists(item))
            present.push_back(item);
    }
    return present;
}

bool LogicProPrefsManager::isLogicProInstalled() const
{
    // The snapshot root counts too, so after a reset has moved every item away, Logic Pro still
    // shows as installed and its snapshots stay listable.
    return !presentItems().empty() || QFileInfo::exists(snapshotRoot());
}

std::vector<LogicProSnapshot> LogicProPrefsManager::listSnapshots() const
{
    return SnapshotCore::listSnapshots(snapshotRoot());
}

std::vector<SnapshotCore::LeftoverPlace> LogicProPrefsManager::leftoverPlaces() const
{
    // In the Preferences folder only names with these two prefixes are listed, which are the
    // folders restore and reset make. The snapshot root is listed with no prefixes.
    return {{preferencesFolder(), {QStringLiteral("LogicPro_BeforeRestore_"), QStringLiteral("LogicPro_Backup_")}},
            {snapshotRoot(), {}}};
}

PrefsResult<LogicProSnapshot, LogicProPrefsError> LogicProPrefsManager::createSnapshot(const QString& label) const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::snapshotFailed, hold.refusal()};
    const std::vector<QString> present = presentItems();
    if (present.empty())
        return Error{Error::Case::prefsNotFound, {}};
    // Every present item is checked before the root or any folder is made, so one unrestorable
    // link stops the snapshot with nothing written.
    for (const QString& item : present) {
        if (QString refusal = SnapshotCore::unrestorableLink(item, preferencesFolder()); !refusal.isEmpty())
            return Error{Error::Case::snapshotFailed, refusal};
    }
    if (QString reason = m_fm->makePath(snapshotRoot()); !reason.isEmpty())
        return Error{Error::Case::fileManager, reason};

    const QString cleaned = SnapshotCore::cleanLabel(label);
    const QString folder = newFolderPath(snapshotRoot(), cleaned);
    std::vector<SnapshotCore::StagedCopy> copies;
    copies.reserve(present.size());
    for (const QString& item : present)
        copies.push_back({item, SnapshotFiles::fileName(item)});
    // Each item is copied under its own file name, flat inside the new folder.
    if (QString reason = SnapshotCore::buildFolder(*m_fm, folder, copies); !reason.isEmpty())
        return Error{Error::Case::snapshotFailed, SnapshotCore::savingFailure(reason, QStringLiteral("Logic Pro"))};
    // The record's date is the clock's time now, and its size is measured from the folder just
    // built.
    return SnapshotCore::recordFor(folder, cleaned, m_clock->now());
}

std::optional<LogicProPrefsError> LogicProPrefsManager::restoreSnapshot(const LogicProSnapshot& snapshot) const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::restoreFailed, hold.refusal()};
    // Only the known item names are restored; anything else in the folder never lands.
    SnapshotCore::RestorePlan plan;
    plan.what = QStringLiteral("Logic Pro");
    plan.label = snapshot.label;
    plan.stagingParent = preferencesFolder();
    QStringList names;
    for (const QString& item : prefItems())
        names << SnapshotFiles::fileName(item);
    SnapshotCore::addKnownEntries(plan, snapshot.path(), preferencesFolder(), names);
    // A plan with no copies is refused here only when addKnownEntries gave no refusal of its own.
    if (plan.copies.empty() && plan.refusal.isEmpty())
        return Error{Error::Case::restoreFailed, SnapshotCore::kEmptySnapshotText};

    plan.backupFolder =
        preferencesFolder() + QStringLiteral("/LogicPro_BeforeRestore_") + SnapshotCore::timeText(m_clock->now());
    // Only items that exist now are backed up; a known name that is absent gets no backup entry.
    for (const QString& item : presentItems())
        plan.backups.push_back({item, plan.backupFolder + u'/' + SnapshotFiles::fileName(item)});

    const auto failure = SnapshotCore::restore(*m_fm, std::move(plan));
    if (!failure)
        return std::nullopt;
    return Error{Error::Case::restoreFailed, failure->describe(QStringLiteral("Could not back up current prefs: "))};
}

std::optional<LogicProPrefsError> LogicProPrefsManager::resetPreferences() const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::resetFailed, hold.refusal()};
    const std::vector<QString> present = presentItems();
    if (present.empty())
        return Error{Error::Case::prefsNotFound, {}};
    // If this snapshot fails, nothing has been moved yet, and its own error, snapshotFailed or
    // prefsNotFound, comes back unchanged.
    if (auto made = createSnapshot(SnapshotCore::kBeforeResetLabel); !made.ok())
        return made.error();

    // The backup sits beside the live items under the "LogicPro_Backup_" prefix, which
    // leftoverPlaces names for the sweep.
    const QString backup =
        preferencesFolder() + QStringLiteral("/LogicPro_Backup_") + SnapshotCore::timeText(m_clock->now());
    std::vector<SnapshotCore::Move> moves;
    moves.reserve(present.size());
    for (const QString& item : present)
        moves.push_back({item, backup + u'/' + SnapshotFiles::fileName(item)});
    // A failed move puts the moved items back one by one, so the live preferences are never half
    // reset; the error names any that could not go back.
    if (QString reason = SnapshotCore::moveIntoFolder(*m_fm, backup, moves); !reason.isEmpty())
        return Error{Error::Case::resetFailed, reason};
    return std::nullopt;
}
