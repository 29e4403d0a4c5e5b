/*
 * Holds a fixed table of plug-in folders. Each row carries a format display name, a root (system
 * or home) and flags for disabled, watched and recursive. The lookups filter the table in its own
 * order and resolve each row's path through Paths against the system root or the home folder.
 * Disabled locations combine the central disabled folder, which has one subfolder per format, with
 * the format's own disabled rows.
 */
#include "Platform/PluginFolderTable.h"

#include "Platform/Paths.h"

#include <array>

namespace PluginFolderTable {

namespace {

// Short aliases that keep the table's base column narrow.
constexpr Base R = Base::system;
constexpr Base H = Base::home;
// Under R; holds one folder per format display name.
constexpr char kCentralDisabled[] = "/Library/Audio/Plug-Ins/Disabled";

// clang-format off
constexpr std::array<Row, 13> kRows{{
    // format       base  path                                                          disabled watched recursive
    {"Audio Units", R,    "/Library/Audio/Plug-Ins/Components",                         false,   true,   false},
    {"VST3",        R,    "/Library/Audio/Plug-Ins/VST3",                               false,   true,   false},
    {"VST",         R,    "/Library/Audio/Plug-Ins/VST",                                false,   true,   false},
    {"AAX",         R,    "/Library/Application Support/Avid/Audio/Plug-Ins",           false,   true,   false},
    {"CLAP",        R,    "/Library/Audio/Plug-Ins/CLAP",                               false,   true,   false},
    {"Audio Units", H,    "/Library/Audio/Plug-Ins/Components",                         false,   true,   false},
    {"VST3",        H,    "/Library/Audio/Plug-Ins/VST3",                               false,   true,   false},
    {"VST",         H,    "/Library/Audio/Plug-Ins/VST",                                false,   true,   false},
    {"AAX",         H,    "/Library/Application Support/Avid/Audio/Plug-Ins",           false,   false,  false},
    {"CLAP",        H,    "/Library/Audio/Plug-Ins/CLAP",                               false,   false,  false},
    {"",            R,    kCentralDisabled,                                             true,    true,   true},
    {"AAX",         R,    "/Library/Application Support/Avid/Audio/Plug-Ins (Unused)",  true,    true,   true},
    {"AAX",         H,    "/Library/Application Support/Avid/Audio/Plug-Ins (Unused)",  true,    true,   true},
}};
// clang-format on

bool holds(const Row& row, const QString& format)
{
    // An exact, case-sensitive match: "vst3" matches no row, and the central row's empty format
    // matches only an empty string.
    return format == QLatin1String(row.format);
}

} // namespace

std::span<const Row> rows()
{
    return kRows;
}

QString pathOf(const Row& row)
{
    const QString path = QString::fromLatin1(row.path);
    return row.base == Base::system ? Paths::system(path) : Paths::user(path);
}

QStringList pluginFolders(const QString& format)
{
    QStringList folders;
    // The table's order puts system rows before home rows, so "VST3" gives the system folder and
    // then the home one.
    for (const Row& row : kRows) {
        // "Waves" has no row, so its list comes back empty.
        if (!row.disabled && holds(row, format))
            folders.append(pathOf(row));
    }
    return folders;
}

QString centralDisabledDirectory()
{
    return Paths::system(QString::fromLatin1(kCentralDisabled));
}

QStringList disabledFolders(const QString& format)
{
    // The central subfolder always comes first: "VST3" yields only it, while "AAX" adds the system
    // and then the home "(Unused)" folders.
    QStringList folders{centralDisabledDirectory() + u'/' + format};
    for (const Row& row : kRows) {
        if (row.disabled && holds(row, format))
            folders.append(pathOf(row));
    }
    return folders;
}

QString disableFolder(const QString& format)
{
    for (const Row& row : kRows) {
        // Home rows are never chosen, so for AAX this is the system "(Unused)" folder; every other
        // format falls through to the central subfolder.
        if (row.disabled && row.base == Base::system && holds(row, format))
            return pathOf(row);
    }
    return centralDisabledDirectory() + u'/' + format;
}

QString wavesFolder()
{
    return Paths::system(QStringLiteral("/Applications/Waves"));
}

QString wavesVersionTag(const QString& folderName)
{
    // The prefix "Plug-Ins V" is 10 characters, so mid(9) starts at its "V": "Plug-Ins V15" gives
    // "V15". The name is not checked against the prefix.
    return folderName.mid(QLatin1String(kWavesVersionPrefix).size() - 1);
}

} // namespace PluginFolderTable
