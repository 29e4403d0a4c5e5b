#pragma once

// What every fuzz target shares: a private sandbox for the files a reader looks at, and a
// check that turns a broken promise into a crash libFuzzer records with its input.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Fuzz {

/// Reports a broken promise and stops: libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool condition, const char* what, const QString& detail = {})
{
    if (!condition)
        fail(what, detail);
}

/// Points R, H and D into a fresh temporary folder, once per process, so the readers that
/// take their files from there read only what the target writes. Returns that folder.
inline const QString& sandbox()
{
    static const QString root = [] {
        // In memory where there is such a folder: every save syncs its file to the disk.
        const QString base =
            QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        std::string pattern = base.toStdString() + "/rackhand-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("cannot make a sandbox folder");
        const QString folder = QString::fromStdString(pattern);
        for (const char* sub : {"/root", "/home", "/home/.local/share/Rackhand", "/home/.config", "/tmp"})
            QDir().mkpath(folder + sub);
        qputenv("RACKHAND_SYSTEM_ROOT", (folder + "/root").toUtf8());
        qputenv("HOME", (folder + "/home").toUtf8());
        qputenv("XDG_DATA_HOME", (folder + "/home/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder + "/home/.config").toUtf8());
        qputenv("TMPDIR", (folder + "/tmp").toUtf8());
        // Only this process uses the folder; it goes with the process.
        std::atexit([] { QDir(sandbox()).removeRecursively(); });
        return folder;
    }();
    return root;
}

/// Replaces the file at `path` with exactly `bytes`.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write a sandbox file", path);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Removes everything in the data folder D, so each input starts from the same state.
inline void clearDataFolder()
{
    QDir data(sandbox() + "/home/.local/share/Rackhand");
    data.removeRecursively();
    data.mkpath(".");
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace Fuzz

namespace Fuzz {

/// The data folder D of the sandbox.
inline QString dataFolder()
{
    return sandbox() + "/home/.local/share/Rackhand";
}

/// Whether some file in D other than `except` holds exactly `bytes`: where a reader that
/// could not use a file must have kept it rather than let a save destroy it.
inline bool keptInDataFolder(const QByteArray& bytes, const QString& except)
{
    const QFileInfoList files = QDir(dataFolder()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() != except && readFile(file.absoluteFilePath()) == bytes)
            return true;
    }
    return false;
}

} // namespace Fuzz
