/*
 * Starts the Waves AU Reg Utility of each Waves shell folder. It looks at each folder of the Waves
 * folder whose name starts with "WaveShells V", takes the first entry whose name starts with
 * "Waves AU Reg Utility" and has an "app" extension, and asks the launcher to open it with
 * "--silent".
 */
#include "catalogue/WavesAURegUtilities.h"

#include "Platform/PluginFolderTable.h"
#include "Platform/ProcessLauncher.h"
#include "catalogue/DisabledLayout.h"

#include <QDir>
#include <QStringList>

namespace WavesAURegUtilities {

void launch(ProcessLauncher* launcher)
{
    if (!launcher)
        return;
    const QDir wavesFolder(PluginFolderTable::wavesFolder());
    if (!wavesFolder.exists())
        return;
    // Both listings are sorted by name, so when a shell folder holds several matching utilities,
    // the alphabetically first one is launched.
    const QStringList shells = wavesFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& shell : shells) {
        if (!shell.startsWith(QLatin1String("WaveShells V")))
            continue;
        const QStringList entries =
            QDir(wavesFolder.filePath(shell)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries) {
            if (entry.startsWith(QLatin1String("Waves AU Reg Utility")) &&
                DisabledLayout::splitFileName(entry).extension == QLatin1String("app")) {
                launcher->openApplication(wavesFolder.filePath(shell) + u'/' + entry, {QStringLiteral("--silent")});
                // Stops at the first launch, so each shell folder starts at most one utility.
                break;
            }
        }
    }
}

} // namespace WavesAURegUtilities
