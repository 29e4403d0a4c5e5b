#pragma once

#include <QByteArray>
#include <QtGlobal>

struct BinaryPlistLayout;

/// What a property list must pass before libplist parses it, and the bytes every reader takes.
namespace PropertyListGuards {

inline constexpr qint64 kMaxPlistBytes = 16 * 1024 * 1024; // an Info.plist is tiny; refuse garbage

/// An XML plist before libplist parses it. A NUL is no XML character, yet libplist keeps
/// it inside a string value and then aborts on reading that value; NULs padding the end
/// of a file are harmless and tolerated.
bool xmlWithinLimits(const QByteArray& bytes);

/// Checks a binary plist before libplist parses it: the trailer and every object reached
/// from the top one must make sense, container nesting stays within kMaxNesting (walked
/// without recursion; a reference cycle counts as too deep) and no UTF-16 string holds
/// U+0000. This check is the gate rather than a hint: libplist reads a 16-byte count
/// header by its low 8 bytes, so a walk that let such a header pass as a leaf would let
/// any depth through, and a string or key holding U+0000 makes libplist abort on reading.
/// `plain`, when given, tells whether every object reached is plain (BinaryPlistLayout::isPlain).
bool binaryWithinLimits(const BinaryPlistLayout& layout, bool* plain = nullptr);
/// The same, reading the layout from the bytes first.
bool binaryWithinLimits(const QByteArray& bytes);

/// An XML file behind a UTF-8 byte-order mark. libplist refuses it whole, yet it is well-formed
/// XML that the platform's own reader takes and some plug-ins ship: all three readers drop the
/// mark alike, so they still agree, and such a bundle shows its version and maker.
bool behindByteOrderMark(const QByteArray& bytes);

} // namespace PropertyListGuards
