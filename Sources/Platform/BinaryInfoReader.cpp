/*
 * Reads three fields from a binary plist's top dictionary: CFBundleIdentifier,
 * CFBundleShortVersionString and the first AudioComponents entry's name. Offsets come from
 * BinaryPlistLayout, and the reads skip bounds checks because they rely on that layout's inspect
 * and isPlain checks having passed. The nested optionals keep two cases apart: an empty outer
 * value means unsure, so the file goes to libplist, and an empty inner value means the field has
 * no text.
 */
#include "Platform/BinaryInfoReader.h"

#include "Platform/BinaryPlistLayout.h"

#include <algorithm>
#include <utility>

std::optional<BundleInfo> BinaryInfoReader::read() const
{
    const quint64 top = m_layout.offsetOf(m_layout.topObject);
    BundleInfo info;
    // A marker's high nibble 0xD marks a dictionary.
    if ((m_layout.data[top] >> 4) != 0xD)
        return info; // not a dictionary: no fields, as libplist's tree gives none
    quint64 count = 0;
    quint64 refs = 0;
    // A dictionary's key references come first, then its value references, so key i pairs with the
    // value at reference count + i.
    m_layout.readCount(top, &count, &refs);
    bool identifierSeen = false;
    bool versionSeen = false;
    bool componentsSeen = false;
    for (quint64 i = 0; i < count; ++i) {
        const std::string_view key = asciiAt(m_layout.offsetOf(m_layout.reference(refs, i)));
        const quint64 value = m_layout.offsetOf(m_layout.reference(refs, count + i));
        // The pointer to the seen flag serves both for the duplicate check and for picking the
        // field to fill.
        bool* seen = key == "CFBundleIdentifier"           ? &identifierSeen
                     : key == "CFBundleShortVersionString" ? &versionSeen
                     : key == "AudioComponents"            ? &componentsSeen
                                                           : nullptr;
        if (!seen)
            continue;
        // exchange returns the old flag, so a true value means the key's second appearance, which
        // gives unsure.
        if (std::exchange(*seen, true))
            return std::nullopt;
        // A value of the wrong kind gives an empty inner optional, so that field is set to no
        // text.
        std::optional<std::optional<QString>> text =
            seen == &componentsSeen ? firstComponentName(value) : textAt(value);
        if (!text)
            return std::nullopt;
        (seen == &identifierSeen ? info.bundleIdentifier
         : seen == &versionSeen  ? info.shortVersion
                                 : info.firstComponentName) = std::move(*text);
    }
    return info;
}

std::string_view BinaryInfoReader::asciiAt(quint64 offset) const
{
    quint64 n = 0;
    quint64 pos = 0;
    m_layout.readCount(offset, &n, &pos);
    // The view points into the layout's bytes without copying, so it lives only as long as they
    // do.
    return {reinterpret_cast<const char*>(m_layout.data + pos), size_t(n)};
}

std::optional<std::optional<QString>> BinaryInfoReader::textAt(quint64 offset) const
{
    // 0x5 marks an ASCII string and 0x6 a UTF-16 string, two big-endian bytes per unit.
    const int type = m_layout.data[offset] >> 4;
    if (type != 0x5 && type != 0x6)
        return std::optional<QString>();
    quint64 n = 0;
    quint64 pos = 0;
    m_layout.readCount(offset, &n, &pos);
    const auto* bytes = m_layout.data + pos;
    if (type == 0x5) {
        // Bytes past ASCII, or a NUL, in an ASCII string are libplist's to read.
        if (!std::all_of(bytes, bytes + n, [](unsigned char c) { return c != 0 && c < 0x80; }))
            return std::nullopt;
        return std::optional<QString>(QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(n)));
    }
    // libplist drops a byte-order mark.
    QString text(qsizetype(n), Qt::Uninitialized);
    for (quint64 i = 0; i < n; ++i) {
        // The bytes 0x00 0x41 make 'A'. Surrogates are refused, so pairs are never joined here,
        // and a byte-order mark is refused too; both give unsure.
        const auto unit = char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFEFF)
            return std::nullopt;
        text[qsizetype(i)] = QChar(unit);
    }
    return std::optional<QString>(std::move(text));
}

std::optional<std::optional<QString>> BinaryInfoReader::firstComponentName(quint64 offset) const
{
    // 0xA marks an array; anything else has no name.
    if ((m_layout.data[offset] >> 4) != 0xA)
        return std::optional<QString>();
    quint64 count = 0;
    quint64 refs = 0;
    m_layout.readCount(offset, &count, &refs);
    if (count == 0)
        return std::optional<QString>();
    // Every entry must be a dictionary, or there is no name at all, even when the first entry is
    // one.
    for (quint64 i = 0; i < count; ++i) {
        if ((m_layout.data[m_layout.offsetOf(m_layout.reference(refs, i))] >> 4) != 0xD)
            return std::optional<QString>();
    }
    const quint64 first = m_layout.offsetOf(m_layout.reference(refs, 0));
    quint64 pairs = 0;
    quint64 entries = 0;
    m_layout.readCount(first, &pairs, &entries);
    std::optional<quint64> name;
    for (quint64 i = 0; i < pairs; ++i) {
        // Keys were already checked as plain ASCII, so a byte compare is enough.
        if (asciiAt(m_layout.offsetOf(m_layout.reference(entries, i))) != "name")
            continue;
        if (name)
            return std::nullopt; // given twice
        // The value reference lies at pairs + i, after all the keys.
        name = m_layout.offsetOf(m_layout.reference(entries, pairs + i));
    }
    if (!name)
        return std::optional<QString>();
    // A name value that is not a string gives no text rather than unsure.
    return textAt(*name);
}
