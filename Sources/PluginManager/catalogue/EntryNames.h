#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

/// Names as a folder lists them, bytes in the file system's encoding, and the texts and paths
/// the scan makes of them.
namespace Scanning {

/// The text after the last dot of a name, or nothing when it has no dot.
QByteArray extensionOf(const QByteArray& name);

/// The name up to its last dot (all of it when it has none), without a copy.
inline QByteArrayView withoutExtension(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.first(dot);
}

/// Appends the bytes in place: QByteArray::append goes through its general insert, which took a
/// noticeable share of building a bundle's few paths. `to` has the room reserved beforehand.
inline QByteArray& appendBytes(QByteArray& to, QByteArrayView bytes)
{
    const qsizetype at = to.size();
    to.resize(at + bytes.size());
    std::memcpy(to.data() + at, bytes.data(), size_t(bytes.size()));
    return to;
}

/// Whether a name decodes as UTF-8 without error (a name cut inside a character does not).
bool isValidUtf8(const QByteArray& bytes);

inline bool isAscii(QStringView text)
{
    return QtPrivate::isAscii(text);
}

inline bool isAsciiBytes(QByteArrayView bytes)
{
    return QtPrivate::isAscii(QLatin1StringView(bytes.data(), bytes.size()));
}

/// A file name as text. Plain ASCII, nearly every name, reads the same as Latin-1, which is
/// taken without the locale's decoder.
QString decodedName(QByteArrayView name);

/// folder + "/" + the decoded name, built in one piece.
QString joinedPath(const QString& folder, const QByteArray& name);

} // namespace Scanning
