// disabled_origins.json: whatever the file holds, loading never crashes, a new record is saved
// and reads back with the loaded ones, and a file that could not be used is kept aside whole.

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
    QHash<QString, QString> expected;
    {
        DisabledOrigins origins(path);
        Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
        const bool loaded = !origins.origins().isEmpty();
        origins.record(disabled, QStringLiteral("/fuzz/X.vst3"));
        expected = origins.origins();
        const QString failure = origins.saveIfChanged();
        Fuzz::check(failure.isEmpty(), "the records could not be saved", failure);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        const bool emptyObject =
            error.error == QJsonParseError::NoError && document.isObject() && document.object().isEmpty();
        if (!loaded && !bytes.isEmpty() && !emptyObject)
            Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an unusable origins file was lost");
    }
    Fuzz::check(DisabledOrigins(path).origins() == expected, "the saved records do not read back");
    return 0;
}
