#pragma once

#include <QString>

#include <algorithm>
#include <string_view>

/// How a key's bytes compare with a wanted key: the same test in every reader, so a map of the
/// values keeps the same entry whichever reader built it. Inline: it runs for every key read.
namespace PropertyListKeyNames {

/// Whether a key reads as `wanted` once decoded, as a QVariantMap of the values would hold it.
inline bool keyReadsAs(std::string_view key, std::string_view wanted)
{
    if (key == wanted)
        return true;
    // Only bytes outside ASCII could decode to the same text in some other way.
    if (std::all_of(key.begin(), key.end(), [](char c) { return (c & 0x80) == 0; }) &&
        std::all_of(wanted.begin(), wanted.end(), [](char c) { return (c & 0x80) == 0; }))
        return false;
    return QString::fromUtf8(key.data(), qsizetype(key.size())) ==
           QString::fromUtf8(wanted.data(), qsizetype(wanted.size()));
}

inline bool keyReadsAsName(std::string_view key)
{
    return keyReadsAs(key, "name");
}

} // namespace PropertyListKeyNames
