// staging_names.json: whatever the file holds, loading never crashes and keeps only texts of the
// array; dropping the names nothing occupies saves a list that reads back the same. (Removing
// the leftovers is not run here: a fuzzed name could point anywhere on this machine.)

#include "FuzzSupport.h"
#include "operations/StagingNames.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    const QString path = Fuzz::dataFolder() + "/staging_names.json";
    Fuzz::writeFile(path, bytes);
    StagingNames names(path);
    Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    for (const QString& name : names.paths())
        Fuzz::check(array.contains(name), "a name that is not in the file", name);
    names.add({Fuzz::sandbox() + "/home"}); // a name that something occupies
    names.forgetVanished();
    const QStringList kept = names.paths();
    Fuzz::check(kept.contains(Fuzz::sandbox() + "/home"), "an occupied name was dropped");
    Fuzz::check(StagingNames(path).paths() == kept, "the saved names do not read back");
    return 0;
}
