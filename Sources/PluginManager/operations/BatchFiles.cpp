#include "operations/BatchFiles.h"

#include "Platform/Paths.h"
#include "catalogue/DisabledLayout.h"
#include "catalogue/PluginModels.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kScriptPrefix = QStringLiteral("rackhand_batch_");
const QString kProgressPrefix = QStringLiteral("rackhand_progress_");
// The counting line starts with this step; a script's moves are counted by it.
constexpr char kCountStep[] = "n=$((n+1))";

QString scriptName(const QString& runId)
{
    return kScriptPrefix + runId + QStringLiteral(".sh");
}

QString progressName(const QString& runId)
{
    return kProgressPrefix + runId + QStringLiteral(".txt");
}

// The run id in a batch file's name.
QString runIdOf(const QString& name)
{
    const QString prefix = name.startsWith(kScriptPrefix) ? kScriptPrefix : kProgressPrefix;
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.mid(prefix.size(), dot > prefix.size() ? dot - prefix.size() : -1);
}

int openForLock(const QByteArray& path)
{
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Run ids of batch scripts some process still holds: a script runs them.
QSet<QString> liveRuns()
{
    QSet<QString> live;
    const QDir temp(Paths::tempDir());
    for (const QString& name : temp.entryList({kScriptPrefix + u'*'}, QDir::Files | QDir::System | QDir::Hidden)) {
        const int fd = openForLock(QFile::encodeName(temp.filePath(name)));
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            live.insert(runIdOf(name));
        ::close(fd);
    }
    return live;
}

// Removes one batch file that no running batch holds: a folder or a link of ours under its
// name, or our own regular file that no one holds a lock on.
void removeUnheld(const QDir& temp, const QString& name)
{
    const QByteArray path = QFile::encodeName(temp.filePath(name));
    // A folder or a link left under one of these names would otherwise stay for good.
    struct stat entry {};
    if (::lstat(path.constData(), &entry) == 0 && entry.st_uid == ::geteuid() &&
        (S_ISDIR(entry.st_mode) || S_ISLNK(entry.st_mode))) {
        DisabledLayout::removeTree(temp.filePath(name));
        return;
    }
    const int fd = openForLock(path);
    if (fd < 0)
        return;
    struct stat info {};
    // Only our own regular files, and only when no running batch holds them.
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.constData());
    ::close(fd);
}

} // namespace

namespace BatchFiles {

QString scriptPath(const QUuid& id)
{
    return Paths::tempDir() + u'/' + scriptName(uuidString(id));
}

QString progressPath(const QUuid& id)
{
    return Paths::tempDir() + u'/' + progressName(uuidString(id));
}

QString countLine(const QString& progressFile)
{
    return QLatin1String(kCountStep) + QStringLiteral(" && printf '%d' $n 2>/dev/null > ") +
           DisabledLayout::shellQuote(progressFile);
}

int movesInScript(const QString& scriptFile)
{
    QFile file(scriptFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int moves = 0;
    while (!file.atEnd()) {
        if (file.readLine().startsWith(kCountStep))
            ++moves;
    }
    return moves;
}

std::optional<Files> liveBatch()
{
    const QSet<QString> live = liveRuns();
    if (live.isEmpty())
        return std::nullopt;
    const QString runId = *live.cbegin();
    const QDir temp(Paths::tempDir());
    return Files{temp.filePath(scriptName(runId)), temp.filePath(progressName(runId))};
}

bool earlierBatchRunning()
{
    return !liveRuns().isEmpty();
}

bool removeStale()
{
    const QSet<QString> live = liveRuns();
    const QDir temp(Paths::tempDir());
    const QStringList names = temp.entryList({kScriptPrefix + u'*', kProgressPrefix + u'*'},
                                             QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        // A running script's files stay: it reads the one and writes the other.
        if (!live.contains(runIdOf(name)))
            removeUnheld(temp, name);
    }
    return !live.isEmpty();
}

Lock::Lock(const QString& path) : m_fd(openForLock(QFile::encodeName(path)))
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_SH | LOCK_NB);
}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace BatchFiles
