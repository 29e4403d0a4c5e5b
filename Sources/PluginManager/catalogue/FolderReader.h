#pragma once

#include <QByteArray>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

/// The scan's reading of folders and of the small files inside bundles: POSIX calls relative to
/// an open folder, so that the kernel resolves a bundle's path once, not for every file in it.
namespace Scanning {

/// (device, inode): a file's or folder's identity however it was reached.
using FolderId = std::pair<quint64, quint64>;

FolderId identityOf(const struct stat& st);

enum class EntryKind { missing, file, folder };

struct DirEntry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

/// An open folder: listed once, then the base of relative look-ups of its entries, so
/// the kernel does not resolve the whole path again for every file of every bundle.
class FolderReader {
public:
    /// `path` is relative to `atFd` (or absolute, with AT_FDCWD).
    FolderReader(int atFd, const QByteArray& path);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    int fd() const { return m_dir ? ::dirfd(m_dir) : -1; }
    QString errorText() const;

    /// (device, inode): the folder's identity however it was reached.
    FolderId identity() const;

    /// Direct entries in file-system order. Dot-names (the Linux form of hidden
    /// entries) are left out.
    std::vector<DirEntry> entries();

    /// Direct entries as entries() gives them, their names kept in one block, `names`: each
    /// entry's name is a view into it (ended by a NUL, so it serves as a C path), not a copy.
    /// The block must outlive the names.
    std::vector<DirEntry> entriesIn(QByteArray& names);

private:
    DIR* m_dir = nullptr;
    int m_error = 0;
};

/// Whether an entry exists and is a folder, links followed. The listing's type saves
/// the status call for everything but links and file systems that give no type.
EntryKind entryKind(int atFd, const QByteArray& name, unsigned char type);

/// Reads a small file whole into `bytes`; empty when it is missing, unreadable, too big or
/// anything but a regular file. The open never waits: a named pipe in a bundle must not hang
/// the scan. `bytes` keeps its room from one file to the next (see readIntoThreadBuffer).
/// `identity`, when given, gets the (device, inode) of whatever was opened, and stays as it
/// is otherwise.
void readSmallFile(int atFd, const QByteArray& path, QByteArray& bytes, FolderId* identity = nullptr);

/// The file's bytes (see readSmallFile), read into this thread's buffer: valid until the
/// thread's next read. A fresh buffer the size of an Info.plist for every bundle is a request
/// the allocator serves only after sweeping up the small blocks freed since, which took a
/// noticeable share of a scan.
const QByteArray& readIntoThreadBuffer(int atFd, const QByteArray& path, FolderId* identity = nullptr);

} // namespace Scanning
