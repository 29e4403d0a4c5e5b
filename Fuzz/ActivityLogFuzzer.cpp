// activity_log.json: whatever the file holds, loading never crashes, the next change is saved
// and reads back, and a file that could not be used is kept aside whole.

#include "FuzzSupport.h"
#include "catalogue/ActivityLogManager.h"

#include <QJsonArray>
#include <QJsonDocument>

// Each input goes through one pass: the bytes become the log file, a manager loads it and logs one
// change, and a second manager reads that save back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    // Emptying the data folder first keeps copies left by earlier inputs from satisfying the
    // kept-aside check below.
    Fuzz::clearDataFolder();
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    const QString path = Fuzz::dataFolder() + "/activity_log.json";
    Fuzz::writeFile(path, bytes);
    QList<ActivityLogEntry> expected;
    {
        // The block ends this manager's life before the reread, so the second manager sees only
        // what reached the disk.
        ActivityLogManager log;
        Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
        // Counts as loaded only when at least one entry came out, so an empty file and an
        // unreadable one both land here as false.
        const bool loaded = !log.entries().isEmpty();
        const QString failure =
            log.log(QStringLiteral("Fuzz"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled);
        Fuzz::check(failure.isEmpty(), "the log could not be saved", failure);
        // Taken after logging, so the newest entry is part of what must read back.
        expected = log.entries();
        Fuzz::check(expected.size() <= ActivityLogManager::maxEntries, "the log holds too many entries");
        Fuzz::check(expected.first().pluginName == QStringLiteral("Fuzz"), "the newest entry is not first");
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // An empty byte string or a well-formed empty array such as "[]" rightly yields no
        // entries, so only other entry-less inputs, like "{}" or "[1", must leave a copy behind.
        const bool emptyList =
            error.error == QJsonParseError::NoError && document.isArray() && document.array().isEmpty();
        if (!loaded && !bytes.isEmpty() && !emptyList)
            Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an unusable activity log was lost");
    }
    ActivityLogManager reread;
    const QList<ActivityLogEntry>& entries = reread.entries();
    Fuzz::check(entries.size() == expected.size(), "the saved log does not read back whole");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Only id, plugin name, format and action are compared, in order, entry by entry.
        Fuzz::check(entries[i].id == expected[i].id && entries[i].pluginName == expected[i].pluginName &&
                        entries[i].format == expected[i].format && entries[i].action == expected[i].action,
                    "an entry changed on saving", entries[i].pluginName);
    }
    return 0;
}
