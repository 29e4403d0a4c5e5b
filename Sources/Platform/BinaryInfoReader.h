#pragma once

#include "Platform/PropertyList.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

struct BinaryPlistLayout;

/// A reader of binary property lists for parseBundleInfo's fields, without libplist's tree of
/// every object. Like XmlKeyReader it takes a strict subset, the layout writers produce: only for
/// files whose nesting walk passed and found every object plain (BinaryPlistLayout::isPlain). It says
/// "unsure" on a wanted key given twice or a wanted text that is not plain ASCII or UTF-16 of
/// plain characters, which then go to libplist.
class BinaryInfoReader {
public:
    explicit BinaryInfoReader(const BinaryPlistLayout& layout) : m_layout(layout) {}

    /// The fields, or nothing when unsure.
    std::optional<BundleInfo> read() const;

private:
    // The bytes of an ASCII string object (a checked key).
    std::string_view asciiAt(quint64 offset) const;

    // The text of a string object; no text for any other kind; unsure (nothing at all) for
    // text whose conversion is libplist's to make.
    std::optional<std::optional<QString>> textAt(quint64 offset) const;

    // AudioComponents' first entry's "name", as LibplistValues::libplistComponentName takes it.
    std::optional<std::optional<QString>> firstComponentName(quint64 offset) const;

    const BinaryPlistLayout& m_layout;
};
