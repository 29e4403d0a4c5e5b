#pragma once

#include "catalogue/PluginModels.h"

#include <QByteArrayView>
#include <QList>

/// Waves plug-ins: their shell bundles in the plug-in folders make no records; the plug-ins are
/// found by name in the Waves version folders instead.
namespace Scanning {

/// Whether a name starts with "waveshell" in any case. Compared on the bytes: no character
/// outside ASCII lower-cases to one of these letters, so this is the test on the decoded,
/// lower-cased name without building either.
bool startsWithWaveShell(QByteArrayView name);

/// The records of the "bundle" entries of every Waves version folder ("Plug-Ins V15"), folder
/// by folder, its enabled ones, then those of the disabled folder beside them. Built from the
/// names alone; a listing that fails gives nothing, without a message.
QList<AudioPlugin> scanWavesBundlePlugins();

} // namespace Scanning
