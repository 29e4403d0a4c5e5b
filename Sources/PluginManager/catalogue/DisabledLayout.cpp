/*
 * Decides where a plug-in bundle goes when it is disabled or enabled, and carries the move out,
 * either directly or as a shell command for a privileged run. Path helpers work on text (fileName,
 * parentFolder) or on resolved folders (realPath). RealFolders caches each format's resolved
 * system and home roots so that realmOf can call a path system, home or outside; routeFor,
 * removalNeedsRights and isManagedBundlePath build on that. A direct move tries a no-replace
 * rename and, across file systems, copies under a hidden staging name, renames the copy into
 * place, then sets the original aside and removes it; the shell commands chain folder checks,
 * existence guards and the same steps with &&, so a failed test stops what follows.
 */
#include "catalogue/DisabledLayout.h"

#include "Platform/Diagnostics.h"
#include "Platform/HiddenAttribute.h"
#include "Platform/Paths.h"
#include "Platform/PluginFolderTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace DisabledLayout {

namespace {
// Callers pass errno straight after the failing call, before another call can overwrite it; the
// text is decoded with the local 8-bit encoding.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Characters a shell never reads as anything but part of a word.
bool isShellSafe(const QString& text)
{
    // An empty text is refused so that it gets quoted: an unquoted empty word would vanish from
    // the command line.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Only letters, digits and "/ . _ -" pass: "/Library/Caches/x.cache" stays bare, while a
        // space, quote or "$" anywhere makes the caller quote the text.
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'/' || c == u'.' || c == u'_' || c == u'-';
        if (!safe)
            return false;
    }
    return true;
}

// Declared ahead because copyEntry and copyRecursively call each other, one per directory level.
QString copyRecursively(const QString& source, const QString& destination, const struct stat& info);

// The times of the original, so the copy can be recognised as the bundle that left.
void copyTimes(const QByteArray& destination, const struct stat& info)
{
    // utimensat takes access time first, then modification time; AT_SYMLINK_NOFOLLOW sets a link's
    // own times rather than its target's.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, destination.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Creates `destination` afresh (never over an existing item) as a copy of `source`.
QString copyEntry(const QString& source, const QString& destination)
{
    struct stat info {};
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    // lstat rather than stat, so a symlink is copied as a link and never followed into what it
    // points at.
    if (::lstat(src.constData(), &info) != 0)
        return errnoText(errno);
    if (S_ISLNK(info.st_mode)) {
        // readlink does not terminate the text, so the buffer is cut to the returned length before
        // symlink reads it.
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(src.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0)
            return errnoText(errno);
        target.truncate(static_cast<qsizetype>(length));
        if (::symlink(target.constData(), dst.constData()) != 0)
            return errnoText(errno);
        copyTimes(dst, info);
        return {};
    }
    // Directories go through mkdir, which fails with EEXIST on an existing folder, so a copy never
    // merges into one.
    if (S_ISDIR(info.st_mode))
        return copyRecursively(source, destination, info);
    if (DisabledLayout::pathExists(destination))
        return QStringLiteral("%1 already exists").arg(destination);
    if (!QFile::copy(source, destination))
        return QStringLiteral("cannot copy %1 to %2").arg(source, destination);
    ::chmod(dst.constData(), info.st_mode & 07777);
    copyTimes(dst, info);
    return {};
}

QString copyRecursively(const QString& source, const QString& destination, const struct stat& info)
{
    const QByteArray dst = QFile::encodeName(destination);
    // mkdir gets the source's mode; the process umask may still clear bits of it.
    if (::mkdir(dst.constData(), info.st_mode & 07777) != 0)
        return errnoText(errno);
    const QDir dir(source);
    // Hidden and System include dot-files and special entries; NoDotAndDotDot keeps "." and ".."
    // out, which would recurse into the folder itself or its parent.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // The first failure stops the copy and leaves what was made so far; moveItem removes the
        // partial staging copy.
        QString reason = copyEntry(source + u'/' + entry, destination + u'/' + entry);
        if (!reason.isEmpty())
            return reason;
    }
    // Last: creating the entries changed the folder's times.
    copyTimes(dst, info);
    return {};
}

// rename() that fails with EEXIST rather than replace anything at `destination`.
int renameNoReplace(const QByteArray& source, const QByteArray& destination)
{
    // RENAME_NOREPLACE makes the test and the rename one step, so nothing at the destination is
    // ever replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS mean the kernel or file system lacks the flag; other errors such as EXDEV
    // reach the caller through errno.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: check, then rename (a window of a few instructions).
    struct stat existing {};
    // lstat, so even a dangling symlink at the destination counts as taken.
    if (::lstat(destination.constData(), &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(source.constData(), destination.constData());
}

QString quotedGuard(const char* test, const QString& path)
{
    // quotedGuard("! -e", "/a b") gives "[ ! -e '/a b' ] && ", a test that stops the chain when it
    // fails.
    return QStringLiteral("[ ") + QLatin1String(test) + u' ' + shellQuote(path) + QStringLiteral(" ] && ");
}

QString newToken()
{
    // A fresh random UUID in upper case without braces keeps two staging names from meeting.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString stagingName(const QString& folder, const char* kind)
{
    // stagingName("/x", "copy") gives "/x/.rackhand-copy-" followed by the token; the leading dot
    // hides the item and isStagingPath recognises it by the prefix.
    return folder + u'/' + stagingPrefix() + QLatin1String(kind) + u'-' + newToken();
}
} // namespace

void createCentralDisabledDirectoryIfNeeded()
{
    // The hidden attribute is set whether the folder already existed or was just made; a creation
    // error is only printed.
    const QString central = PluginFolderTable::centralDisabledDirectory();
    const std::filesystem::path centralPath(QFile::encodeName(central).toStdString());
    if (pathExists(central)) {
        setHiddenAttribute(central);
    } else {
        std::error_code error;
        std::filesystem::create_directories(centralPath, error);
        if (error)
            Diagnostics::print(QStringLiteral("Error creating central disabled directory: ") +
                               QString::fromLocal8Bit(error.message().c_str()));
        else
            setHiddenAttribute(central);
    }
    // One subfolder per format, named by its raw value; errors creating them are ignored.
    for (PluginFormat format : PluginFormats::allCases) {
        const QString sub = central + QLatin1Char('/') + PluginFormats::rawValue(format);
        if (!pathExists(sub)) {
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(sub).toStdString()), ignored);
        }
    }
}

QString destinationFolder(const AudioPlugin& plugin)
{
    // Waves bundles are set aside in a disabled folder beside their original version folder, not
    // in the central one.
    if (plugin.format == PluginFormat::wavesBundle)
        return parentFolder(plugin.originalPath) + u'/' + QLatin1String(PluginFolderTable::kWavesDisabledFolder);
    return PluginFolderTable::disableFolder(PluginFormats::rawValue(plugin.format));
}

NameParts splitFileName(const QString& fileName)
{
    // dot <= 0 covers no dot and a leading dot only: "Foo.vst3" gives {"Foo", "vst3"}, "a.b.c"
    // gives {"a.b", "c"}, ".hidden" gives {".hidden", ""}.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

QString fileName(const QString& path)
{
    // Trailing slashes are dropped but a lone "/" is kept: "/a/b/" gives "b", and "b" gives "b"
    // since lastIndexOf returns -1.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString parentFolder(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives ".".
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

bool pathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // lstat, so a dangling symlink counts as existing.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QStringList disabledFolders(PluginFormat format)
{
    return PluginFolderTable::disabledFolders(PluginFormats::rawValue(format));
}

LayoutFolders currentLayoutFolders()
{
    LayoutFolders folders;
    // isDisabledPath and returnPath test whether a bundle path contains these patterns anywhere
    // (indexIn >= 0).
    folders.centralDisabled.setPattern(PluginFolderTable::centralDisabledDirectory());
    for (PluginFormat format : PluginFormats::allCases) {
        // Only the first system path counts; a format without any keeps an empty entry.
        const QStringList found = PluginFormats::systemPaths(format);
        if (!found.isEmpty())
            folders.systemFolder[static_cast<size_t>(format)] = found.first();
    }
    const QString aax = PluginFormats::rawValue(PluginFormat::aax);
    folders.unusedName.setPattern(fileName(PluginFolderTable::disableFolder(aax)));
    // The trailing slash makes the startsWith tests in returnPath match whole folder names only.
    folders.avidSystemFolder = folders.systemFolder[static_cast<size_t>(PluginFormat::aax)] + u'/';
    // Of the home rows for AAX, a disabled one fills homeUnusedFolder and an enabled one
    // avidHomeFolder; with several rows of a kind, the last one read wins.
    for (const PluginFolderTable::Row& row : PluginFolderTable::rows()) {
        if (aax != QLatin1String(row.format) || row.base != PluginFolderTable::Base::home)
            continue;
        (row.disabled ? folders.homeUnusedFolder : folders.avidHomeFolder) = PluginFolderTable::pathOf(row) + u'/';
    }
    return folders;
}

bool isDisabledPath(const QString& bundlePath, const LayoutFolders& folders)
{
    return folders.centralDisabled.indexIn(bundlePath) >= 0 || folders.unusedName.indexIn(bundlePath) >= 0;
}

QString returnPath(const QString& bundlePath, PluginFormat format, const LayoutFolders& folders)
{
    // The name is everything after the last slash; a trailing slash is not trimmed here.
    const QString name = bundlePath.mid(bundlePath.lastIndexOf(u'/') + 1);
    // A bundle from the central folder returns to the first system folder of its format.
    if (folders.centralDisabled.indexIn(bundlePath) >= 0)
        return folders.systemFolder[static_cast<size_t>(format)] + u'/' + name;
    // A bundle the user set aside in the home folder goes back there, never into R.
    if (folders.unusedName.indexIn(bundlePath) >= 0)
        return (bundlePath.startsWith(folders.homeUnusedFolder) ? folders.avidHomeFolder : folders.avidSystemFolder) +
               name;
    // A path in neither disabled place is already where it belongs and comes back unchanged.
    return bundlePath;
}

QString freeDestination(const QString& folder, const QString& name, const QSet<QString>& reserved)
{
    QString candidate = folder + u'/' + name;
    const NameParts parts = splitFileName(name);
    // With "/d/Foo.vst3" taken on disk or in `reserved`, the candidates are "/d/Foo 1.vst3", then
    // "/d/Foo 2.vst3", until one is free.
    for (int n = 1; pathExists(candidate) || reserved.contains(candidate); ++n)
        candidate = folder + u'/' + parts.base + u' ' + QString::number(n) + u'.' + parts.extension;
    return candidate;
}

QString disableDestination(const AudioPlugin& plugin, QSet<QString>* reserved)
{
    // A shared empty set stands for "nothing reserved" when the caller passes none.
    static const QSet<QString> kNone;
    QString destination =
        freeDestination(destinationFolder(plugin), fileName(plugin.currentPath), reserved ? *reserved : kNone);
    // Reserving the chosen path lets the next plug-in of a batch with the same name get the next
    // number before anything is moved.
    if (reserved)
        reserved->insert(destination);
    return destination;
}

QString realPath(const QString& path)
{
    // Resolves the deepest part of the path that exists and appends the rest unchanged: with
    // "/a/link" leading to "/b" and "/a/link/new/x" missing, tail becomes ["x", "new"] and the
    // result is "/b/new/x".
    QString head = path;
    QStringList tail; // the parts that do not exist, last first
    while (!head.isEmpty()) {
        if (char* resolved = ::realpath(QFile::encodeName(head).constData(), nullptr)) {
            QString real = QFile::decodeName(resolved);
            std::free(resolved); // realpath() allocates with malloc
            for (auto part = tail.crbegin(); part != tail.crend(); ++part)
                real += (real.endsWith(u'/') ? QString() : QStringLiteral("/")) + *part;
            return real;
        }
        // When not even "/" or "." resolves, the path is returned as given.
        if (head == QLatin1String("/") || head == QLatin1String("."))
            break;
        tail.append(fileName(head));
        head = parentFolder(head);
    }
    return path;
}

const RealFolders::Roots& RealFolders::rootsOf(PluginFormat format) const
{
    // Each format's roots are resolved on first request and reused, so a batch of checks resolves
    // every root once.
    std::optional<Roots>& roots = m_roots.at(static_cast<size_t>(format));
    if (!roots) {
        roots.emplace();
        const QString raw = PluginFormats::rawValue(format);
        // The format's subfolder of the central disabled directory counts as a system root.
        roots->system.append(realPath(PluginFolderTable::centralDisabledDirectory() + u'/' + raw));
        for (const PluginFolderTable::Row& row : PluginFolderTable::rows()) {
            if (raw == QLatin1String(row.format))
                (row.base == PluginFolderTable::Base::system ? roots->system : roots->home)
                    .append(realPath(PluginFolderTable::pathOf(row)));
        }
    }
    return *roots;
}

Realm RealFolders::realmOf(const QString& path, PluginFormat format) const
{
    // A path is judged by where its resolved parent folder leads, so a link in a folder's chain
    // counts as its target.
    const QString folder = realPath(parentFolder(path));
    // A Waves bundle counts as system only inside a version folder (or its disabled subfolder)
    // that sits directly in the resolved Waves folder.
    if (format == PluginFormat::wavesBundle) {
        if (!m_wavesFolder)
            m_wavesFolder = realPath(PluginFolderTable::wavesFolder());
        QString version = folder;
        if (fileName(version) == QLatin1String(PluginFolderTable::kWavesDisabledFolder))
            version = parentFolder(version);
        const bool inWaves = parentFolder(version) == *m_wavesFolder &&
                             fileName(version).startsWith(QLatin1String(PluginFolderTable::kWavesVersionPrefix));
        return inWaves ? Realm::system : Realm::outside;
    }
    const auto within = [&folder](const QStringList& roots) {
        return std::any_of(roots.cbegin(), roots.cend(),
                           [&folder](const QString& root) { return folder == root || folder.startsWith(root + u'/'); });
    };
    const Roots& roots = rootsOf(format);
    // System roots are tried first: a folder under roots of both kinds counts as system.
    if (within(roots.system))
        return Realm::system;
    if (within(roots.home))
        return Realm::home;
    return Realm::outside;
}

MoveRoute routeFor(const AudioPlugin& plugin)
{
    return routeFor(plugin, RealFolders());
}

MoveRoute routeFor(const AudioPlugin& plugin, const RealFolders& folders)
{
    // Waves bundles always take the privileged road; the second value is set only for privileged
    // AU bundles.
    if (plugin.format == PluginFormat::wavesBundle)
        return {true, false};
    // Where a disable starts, where an enable ends. A bundle in a folder under H never takes
    // the root road: the user can change what its folders lead to.
    const QString& pluginFolderSide = plugin.isEnabled ? plugin.currentPath : plugin.originalPath;
    // Both tests must hold: the folder side in the system realm and the current path not in the
    // home realm.
    const bool privileged = folders.realmOf(pluginFolderSide, plugin.format) == Realm::system &&
                            folders.realmOf(plugin.currentPath, plugin.format) != Realm::home;
    return {privileged, privileged && plugin.format == PluginFormat::au};
}

bool removalNeedsRights(const QString& path, PluginFormat format, const RealFolders& folders)
{
    return folders.realmOf(path, format) == Realm::system;
}

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // Each ' closes the quote, adds a double-quoted ' and reopens: it's becomes 'it'"'"'s'.
    quoted.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + quoted + u'\'';
}

bool isLayoutPathText(const QString& path, PluginFormat format)
{
    // The path must be absolute, more than "/" and already clean (no "..", "//" or trailing
    // slash), so the text comparisons below mean what they say.
    if (!path.startsWith(u'/') || path.size() < 2 || QDir::cleanPath(path) != path)
        return false;
    const QString name = fileName(path);
    // Hidden names, staging items among them, and names without one of the format's extensions are
    // refused.
    if (name.startsWith(u'.') || !PluginFormats::fileExtensions(format).contains(splitFileName(name).extension))
        return false;
    if (format == PluginFormat::wavesBundle) {
        QString folder = parentFolder(path);
        if (fileName(folder) == QLatin1String(PluginFolderTable::kWavesDisabledFolder))
            folder = parentFolder(folder);
        return parentFolder(folder) == PluginFolderTable::wavesFolder() &&
               fileName(folder).startsWith(QLatin1String(PluginFolderTable::kWavesVersionPrefix));
    }
    // Text only against the unresolved roots; isManagedBundlePath adds the resolved realm test.
    const QStringList roots = PluginFormats::systemPaths(format) + disabledFolders(format);
    return std::any_of(roots.cbegin(), roots.cend(),
                       [&path](const QString& root) { return path.startsWith(root + u'/'); });
}

bool isManagedBundlePath(const QString& path, PluginFormat format)
{
    return isManagedBundlePath(path, format, RealFolders());
}

bool isManagedBundlePath(const QString& path, PluginFormat format, const RealFolders& folders)
{
    return isLayoutPathText(path, format) && folders.realmOf(path, format) != Realm::outside;
}

QString stagingPrefix()
{
    return QStringLiteral(".rackhand-");
}

bool isStagingPath(const QString& path)
{
    return fileName(path).startsWith(stagingPrefix());
}

QString stagingNameBeside(const QString& path, const char* kind)
{
    // A staging name sits beside its path, so the final rename stays within one folder.
    return stagingName(parentFolder(path), kind);
}

void addStagingNames(MovePaths& move)
{
    // The copy sits beside the destination so its rename into place stays on that file system; the
    // set-aside sits beside the source for the same reason.
    move.copyName = stagingName(parentFolder(move.destination), "copy");
    move.setAsideName = stagingName(parentFolder(move.source), "old");
}

bool crossesDevices(const QString& source, const QString& destination)
{
    // A source that cannot be read by lstat is treated as not crossing.
    struct stat from {};
    if (::lstat(QFile::encodeName(source).constData(), &from) != 0)
        return false;
    struct stat to {};
    QString folder = parentFolder(destination);
    // Walks up from the destination's parent to the nearest existing folder, since the destination
    // folder may only be made later by mkdir -p.
    while (::stat(QFile::encodeName(folder).constData(), &to) != 0) {
        if (folder == QLatin1String("/") || folder == QLatin1String("."))
            return false;
        folder = parentFolder(folder);
    }
    return from.st_dev != to.st_dev;
}

QString folderCheck(const QString& folder, const QString& realFolder, bool isNew)
{
    // The shell's own cd: a program started per check would double the time of a large batch.
    if (!isNew)
        return QStringLiteral("cd -P -- ") + shellQuote(folder) + QStringLiteral(" && [ \"$PWD\" = ") +
               shellQuote(realFolder) + QStringLiteral(" ] && ");
    return QStringLiteral("[ \"$(readlink -m -- ") + shellQuote(folder) + QStringLiteral(")\" = ") +
           shellQuote(realFolder) + QStringLiteral(" ] && ");
}

namespace {
// Both folders still lead where they did when the move was planned.
QString plannedFolderChecks(const MovePaths& move)
{
    QString checks;
    // An empty planned folder means that side is not checked.
    if (!move.sourceFolder.isEmpty())
        checks += folderCheck(parentFolder(move.source), move.sourceFolder);
    if (!move.destinationFolder.isEmpty())
        checks += folderCheck(parentFolder(move.destination), move.destinationFolder, move.destinationFolderIsNew);
    return checks;
}

QString moveBody(const MovePaths& move);
} // namespace

QString disableCommand(const MovePaths& move)
{
    // A disable makes the destination folder first; an enable has no mkdir, so its destination
    // folder must exist already.
    return plannedFolderChecks(move) + QStringLiteral("mkdir -p ") + shellQuote(parentFolder(move.destination)) +
           QStringLiteral(" && ") + moveBody(move);
}

QString enableCommand(const MovePaths& move)
{
    return plannedFolderChecks(move) + moveBody(move);
}

namespace {
QString moveBody(const MovePaths& move)
{
    const QString source = shellQuote(move.source);
    const QString destination = shellQuote(move.destination);
    QString command;
    // The source may be a link only if it was one when planned; the destination must neither exist
    // nor be a link, since -e follows links and misses dangling ones.
    if (!move.sourceWasLink)
        command += quotedGuard("! -L", move.source);
    command += quotedGuard("! -e", move.destination) + quotedGuard("! -L", move.destination);
    // mv -T takes the destination as the name itself and never moves into a directory there.
    if (move.copyName.isEmpty())
        return command + QStringLiteral("mv -T ") + source + u' ' + destination;
    // Across file systems: copy under the staging name and rename it into place; set the
    // source aside before removing it. Each failure undoes only what this line made.
    const QString copy = shellQuote(move.copyName);
    const QString aside = shellQuote(move.setAsideName);
    // Copy to the staging name and rename it into place, or remove the copy and fail; then move
    // the source aside, or remove the new destination and fail; last remove the set-aside
    // original.
    return command + quotedGuard("! -e", move.copyName) + quotedGuard("! -L", move.copyName) +
           QStringLiteral("{ cp -a ") + source + u' ' + copy + QStringLiteral(" && mv -T ") + copy + u' ' +
           destination + QStringLiteral(" || { rm -rf ") + copy + QStringLiteral("; false; }; } && { mv -T ") + source +
           u' ' + aside + QStringLiteral(" || { rm -rf ") + destination + QStringLiteral("; false; }; } && rm -rf ") +
           aside;
}
} // namespace

QString auCachePurgeSuffix()
{
    // The system cache path stays a bare word as long as it needs no quoting (always so
    // without a root prefix); a sandbox root with unusual characters is quoted.
    QString systemCache = Paths::system(QStringLiteral("/Library/Caches/com.apple.audiounits.cache"));
    if (!isShellSafe(systemCache))
        systemCache = shellQuote(systemCache);
    // The suffix starts with &&, so the caches are cleared only after a successful move; the ~ and
    // * stay unquoted for the shell to expand, and 2>/dev/null hides the messages of rm and
    // killall.
    return QStringLiteral(" && rm -rf ~/Library/Caches/AudioUnitCache/* ") + systemCache +
           QStringLiteral(" 2>/dev/null && killall -9 AudioComponentRegistrar 2>/dev/null; true");
}

QString privilegedMoveCommand(const MovePaths& move, bool disable, bool clearAUCache)
{
    QString command = disable ? disableCommand(move) : enableCommand(move);
    if (clearAUCache)
        command += auCachePurgeSuffix();
    return command;
}

QString moveItem(const QString& source, const QString& destination)
{
    return moveItem(MovePaths(source, destination));
}

QString moveItem(const MovePaths& move)
{
    const QString& source = move.source;
    const QString& destination = move.destination;
    // A missing source is reported before any rename is tried.
    if (!pathExists(source))
        return QStringLiteral("%1 does not exist").arg(source);
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);
    if (renameNoReplace(src, dst) == 0)
        return {};
    // EEXIST comes from renameNoReplace's no-replace test; only EXDEV goes on to the copy.
    if (errno == EEXIST)
        return QStringLiteral("%1 already exists").arg(destination);
    if (errno != EXDEV)
        return QStringLiteral("cannot move %1 to %2: %3").arg(source, destination, errnoText(errno));
    // Checked before copying a whole bundle, so a taken destination fails at once.
    if (pathExists(destination))
        return QStringLiteral("%1 already exists").arg(destination);

    // Another file system: a whole copy under a hidden name first, renamed into place.
    MovePaths staged = move;
    // Names planned by the caller are kept; otherwise fresh ones are made.
    if (staged.copyName.isEmpty() || staged.setAsideName.isEmpty())
        addStagingNames(staged);
    if (pathExists(staged.copyName) || pathExists(staged.setAsideName))
        return QStringLiteral("cannot move %1: its staging name is taken").arg(source);
    const QByteArray copy = QFile::encodeName(staged.copyName);
    const QByteArray aside = QFile::encodeName(staged.setAsideName);
    QString reason = copyEntry(source, staged.copyName);
    // The no-replace rename keeps the copy from landing over something that appeared during the
    // copy.
    if (reason.isEmpty() && renameNoReplace(copy, dst) != 0)
        reason = errno == EEXIST ? QStringLiteral("%1 already exists").arg(destination) : errnoText(errno);
    if (!reason.isEmpty()) {
        removeTree(staged.copyName);
        return QStringLiteral("cannot move %1 to %2: %3").arg(source, destination, reason);
    }
    // The original is renamed aside, not deleted, so that when this fails the new copy can be
    // removed and the bundle stays where it was.
    if (renameNoReplace(src, aside) != 0) {
        const QString why = errnoText(errno);
        removeTree(destination); // the copy made a moment ago: the bundle stays where it was
        return QStringLiteral("cannot move %1 to %2: the original cannot be removed: %3").arg(source, destination, why);
    }
    // The bundle is in place; a set-aside original that resists removal stays hidden until start-up.
    removeTree(staged.setAsideName);
    return {};
}

bool removeTree(const QString& path)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // A path that is already gone counts as removed; any other lstat error counts as failure.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    // QDir removes links found inside without following them.
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
    // Success is judged by whether anything is left at the path.
    return !pathExists(path);
}

} // namespace DisabledLayout
