#include "catalogue/EntryNames.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace Scanning {

QByteArray extensionOf(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot + 1);
}

bool isValidUtf8(const QByteArray& bytes)
{
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) == 0; });
    if (ascii)
        return true;
    // Stateless: a name that ends in the first bytes of a longer character is an error, not a
    // character left pending for a next call that never comes (which drops it from the text).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodedName(QByteArrayView name)
{
    return isAsciiBytes(name) ? QString::fromLatin1(name) : QString::fromLocal8Bit(name);
}

QString joinedPath(const QString& folder, const QByteArray& name)
{
    if (!isAsciiBytes(name))
        return folder + QLatin1Char('/') + QFile::decodeName(name);
    // A name in plain ASCII reads the same as Latin-1: its bytes are widened straight into place.
    QString path(folder.size() + 1 + name.size(), Qt::Uninitialized);
    QChar* out = std::copy_n(folder.constData(), folder.size(), path.data());
    *out++ = QLatin1Char('/');
    std::transform(name.cbegin(), name.cend(), out, [](char c) { return QChar(uchar(c)); });
    return path;
}

} // namespace Scanning
