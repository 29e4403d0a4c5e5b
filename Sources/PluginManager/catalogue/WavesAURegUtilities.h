#pragma once

class ProcessLauncher;

/// The Waves AU Reg Utility beside each Waves shell folder ("WaveShells V<n>" in the Waves
/// folder of PluginFolderTable), which registers the shells anew after Waves bundles were
/// enabled.
namespace WavesAURegUtilities {

/// Starts each utility found, silently; nothing without a launcher.
void launch(ProcessLauncher* launcher);

} // namespace WavesAURegUtilities
