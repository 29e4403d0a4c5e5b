// disabled_origins.json: whatever the file holds, loading never crashes and reads the object's
// text entries, a new record is saved and reads back with them, and a file that is no JSON
// object is kept aside whole.

#include "FuzzSupport.h"
#include "operations/DisabledOrigins.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    Fuzz::clearDataFolder();
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    const QString path = Fuzz::dataFolder() + "/disabled_origins.json";
    Fuzz::writeFile(path, bytes);
    const QString disabled = QStringLiteral("/fuzz/disabled/X.vst3");
    // A JSON object is the program's own file: its text entries are the records (others are
    // no records and go). Anything else is kept aside whole before the first save.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const bool object = error.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject top = document.object();
    QHash<QString, QString> records;
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.value().isString())
            records.insert(it.key(), it.value().toString());
    }
    QHash<QString, QString> expected;
    {
        DisabledOrigins origins(path);
        Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
        Fuzz::check(origins.origins() == records, "the records read are not the file's text entries");
        origins.record(disabled, QStringLiteral("/fuzz/X.vst3"));
        expected = origins.origins();
        const QString failure = origins.saveIfChanged();
        Fuzz::check(failure.isEmpty(), "the records could not be saved", failure);
        if (!object && !bytes.isEmpty())
            Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an unusable origins file was lost");
    }
    Fuzz::check(DisabledOrigins(path).origins() == expected, "the saved records do not read back");
    return 0;
}
