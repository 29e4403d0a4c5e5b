#pragma once

#include <array>
#include <cstddef>

/// The plug-in formats, in scan order. The raw value (display name) is what the
/// catalogue, profiles and plug-in keys store.
enum class PluginFormat { au, vst3, vst2, aax, clap, wavesBundle };

/// What each format is called and how its bundles are named, written once: the folder table,
/// the catalogue's format names and extensions and the helper's format tags all read it.
namespace PluginFormatTable {

struct Row {
    PluginFormat format;
    /// The display name: the raw value the catalogue, profiles and plug-in keys store.
    const char* displayName;
    /// The bundle extension, without the dot.
    const char* extension;
    /// The short tag of the helper's own plug-in keys; empty for Waves, which it does not tag.
    const char* tag;
};

// clang-format off
inline constexpr std::array<Row, 6> kRows{{
    // format                   display name   extension    tag
    {PluginFormat::au,          "Audio Units", "component", "AU"},
    {PluginFormat::vst3,        "VST3",        "vst3",      "VST3"},
    {PluginFormat::vst2,        "VST",         "vst",       "VST"},
    {PluginFormat::aax,         "AAX",         "aaxplugin", "AAX"},
    {PluginFormat::clap,        "CLAP",        "clap",      "CLAP"},
    {PluginFormat::wavesBundle, "Waves",       "bundle",    ""},
}};
// clang-format on

/// The row of a format, found by position: the rows follow PluginFormat's order.
constexpr const Row& rowOf(PluginFormat format)
{
    return kRows[static_cast<std::size_t>(format)];
}

/// Whether a value names a format at all (a cast from stored or foreign numbers may not).
constexpr bool isFormat(PluginFormat format)
{
    return static_cast<std::size_t>(format) < kRows.size();
}

static_assert([] {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<std::size_t>(kRows[i].format) != i)
            return false;
    }
    return true;
}());

} // namespace PluginFormatTable
