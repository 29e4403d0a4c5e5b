#include "operations/MovePlanning.h"

#include "operations/MoveReport.h"

#include <QFile>

using MoveReport::describePlugin;

namespace MovePlanning {

namespace {

MovePlan refusedPlan(PluginError error, QString reason)
{
    return {std::nullopt, std::move(error), std::move(reason)};
}

} // namespace

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino, static_cast<mode_t>(info.st_mode & S_IFMT), info.st_mtim};
}

// The bundle stands at the destination: the very file that was planned (on another file
// system, where a copy has a new inode, the copy that kept its type and time).
bool hasArrived(const PlannedMove& move)
{
    const std::optional<Identity> there = identityOf(move.paths.destination);
    if (!there)
        return false;
    if (!move.crossDevice)
        return there->device == move.identity.device && there->inode == move.identity.inode;
    return there->type == move.identity.type && there->modified.tv_sec == move.identity.modified.tv_sec &&
           there->modified.tv_nsec == move.identity.modified.tv_nsec;
}

// The planned bundle no longer stands at the source.
bool hasLeft(const PlannedMove& move)
{
    const std::optional<Identity> there = identityOf(move.paths.source);
    return !there || there->device != move.identity.device || there->inode != move.identity.inode;
}

bool verifyMoved(const PlannedMove& move)
{
    return hasArrived(move) && hasLeft(move);
}

// What a batch's journal keeps of a planned move, and the move again from it.
BatchJournal::Entry journalEntry(const PlannedMove& move)
{
    return {move.plugin.name,
            PluginFormats::rawValue(move.plugin.format),
            !move.plugin.isEnabled,
            move.paths.source,
            move.paths.destination,
            static_cast<quint64>(move.identity.device),
            static_cast<quint64>(move.identity.inode),
            static_cast<quint32>(move.identity.type),
            static_cast<qint64>(move.identity.modified.tv_sec),
            static_cast<qint64>(move.identity.modified.tv_nsec),
            move.crossDevice,
            move.logId,
            move.route.privileged,
            false};
}

PlannedMove plannedMove(const BatchJournal::Entry& entry)
{
    PlannedMove move;
    move.paths = {entry.source, entry.destination};
    move.identity.device = static_cast<dev_t>(entry.device);
    move.identity.inode = static_cast<ino_t>(entry.inode);
    move.identity.type = static_cast<mode_t>(entry.type);
    move.identity.modified.tv_sec = static_cast<time_t>(entry.modifiedSeconds);
    move.identity.modified.tv_nsec = static_cast<long>(entry.modifiedNanoseconds);
    move.paths.sourceWasLink = S_ISLNK(move.identity.type);
    move.crossDevice = entry.crossDevice;
    move.route.privileged = entry.privileged;
    move.logId = entry.id;
    return move;
}

// The planned bundle still stands at the source, untouched by the move.
bool stillAtSource(const PlannedMove& move)
{
    return !hasLeft(move);
}

// Why the bundle at `path` may not be moved or removed, or an empty string: its text is
// refused with `textReason` (holding %1 for the path); a folder of its that really lies
// elsewhere, through a link, is named.
QString refusalOf(const QString& path, PluginFormat format, const DisabledLayout::RealFolders& folders,
                  const QString& textReason)
{
    if (!DisabledLayout::isLayoutPathText(path, format))
        return textReason.arg(path);
    if (folders.realmOf(path, format) == DisabledLayout::Realm::outside)
        return QStringLiteral("%1 really lies in %2, which is not a plug-in folder or a disabled folder")
            .arg(path, DisabledLayout::realPath(DisabledLayout::parentFolder(path)));
    return {};
}

// Plans one move against the disk. A disable's destination is a free name, also against
// `reserved` (destinations planned earlier in the same batch), to which it is added.
MovePlan planMove(const AudioPlugin& plugin, QSet<QString>* reserved, const DisabledLayout::RealFolders& folders)
{
    const QString& source = plugin.currentPath;
    if (const QString reason =
            refusalOf(source, plugin.format, folders,
                      QStringLiteral("its path is not a bundle in the plug-in folders or the disabled layout: %1"));
        !reason.isEmpty()) {
        return refusedPlan(PluginError::invalidPath(reason), reason);
    }
    const std::optional<Identity> identity = identityOf(source);
    if (!identity)
        return refusedPlan(PluginError::fileNotFound(source), QStringLiteral("not found at %1").arg(source));
    const bool disable = plugin.isEnabled;
    const QString destination = disable ? DisabledLayout::disableDestination(plugin, reserved) : plugin.originalPath;
    if (const QString reason =
            refusalOf(destination, plugin.format, folders,
                      QStringLiteral("its destination is not in the plug-in folders or the disabled layout: %1"));
        !reason.isEmpty()) {
        return refusedPlan(PluginError::invalidPath(reason), reason);
    }
    if (!disable) {
        if (DisabledLayout::pathExists(destination) || (reserved && reserved->contains(destination))) {
            // Moving onto an occupant would nest the bundle inside it (or replace it).
            return refusedPlan(
                PluginError::invalidPath(
                    QStringLiteral("an item already exists at %1, so %2 was not enabled and nothing was changed")
                        .arg(destination, describePlugin(plugin))),
                QStringLiteral("an item already exists at %1").arg(destination));
        }
        if (reserved)
            reserved->insert(destination);
    }
    PlannedMove move{plugin,
                     {source, destination, S_ISLNK(identity->type)},
                     *identity,
                     false,
                     DisabledLayout::routeFor(plugin, folders)};
    move.paths.sourceFolder = DisabledLayout::realPath(DisabledLayout::parentFolder(source));
    move.paths.destinationFolder = DisabledLayout::realPath(DisabledLayout::parentFolder(destination));
    move.paths.destinationFolderIsNew = !DisabledLayout::pathExists(DisabledLayout::parentFolder(destination));
    move.crossDevice = DisabledLayout::crossesDevices(source, destination);
    if (move.crossDevice)
        DisabledLayout::addStagingNames(move.paths);
    return {std::move(move), {}, {}};
}

BatchPlan planBatch(const QList<AudioPlugin>& plugins)
{
    BatchPlan plan;
    QSet<QString> reserved;
    QSet<QString> sources;
    const DisabledLayout::RealFolders folders;
    plan.moves.reserve(plugins.size());
    for (const AudioPlugin& plugin : plugins) {
        if (sources.contains(plugin.currentPath)) {
            plan.refused.append({plugin, QStringLiteral("listed more than once")});
            continue;
        }
        MovePlan planned = planMove(plugin, &reserved, folders);
        if (!planned.move) {
            plan.refused.append({plugin, planned.reason});
            continue;
        }
        sources.insert(plugin.currentPath);
        plan.moves.append(std::move(*planned.move));
    }
    return plan;
}

// Removes what a move that did not finish left under its staging names (names no one
// but this move uses), as the user. Says what happened, for the item's reason.
QString removeLeftoversOf(const PlannedMove& move)
{
    QString note;
    for (const QString& name : move.stagingNames()) {
        if (!DisabledLayout::pathExists(name))
            continue;
        note += DisabledLayout::removeTree(name)
                    ? QStringLiteral("; the partial copy at %1 was removed").arg(name)
                    : QStringLiteral("; a partial copy is left at %1, hidden, until it can be removed").arg(name);
    }
    return note;
}

} // namespace MovePlanning
