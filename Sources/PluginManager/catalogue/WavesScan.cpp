/*
 * Builds records for Waves plug-ins from their bundle names alone, without opening the bundles.
 * scanWavesBundlePlugins walks the version folders of the Waves folder. For each one it calls
 * collectWavesFolder on the folder itself and then on its disabled subfolder, and
 * collectWavesFolder turns every UTF-8 "bundle" entry into a record. Both calls record the path in
 * the version folder as the original path and the path where the entry was listed as the current
 * one. startsWithWaveShell is a separate ASCII case-insensitive prefix test on raw bytes.
 */
#include "catalogue/WavesScan.h"

#include "Platform/Diagnostics.h"
#include "Platform/PluginFolderTable.h"
#include "catalogue/DisabledLayout.h"
#include "catalogue/EntryNames.h"
#include "catalogue/FolderReader.h"
#include "catalogue/RecordIds.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Scanning {

namespace {

/// Records of the "bundle" entries of one Waves folder, built from the names alone.
void collectWavesFolder(const QByteArray& folder, const QString& versionFolder, const QString& versionTag, bool enabled,
                        QList<AudioPlugin>& result)
{
    for (const DirEntry& entry : FolderReader(AT_FDCWD, folder).entries()) {
        if (extensionOf(entry.name) != "bundle")
            continue;
        // The check comes before any decoding, so every record is built from a name that decodes
        // as UTF-8. Other names are reported along with their folder.
        if (!isValidUtf8(entry.name)) {
            Diagnostics::print(QStringLiteral("⚠️ Skipped a bundle whose name is not valid UTF-8 in ") +
                               QFile::decodeName(folder));
            continue;
        }
        const QString fileName = QFile::decodeName(entry.name);
        AudioPlugin plugin;
        plugin.id = newRecordId();
        plugin.name = decodedName(withoutExtension(entry.name));
        plugin.manufacturer = QStringLiteral("Waves Audio");
        plugin.format = PluginFormat::wavesBundle;
        // The original path always lies in the version folder, even for a bundle found in the
        // disabled subfolder. The two paths therefore differ only for disabled records.
        plugin.originalPath = versionFolder + QLatin1Char('/') + fileName;
        plugin.currentPath = QFile::decodeName(folder) + QLatin1Char('/') + fileName;
        plugin.isEnabled = enabled;
        plugin.version = versionTag;
        result.append(std::move(plugin));
    }
}

} // namespace

bool startsWithWaveShell(QByteArrayView name)
{
    constexpr char kPrefix[] = "waveshell";
    constexpr qsizetype kLength = sizeof kPrefix - 1;
    // A name shorter than the 9 bytes of "waveshell" fails here, so at(i) below stays within the
    // name.
    if (name.size() < kLength)
        return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        char c = name.at(i);
        // Only ASCII capitals are folded. "WaveShell1-VST3" and "WAVESHELL" match, while "Wave
        // Shell" does not.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kPrefix[i])
            return false;
    }
    return true;
}

QList<AudioPlugin> scanWavesBundlePlugins()
{
    QList<AudioPlugin> result;
    const QString wavesFolder = PluginFolderTable::wavesFolder();
    if (!DisabledLayout::pathExists(wavesFolder))
        return result;
    const QByteArray nativeWaves = QFile::encodeName(wavesFolder);
    FolderReader waves(AT_FDCWD, nativeWaves);
    for (const DirEntry& folder : waves.entries()) {
        // Matched on raw bytes, and the name must be valid UTF-8 because it is decoded into the
        // record paths and the version tag.
        if (!folder.name.startsWith(PluginFolderTable::kWavesVersionPrefix) || !isValidUtf8(folder.name))
            continue;
        const QByteArray versionPath = nativeWaves + '/' + folder.name;
        // The folder's own type, as listed: a link named like a version folder is not one.
        bool isFolder = folder.type == DT_DIR;
        // Some file systems leave the type out of the listing. lstat then decides without
        // following links, so a symbolic link to a folder is still skipped.
        if (folder.type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::lstat(versionPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isFolder)
            continue;
        const QString versionFolder = QFile::decodeName(versionPath);
        const QString versionTag = PluginFolderTable::wavesVersionTag(QFile::decodeName(folder.name));
        // The enabled records of a version folder are appended before its disabled ones. The
        // disabled subfolder is read only when it exists.
        collectWavesFolder(versionPath, versionFolder, versionTag, true, result);
        const QByteArray disabledPath = versionPath + '/' + PluginFolderTable::kWavesDisabledFolder;
        if (DisabledLayout::pathExists(QFile::decodeName(disabledPath)))
            collectWavesFolder(disabledPath, versionFolder, versionTag, false, result);
    }
    return result;
}

} // namespace Scanning
