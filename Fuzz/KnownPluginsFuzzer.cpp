// The helper's menubar_known_plugins.json: whatever the file holds, loading never crashes; a
// file that cannot be decoded is moved aside whole, and a decoded one saves and reads back
// the same.

#include "FuzzSupport.h"
#include "MenuBarHelper/KnownPluginsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    Fuzz::clearDataFolder();
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    const QString path = KnownPluginsStore::filePath();
    Fuzz::writeFile(path, bytes);
    const std::optional<QSet<QString>> keys = KnownPluginsStore::load();
    if (!keys) {
        Fuzz::check(!QFileInfo::exists(path), "an undecodable file stays where the next save overwrites it");
        Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an undecodable file was lost");
        return 0;
    }
    Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
    const QString failure = KnownPluginsStore::save(*keys);
    Fuzz::check(failure.isEmpty(), "the keys could not be saved", failure);
    Fuzz::check(KnownPluginsStore::load() == keys, "the saved keys do not read back");
    return 0;
}
