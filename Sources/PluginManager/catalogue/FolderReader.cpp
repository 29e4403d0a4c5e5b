/*
 * Reads folders and small files for the scan through POSIX calls made relative to an open folder
 * descriptor. A FolderReader opens a folder once with openat and fdopendir, lists its entries, and
 * its fd() then serves as the base that entryKind and readSmallFile resolve entry names against.
 * Identities are (device, inode) pairs taken from fstat. readIntoThreadBuffer reuses one buffer
 * per thread, so successive files reuse its room.
 */
#include "catalogue/FolderReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Scanning {

namespace {

constexpr qint64 kMaxInfoFileBytes = 16 * 1024 * 1024; // an Info.plist or clap.json is tiny
constexpr qsizetype kKeptReadBytes = 64 * 1024;        // a thread's read buffer keeps no more

} // namespace

FolderId identityOf(const struct stat& st)
{
    return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

FolderReader::FolderReader(int atFd, const QByteArray& path)
{
    const int fd = ::openat(atFd, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    // On success the DIR owns the descriptor and closedir in the destructor closes it; on failure
    // nothing owns it yet, so it is closed here.
    m_dir = ::fdopendir(fd);
    if (!m_dir) {
        m_error = errno;
        ::close(fd);
    }
}

FolderReader::~FolderReader()
{
    if (m_dir)
        ::closedir(m_dir);
}

QString FolderReader::errorText() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

FolderId FolderReader::identity() const
{
    struct stat st {};
    // An unopened folder or a failed fstat yields the identity (0, 0).
    if (!m_dir || ::fstat(fd(), &st) != 0)
        return {0, 0};
    return identityOf(st);
}

std::vector<DirEntry> FolderReader::entries()
{
    std::vector<DirEntry> list;
    if (!m_dir)
        return list;
    while (const dirent* entry = ::readdir(m_dir)) {
        if (entry->d_name[0] != '.')
            list.push_back(DirEntry{QByteArray(entry->d_name), entry->d_type});
    }
    return list;
}

std::vector<DirEntry> FolderReader::entriesIn(QByteArray& names)
{
    struct Place {
        qsizetype offset;
        qsizetype length;
        unsigned char type;
    };
    std::vector<Place> places;
    names.clear();
    if (m_dir) {
        while (const dirent* entry = ::readdir(m_dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const auto length = static_cast<qsizetype>(std::strlen(entry->d_name));
            // The offset is taken before the append, which copies the name's terminating NUL too,
            // so each view later ends in a NUL.
            places.push_back({names.size(), length, entry->d_type});
            names.append(entry->d_name, length + 1);
        }
    }
    // Views are made only after the listing, since appends may reallocate `names` and move the
    // bytes of earlier names.
    std::vector<DirEntry> list;
    list.reserve(places.size());
    for (const Place& place : places)
        list.push_back(DirEntry{QByteArray::fromRawData(names.constData() + place.offset, place.length), place.type});
    return list;
}

EntryKind entryKind(int atFd, const QByteArray& name, unsigned char type)
{
    if (type == DT_DIR)
        return EntryKind::folder;
    // The listing's type is trusted except for links and an unknown type; fstatat with no flags
    // follows links, so a dangling link comes out as missing.
    if (type != DT_LNK && type != DT_UNKNOWN)
        return EntryKind::file;
    struct stat st {};
    if (::fstatat(atFd, name.constData(), &st, 0) != 0)
        return EntryKind::missing;
    return S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file;
}

void readSmallFile(int atFd, const QByteArray& path, QByteArray& bytes, FolderId* identity)
{
    bytes.truncate(0);
    const int fd = ::openat(atFd, path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    if (identity)
        *identity = identityOf(st);
    // A file over the limit is refused before reading, while `identity` has already been set.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxInfoFileBytes) {
        ::close(fd);
        return;
    }
    // Room for the size the file gave and a byte more: once a read has filled exactly that
    // size, the file is whole, and the read that would only find its end is saved. A file
    // that grew or read short goes on being read to its end.
    const auto expected = static_cast<qsizetype>(st.st_size);
    // Room grown for an odd large file is not kept for the small ones after it.
    if (bytes.capacity() > kKeptReadBytes && expected < kKeptReadBytes)
        bytes = QByteArray();
    // At least 256 bytes. Example: a 1000-byte file gets 1001 bytes, the first read fills 1000,
    // equals `expected`, and the loop stops without a read to find the end.
    bytes.resize(std::max<qsizetype>(expected + 1, 256));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > kMaxInfoFileBytes) {
                filled = 0;
                break;
            }
            // A full buffer means the file grew: room doubles, capped at one byte past the limit
            // so an oversized file is still caught.
            bytes.resize(std::min<qsizetype>(filled * 2, kMaxInfoFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read error empties the result, as for a missing file; end of file keeps what was
            // read.
            if (n < 0)
                filled = 0;
            break;
        }
        filled += n;
        if (filled > kMaxInfoFileBytes) {
            filled = 0;
            break;
        }
        if (filled == expected)
            break;
    }
    ::close(fd);
    bytes.truncate(filled);
}

const QByteArray& readIntoThreadBuffer(int atFd, const QByteArray& path, FolderId* identity)
{
    static thread_local QByteArray buffer;
    readSmallFile(atFd, path, buffer, identity);
    return buffer;
}

} // namespace Scanning
