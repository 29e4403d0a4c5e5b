#pragma once

#include "catalogue/DisabledLayout.h"
#include "catalogue/FolderReader.h"
#include "catalogue/PluginModels.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

/// What a bundle says about itself (its Info.plist, its clap.json, the times of its files) and
/// the record made of it.
namespace Scanning {

/// The folder texts a bundle's status and return path are decided by (see DisabledLayout).
using FolderRules = DisabledLayout::LayoutFolders;

/// What a bundle's own files say, whatever path it was reached by.
struct BundleFacts {
    bool present = false; // false: a dangling link or a WaveShell, which make no record
    // (device, inode) of the bundle's Info.plist when it has one, else of the bundle itself,
    // links followed: one bundle reached by two names has the same either way.
    FolderId identity{0, 0};
    bool identityOfInfo = false; // the identity is the Info.plist's (see takeRecord)
    bool viaLink = false;        // the entry is a link to the bundle, not the bundle
    QString manufacturer;
    std::optional<QString> version;
    std::optional<QString> bundleIdentifier;
    std::optional<QDateTime> lastUsed;
};

/// The facts of the bundle at `nativeRef` (relative to `atFd`), listed with the type `type`.
/// One read and one parse of its Info.plist, however many fields it yields. The manufacturer
/// comes from the first source that names one: the vendor of the first AudioComponents entry,
/// the second piece of the bundle identifier, a CLAP bundle's clap.json.
BundleFacts readBundleFacts(int atFd, const QByteArray& nativeRef, unsigned char type);

/// The record of a bundle from its facts, its listed name and where it was found.
AudioPlugin makeRecord(BundleFacts facts, const QByteArray& nativeName, const QString& path, PluginFormat format,
                       const FolderRules& rules);

/// Where a record stands: its path, whether that is in the disabled layout and where it
/// returns to. A bundle outside that layout returns to where it is (its two paths then share
/// one text), so the return path is only worked out for the others.
void placeRecord(AudioPlugin& plugin, const QString& path, PluginFormat format, const FolderRules& rules);

} // namespace Scanning
