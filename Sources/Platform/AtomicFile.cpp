/*
 * Small-file helpers built on QFile and QSaveFile. writeFileAtomically replaces a file only once
 * the whole new content has been written and flushed. readSmallFile reads up to a byte limit and
 * sorts the outcome into missing, unreadable, too large or read. keepUnreadableFileAside renames a
 * file to a time-stamped name, and writeSideFile uses it to move an unreadable file aside before
 * overwriting it. Failures come back as reason text, which is empty on success.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

QString writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create folder %1").arg(info.absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write cancels the save, so the temporary file is dropped and the target stays
    // untouched.
    if (file.write(bytes) != bytes.size()) {
        QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // QSaveFile::commit() renames even when its final flush failed (full disk):
    // flush first and give up on failure so the old file stays whole.
    if (!file.flush()) {
        QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString keepUnreadableFileAside(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    // The stamp is local time to the second, and within the same second "-1", "-2" and so on are
    // added until a free name turns up.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    // Empty text means a failed rename here, as well as a missing file above; writeSideFile checks
    // existence first, so for it empty means the rename failed.
    return QFile::rename(path, target) ? target : QString();
}

SmallFileRead readSmallFile(const QString& path, qint64 maxBytes)
{
    SmallFileRead result;
    const QFileInfo info(path);
    // A dangling symlink is not treated as missing: it goes on and is reported as not a regular
    // file.
    if (!info.exists() && !info.isSymLink())
        return result;
    result.state = SmallFileRead::State::unreadable;
    if (!info.isFile()) {
        result.reason = info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
        return result;
    }
    // The size is checked before opening, so an oversized file is never read.
    if (info.size() > maxBytes) {
        result.tooLarge = true;
        result.reason = QStringLiteral("it is too large");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.errorString();
        return result;
    }
    // Read by the size found, not the limit: a buffer of the limit is allocated whole. The file
    // may have grown since the size check, so what follows is read too, up to the limit.
    const qint64 expected = std::min(info.size(), maxBytes);
    // Size 100 with a limit of 1000 reads up to 101 bytes; if 101 arrive the file grew, so up to
    // 900 more are read, and a total above 1000 is too large.
    result.bytes = file.read(expected + 1);
    if (result.bytes.size() > expected)
        result.bytes += file.read(maxBytes + 1 - result.bytes.size());
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.tooLarge = true;
        result.reason = QStringLiteral("it is too large");
        return result;
    }
    result.state = SmallFileRead::State::read;
    return result;
}

SideFileWrite writeSideFile(const QString& path, const QByteArray& bytes, bool keepAsideFirst)
{
    const QString name = QFileInfo(path).fileName();
    // When the file cannot be kept aside, it is left unchanged and nothing is written.
    if (keepAsideFirst && QFileInfo::exists(path)) {
        const QString kept = keepUnreadableFileAside(path);
        if (kept.isEmpty()) {
            Diagnostics::print(
                QStringLiteral("⚠️ Could not read %1 and could not keep it aside; left it unchanged").arg(name));
            return {QStringLiteral("%1 could not be read and could not be kept aside").arg(name), true};
        }
        Diagnostics::print(QStringLiteral("⚠️ Could not read %1; kept it as %2").arg(name, kept));
    }
    SideFileWrite result{writeFileAtomically(path, bytes), false};
    if (!result.succeeded())
        Diagnostics::print(QStringLiteral("❌ Could not save %1: %2").arg(name, result.failure));
    return result;
}
