/*
 * Saves, restores and resets Pro Tools preferences, which live as one whole folder, so every
 * operation acts on that folder as a unit rather than on single files. Each operation holds the
 * store lock for its whole run. A snapshot is a full copy of the folder under the data-file root.
 * A restore copies a snapshot back into the live folder's place and first renames the current
 * folder to a sibling. A reset takes a before-reset snapshot, then renames the live folder to a
 * "Backup" sibling.
 */
#include "MenuBarHelper/snapshots/ProToolsPrefsManager.h"

#include "MenuBarHelper/snapshots/SnapshotFiles.h"
#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include <QFileInfo>

namespace {
using Error = ProToolsPrefsError;

// A sibling of the live folder: "Pro Tools (<what> <time>)".
QString siblingName(const QString& what, const QDateTime& now)
{
    // The name has the form "Pro Tools (Backup yyyy-MM-dd_HHmmss)", placed in the live folder's
    // parent folder.
    return SnapshotFiles::parentPath(ProToolsPrefsManager::preferencesFolder()) + QStringLiteral("/Pro Tools (") +
           what + u' ' + SnapshotCore::timeText(now) + u')';
}
} // namespace

QString ProToolsPrefsError::errorDescription() const
{
    if (kind == Case::prefsNotFound)
        return QStringLiteral("Pro Tools preferences folder not found.");
    return SnapshotCore::errorDescription(static_cast<int>(kind), message);
}

QString ProToolsPrefsManager::preferencesFolder()
{
    return Paths::user(QStringLiteral("/Library/Preferences/Avid/Pro Tools"));
}

QString ProToolsPrefsManager::snapshotRoot()
{
    return Paths::dataFile(QStringLiteral("ProToolsSnapshots"));
}

bool ProToolsPrefsManager::isProToolsInstalled() const
{
    // The snapshot root counts too, so snapshots stay listable after a reset has renamed the live
    // folder away.
    return SnapshotFiles::exists(preferencesFolder()) || QFileInfo::exists(snapshotRoot());
}

std::vector<ProToolsSnapshot> ProToolsPrefsManager::listSnapshots() const
{
    return SnapshotCore::listSnapshots(snapshotRoot());
}

std::vector<SnapshotCore::LeftoverPlace> ProToolsPrefsManager::leftoverPlaces() const
{
    // The backups are the live folder itself, renamed: never made empty, never swept.
    return {{SnapshotFiles::parentPath(preferencesFolder()), {}}, {snapshotRoot(), {}}};
}

PrefsResult<ProToolsSnapshot, ProToolsPrefsError> ProToolsPrefsManager::createSnapshot(const QString& label) const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::snapshotFailed, hold.refusal()};
    // The link check runs on the whole folder, measured against its parent, before the snapshot
    // root is made.
    if (!SnapshotFiles::exists(preferencesFolder()))
        return Error{Error::Case::prefsNotFound, {}};
    if (QString refusal =
            SnapshotCore::unrestorableLink(preferencesFolder(), SnapshotFiles::parentPath(preferencesFolder()));
        !refusal.isEmpty())
        return Error{Error::Case::snapshotFailed, refusal};
    if (QString reason = m_fm->makePath(snapshotRoot()); !reason.isEmpty())
        return Error{Error::Case::fileManager, reason};

    const QString cleaned = SnapshotCore::cleanLabel(label);
    const QString folder = newFolderPath(snapshotRoot(), cleaned);
    // buildCopy copies the folder to a staging name and renames it into place, so a failed copy
    // leaves no half-made snapshot.
    if (QString reason = SnapshotCore::buildCopy(*m_fm, folder, preferencesFolder()); !reason.isEmpty())
        return Error{Error::Case::snapshotFailed, SnapshotCore::savingFailure(reason, QStringLiteral("Pro Tools"))};
    return SnapshotCore::recordFor(folder, cleaned, m_clock->now());
}

std::optional<ProToolsPrefsError> ProToolsPrefsManager::restoreSnapshot(const ProToolsSnapshot& snapshot) const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::restoreFailed, hold.refusal()};
    // A snapshot that is a link holds no saved copy; restoring it would bring back whatever it
    // leads to now.
    if (SnapshotFiles::isLink(snapshot.path()))
        return Error{Error::Case::restoreFailed,
                     QStringLiteral("The snapshot is a link, not a saved copy; nothing was changed.")};
    // An empty or unreadable snapshot would replace the preferences with nothing.
    const auto entries = SnapshotCore::visibleEntries(snapshot.path());
    // An unreadable folder (nullopt) and an empty one are both refused before anything is touched.
    if (!entries || entries->empty())
        return Error{Error::Case::restoreFailed, SnapshotCore::kEmptySnapshotText};

    const QString live = preferencesFolder();
    SnapshotCore::RestorePlan plan;
    plan.what = QStringLiteral("Pro Tools");
    plan.label = snapshot.label;
    // Staging goes beside the live folder. The snapshot is copied there under the live folder's
    // own name, then placed at the live path.
    plan.stagingParent = SnapshotFiles::parentPath(live);
    plan.copies.push_back({snapshot.path(), SnapshotFiles::fileName(live)});
    plan.placements.push_back({SnapshotFiles::fileName(live), live});
    // There is a backup only when a live folder exists. It is renamed to "Pro Tools (Before
    // Restore <time>)", so nothing is deleted.
    if (SnapshotFiles::exists(live))
        plan.backups.push_back({live, siblingName(QStringLiteral("Before Restore"), m_clock->now())});

    const auto failure = SnapshotCore::restore(*m_fm, std::move(plan));
    if (!failure)
        return std::nullopt;
    return Error{Error::Case::restoreFailed, failure->describe(QStringLiteral("Could not move current prefs: "))};
}

std::optional<ProToolsPrefsError> ProToolsPrefsManager::resetPreferences() const
{
    const StoreLock::Hold hold = beginWork();
    if (!hold.held())
        return Error{Error::Case::resetFailed, hold.refusal()};
    if (!SnapshotFiles::exists(preferencesFolder()))
        return Error{Error::Case::prefsNotFound, {}};
    if (auto made = createSnapshot(SnapshotCore::kBeforeResetLabel); !made.ok())
        return made.error();
    const QString backup = siblingName(QStringLiteral("Backup"), m_clock->now());
    // Reset is a single rename of the whole folder, so there is no partly reset state to undo. A
    // failed rename leaves the folder where it was.
    if (QString reason = m_fm->moveItem(preferencesFolder(), backup); !reason.isEmpty())
        return Error{Error::Case::resetFailed, reason};
    return std::nullopt;
}
