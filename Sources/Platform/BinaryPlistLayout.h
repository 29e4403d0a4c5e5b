#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

/// The layout of a binary plist, read from its 32-byte trailer, and the checks of single objects
/// the guards and the fast binary reader make. Kept inline: the scan runs these for every object
/// of many thousand files.
struct BinaryPlistLayout {
    static quint64 bigEndian(const unsigned char* p, int size)
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    const unsigned char* data = nullptr;
    quint64 size = 0;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    quint64 tableOffset = 0;

    bool read(const QByteArray& bytes)
    {
        data = reinterpret_cast<const unsigned char*>(bytes.constData());
        size = quint64(bytes.size());
        if (size < 8 + 32)
            return false;
        const unsigned char* trailer = data + size - 32;
        offsetSize = trailer[6];
        refSize = trailer[7];
        objectCount = bigEndian(trailer + 8, 8);
        topObject = bigEndian(trailer + 16, 8);
        tableOffset = bigEndian(trailer + 24, 8);
        return offsetSize >= 1 && offsetSize <= 8 && refSize >= 1 && refSize <= 8 && tableOffset >= 8 &&
               tableOffset < size - 32 && objectCount != 0 && topObject < objectCount &&
               objectCount <= (size - 32 - tableOffset) / quint64(offsetSize);
    }

    quint64 offsetOf(quint64 object) const
    {
        return bigEndian(data + tableOffset + object * quint64(offsetSize), offsetSize);
    }
    quint64 reference(quint64 position, quint64 index) const
    {
        return bigEndian(data + position + index * quint64(refSize), refSize);
    }

    // Looks at one object: the references of a container (none for anything else).
    // False for an object libplist would misread or abort on.
    bool inspect(quint64 object, quint64* first, quint64* count) const
    {
        *count = 0;
        const quint64 offset = offsetOf(object);
        if (offset < 8 || offset >= tableOffset)
            return false;
        const int type = data[offset] >> 4;
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        const bool utf16 = type == 0x6;
        if (!container && !utf16)
            return true;
        quint64 n = 0;
        quint64 pos = 0;
        if (!readCount(offset, &n, &pos))
            return false;
        if (utf16)
            return utf16WithoutNul(pos, n);
        const quint64 refs = type == 0xD ? n * 2 : n;
        if ((type == 0xD && n > (quint64(1) << 62)) || refs > (tableOffset - pos) / quint64(refSize))
            return false;
        *first = pos;
        *count = refs;
        return true;
    }

    // The element count of the object at `offset` (in its marker, or in an integer after it)
    // and where its contents begin.
    bool readCount(quint64 offset, quint64* n, quint64* pos) const
    {
        *n = data[offset] & 0x0F;
        *pos = offset + 1;
        if (*n != 0x0F)
            return true;
        if (*pos >= tableOffset || (data[*pos] >> 4) != 0x1)
            return false;
        const int intSize = 1 << (data[*pos] & 0x0F);
        if (intSize > 8 || *pos + 1 + quint64(intSize) > tableOffset)
            return false;
        *n = bigEndian(data + *pos + 1, intSize);
        *pos += 1 + quint64(intSize);
        return true;
    }

    bool utf16WithoutNul(quint64 pos, quint64 n) const
    {
        if (n > (tableOffset - pos) / 2)
            return false;
        for (quint64 i = 0; i < n; ++i) {
            if (data[pos + 2 * i] == 0 && data[pos + 2 * i + 1] == 0)
                return false;
        }
        return true;
    }

    // Whether an object inspect() passed is of the layout BinaryInfoReader reads for itself:
    // a boolean, an integer of up to 8 bytes, a real, a date, data, a string (UTF-16 not
    // empty: libplist refuses a whole file holding an empty one), each whole in the file, an
    // array, or a dictionary whose keys are plain ASCII strings.
    bool isPlain(quint64 object) const
    {
        const quint64 offset = offsetOf(object);
        const int type = data[offset] >> 4;
        const int low = data[offset] & 0x0F;
        quint64 n = 0;
        quint64 pos = offset + 1;
        switch (type) {
        case 0x0:
            return low == 0x8 || low == 0x9; // only false and true
        case 0x1:
            return low <= 3 && fits(pos, quint64(1) << low);
        case 0x2:
            return (low == 2 || low == 3) && fits(pos, quint64(1) << low);
        case 0x3:
            return low == 3 && fits(pos, 8);
        case 0x4:
        case 0x5:
            return readCount(offset, &n, &pos) && n <= tableOffset && fits(pos, n);
        case 0x6:
            return readCount(offset, &n, &pos) && n > 0 && n <= tableOffset && fits(pos, 2 * n);
        case 0xA:
            return true;
        case 0xD:
            break;
        default:
            return false;
        }
        // inspect() has checked that the references lie in the file.
        readCount(offset, &n, &pos);
        for (quint64 i = 0; i < n; ++i) {
            const quint64 key = reference(pos, i);
            if (key >= objectCount || !isPlainKey(offsetOf(key)))
                return false;
        }
        return true;
    }

    // Whether `length` bytes from `pos` lie before the offset table.
    bool fits(quint64 pos, quint64 length) const { return pos <= tableOffset && length <= tableOffset - pos; }

    // A dictionary key libplist reads as the same C string: ASCII, neither cut short by a NUL
    // nor decoded from any other encoding.
    bool isPlainKey(quint64 offset) const
    {
        if (offset < 8 || offset >= tableOffset || (data[offset] >> 4) != 0x5)
            return false;
        quint64 n = 0;
        quint64 pos = 0;
        if (!readCount(offset, &n, &pos) || !fits(pos, n))
            return false;
        return std::all_of(data + pos, data + pos + n, [](unsigned char c) { return c != 0 && c < 0x80; });
    }
};
