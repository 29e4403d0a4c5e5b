/*
 * Tests the coding of activity-log entries and the store that keeps them in activity_log.json
 * under the sandbox's data folder. The fixture shares one manual clock among every store it makes,
 * so timestamps move only when a test advances it. fresh() replaces the store, which stands for a
 * new start that loads whatever the file holds at that moment. entriesOnDisk() parses the file
 * independently, so the tests can tell what was saved apart from what the store keeps in memory.
 */
#include "catalogue/ActivityLogManager.h"

#include "Platform/testing/ManualClock.h"
#include "Support/SandboxTest.h"
#include "catalogue/PluginModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Action = ActivityLogEntry::Action;

// Builds `count` name/format pairs named prefix0 to prefix(count-1), all VST3; for example,
// pairs(3, "P") gives P0, P1 and P2.
QList<std::pair<QString, QString>> pairs(int count, const QString& prefix)
{
    QList<std::pair<QString, QString>> list;
    for (int i = 0; i < count; ++i)
        list.append({prefix + QString::number(i), QStringLiteral("VST3")});
    return list;
}

// A compact JSON array of `count` deleted AAX entries, newest first as the store keeps them: "Old
// 0" is newest and "Old count-1" is oldest.
QByteArray fileOfEntries(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        // Each entry is one second older than the one before it, counting back from the clock's
        // start: i = 0 gives 800000000 and i = 199 gives 799999801.
        ActivityLogEntry entry{QUuid::createUuid(), dateFromJsonSeconds(800000000 - i), QStringLiteral("Old %1").arg(i),
                               QStringLiteral("AAX"), Action::deleted};
        array.append(entry.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

class ActivityLogManagerTest : public SandboxTest {
protected:
    // Drops the store before the sandbox's own TearDown runs, so the store does not outlive it.
    void TearDown() override
    {
        m_log.reset();
        SandboxTest::TearDown();
    }
    /// The store under test, made over the manual clock on first use.
    ActivityLogManager& store() { return m_log ? *m_log : fresh(); }
    /// A new store over the manual clock, loading the current D (a new start).
    ActivityLogManager& fresh()
    {
        // Replacing m_log destroys the previous store; the new one reads the file as it is now,
        // over the same clock.
        m_log = std::make_unique<ActivityLogManager>(m_clock);
        return *m_log;
    }
    QString logFile() const { return dataDir() + QStringLiteral("/activity_log.json"); }
    /// The file as the store would load it now.
    QList<ActivityLogEntry> entriesOnDisk() const
    {
        QList<ActivityLogEntry> entries;
        // QJsonDocument::array() returns an empty array for a file that is missing or not an
        // array, so the result is then an empty list.
        for (const QJsonValue& value : QJsonDocument::fromJson(readFile(logFile())).array())
            entries.append(*ActivityLogEntry::fromJson(value.toObject()));
        return entries;
    }
    // Starts at the same instant fileOfEntries counts back from, so loaded entries are never newer
    // than what a test logs.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(dateFromJsonSeconds(800000000));
    std::unique_ptr<ActivityLogManager> m_log;
};

// The expected bytes fix the member order, the id without braces, the fractional timestamp and the
// escaped quotes; each row then breaks one member and fromJson must refuse the object.
TEST(ActivityLogEntryTest, CodingIsCompactAndStrict)
{
    const ActivityLogEntry entry{QUuid::fromString(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}")),
                                 dateFromJsonSeconds(800000000.5), QStringLiteral("Tape \"Echo\""),
                                 QStringLiteral("VST3"), Action::disabled};
    const QByteArray json = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json, QByteArray(R"({"action":"Disabled","format":"VST3","id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
                               R"("pluginName":"Tape \"Echo\"","timestamp":800000000.5})"));
    const auto back = ActivityLogEntry::fromJson(entry.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, entry.id);
    EXPECT_EQ(back->timestamp, entry.timestamp);
    EXPECT_EQ(back->pluginName, entry.pluginName);
    EXPECT_EQ(back->action, Action::disabled);

    struct Row {
        const char* name;
        const char* member;
        // An undefined value removes the member; any other value replaces it.
        QJsonValue value; // undefined removes the member
    };
    const Row rows[] = {
        {"no id", "id", QJsonValue::Undefined},
        {"id not a UUID", "id", QStringLiteral("x")},
        {"no timestamp", "timestamp", QJsonValue::Undefined},
        {"timestamp text", "timestamp", QStringLiteral("800000000")},
        {"no pluginName", "pluginName", QJsonValue::Undefined},
        {"no format", "format", QJsonValue::Undefined},
        {"format a number", "format", 3},
        {"no action", "action", QJsonValue::Undefined},
        {"unknown action", "action", QStringLiteral("Renamed")},
        {"action in lower case", "action", QStringLiteral("enabled")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject object = entry.toJson();
        if (row.value.isUndefined())
            object.remove(QLatin1String(row.member));
        else
            object.insert(QLatin1String(row.member), row.value);
        EXPECT_FALSE(ActivityLogEntry::fromJson(object));
    }
}

TEST(ActivityLogEntryTest, TimeAgoEdges)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Boundaries: under 60 s is "just now", then minutes up to 3599, hours up to 86399,
    // "yesterday" from 86400 to 172799, then days. Negative ages (times in the future) also read
    // "just now".
    const std::pair<qint64, const char*> rows[] = {
        {0, "just now"},    {59, "just now"},    {60, "1m ago"},       {3599, "59m ago"},
        {3600, "1h ago"},   {86399, "23h ago"},  {86400, "yesterday"}, {172799, "yesterday"},
        {172800, "2d ago"}, {864000, "10d ago"}, {-1, "just now"},     {-100000, "just now"},
    };
    for (const auto& [age, text] : rows) {
        SCOPED_TRACE(age);
        const ActivityLogEntry entry{QUuid::createUuid(), now.addSecs(-age), {}, {}, Action::enabled};
        EXPECT_EQ(entry.timeAgo(now), QString::fromUtf8(text));
    }
    // 59.9 s is still under a minute.
    const ActivityLogEntry almost{QUuid::createUuid(), now.addMSecs(-59'900), {}, {}, Action::enabled};
    EXPECT_EQ(almost.timeAgo(now), QStringLiteral("just now"));
}

TEST_F(ActivityLogManagerTest, LogPutsNewestFirstAndSaves)
{
    ActivityLogManager& log = store();
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(log.savePath(), logFile());

    // An empty string means the save succeeded.
    EXPECT_EQ(log.log(QStringLiteral("A"), QStringLiteral("VST3"), Action::disabled), QString());
    // Five seconds apart so the two timestamps differ, which is checked below.
    m_clock->advance(5);
    EXPECT_EQ(log.log(QStringLiteral("B"), QStringLiteral("Audio Units"), Action::enabled), QString());
    ASSERT_EQ(log.entries().size(), 2);
    EXPECT_EQ(log.entries().at(0).pluginName, QStringLiteral("B"));
    EXPECT_EQ(log.entries().at(0).format, QStringLiteral("Audio Units"));
    EXPECT_EQ(log.entries().at(0).timestamp, m_clock->now());
    EXPECT_EQ(log.entries().at(1).pluginName, QStringLiteral("A"));
    EXPECT_NE(log.entries().at(0).timestamp, log.entries().at(1).timestamp);
    EXPECT_NE(log.entries().at(0).id, log.entries().at(1).id);

    const auto onDisk = entriesOnDisk();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk.at(0).id, log.entries().at(0).id);
    EXPECT_EQ(onDisk.at(1).action, Action::disabled);

    // A fresh store reads the same list back.
    EXPECT_EQ(fresh().entries().size(), 2);
    // store() now returns the store fresh() made, not the first one.
    EXPECT_EQ(store().entries().at(0).pluginName, QStringLiteral("B"));
    // Successful saves print nothing.
    EXPECT_TRUE(printedLines().isEmpty());
}

TEST_F(ActivityLogManagerTest, SharedIsTheInstalledLogElseOneMadeOnFirstUse)
{
    ActivityLogManager installed(m_clock);
    // An installed log is what shared() returns; clearShared with that same pointer uninstalls it,
    // after which shared() makes its own store once and keeps returning it.
    ActivityLogManager::setShared(&installed);
    EXPECT_EQ(&ActivityLogManager::shared(), &installed);
    ActivityLogManager::clearShared(&installed);
    ActivityLogManager& made = ActivityLogManager::shared();
    EXPECT_NE(&made, &installed);
    EXPECT_EQ(&ActivityLogManager::shared(), &made);
    // Drops the made store so later tests start without one.
    ActivityLogManager::resetShared();
}

TEST_F(ActivityLogManagerTest, CapDropsOnlyBeyondTwoHundred)
{
    // 199 loaded plus one logged is 200, so nothing is dropped; 200 plus one is 201, so the oldest
    // goes. In both cases the last entry is "Old 198".
    for (const int start : {199, 200}) {
        SCOPED_TRACE(start);
        writeFile(logFile(), fileOfEntries(start));
        ActivityLogManager& log = fresh();
        ASSERT_EQ(log.entries().size(), start);
        EXPECT_EQ(log.log(QStringLiteral("New"), QStringLiteral("VST"), Action::enabled), QString());
        EXPECT_EQ(log.entries().size(), 200);
        EXPECT_EQ(log.entries().first().pluginName, QStringLiteral("New"));
        // With 199 every old entry stays; with 200 the oldest one, "Old 199", goes.
        EXPECT_EQ(log.entries().last().pluginName, QStringLiteral("Old 198"));
        EXPECT_EQ(entriesOnDisk().size(), 200);
    }
}

// A batch is stamped with a single clock reading and keeps its list order at the top, above older
// entries.
TEST_F(ActivityLogManagerTest, BatchesShareOneTimestampAndComeFirstInOrder)
{
    ActivityLogManager& log = store();
    EXPECT_EQ(log.log(QStringLiteral("Older"), QStringLiteral("VST3"), Action::enabled), QString());
    m_clock->advance(10);
    EXPECT_EQ(log.logBatch(pairs(3, QStringLiteral("P")), Action::deleted), QString());
    ASSERT_EQ(log.entries().size(), 4);
    QStringList order;
    for (const ActivityLogEntry& e : log.entries())
        order << e.pluginName;
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("Older")}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log.entries().at(i).timestamp, m_clock->now());
        EXPECT_EQ(log.entries().at(i).action, Action::deleted);
    }
    EXPECT_NE(log.entries().at(3).timestamp, m_clock->now());

    // 250 at once: exactly the first 200 of the batch stay, none of the older entries.
    EXPECT_EQ(log.logBatch(pairs(250, QStringLiteral("Q")), Action::disabled), QString());
    // 250 is trimmed to 200 from the old end, leaving Q0 to Q199.
    ASSERT_EQ(log.entries().size(), 200);
    EXPECT_EQ(log.entries().first().pluginName, QStringLiteral("Q0"));
    EXPECT_EQ(log.entries().last().pluginName, QStringLiteral("Q199"));

    // An empty batch changes nothing but still saves.
    QFile::remove(logFile());
    // The file was removed just before, so finding 200 entries on disk shows the empty batch still
    // wrote it.
    EXPECT_EQ(log.logBatch({}, Action::enabled), QString());
    EXPECT_EQ(log.entries().size(), 200);
    EXPECT_EQ(entriesOnDisk().size(), 200);
}

TEST_F(ActivityLogManagerTest, AnIdTheLogHoldsIsNotLoggedAgain)
{
    // A change logged before its window died carries the same id when the next start logs it.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    ActivityLogManager& log = store();
    // P-style pairs: this logs A0 with id a.
    EXPECT_EQ(log.logBatch(pairs(1, QStringLiteral("A")), Action::disabled, {a}), QString());
    // Id a is already held, so this adds nothing.
    EXPECT_EQ(log.log(QStringLiteral("A0"), QStringLiteral("VST3"), Action::disabled, a), QString());
    QFile::remove(logFile());
    // The file stays missing, which shows that a call adding nothing also skips the save.
    EXPECT_EQ(log.logBatch(pairs(1, QStringLiteral("A")), Action::disabled, {a}), QString());
    EXPECT_FALSE(QFileInfo::exists(logFile())); // nothing new: not even saved
    // B0 carries id a and is skipped; B1 carries id b and is added, giving B1 then A0.
    EXPECT_EQ(log.logBatch(pairs(2, QStringLiteral("B")), Action::disabled, {a, b}), QString());
    QStringList names;
    // A second store reads the file, so the order checked below is what was saved.
    const ActivityLogManager reread(m_clock);
    for (const ActivityLogEntry& e : reread.entries())
        names << e.pluginName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("B1"), QStringLiteral("A0")}));
    EXPECT_EQ(log.entries().first().id, b);
}

TEST_F(ActivityLogManagerTest, LongFileLoadsWholeAndTrimsOnTheNextChange)
{
    writeFile(logFile(), fileOfEntries(300));
    ActivityLogManager& log = store();
    EXPECT_EQ(log.entries().size(), 300);
    // 300 plus 2 is trimmed to 200: N0, N1, then "Old 0" to "Old 197".
    EXPECT_EQ(log.logBatch(pairs(2, QStringLiteral("N")), Action::enabled), QString());
    EXPECT_EQ(log.entries().size(), 200);
    EXPECT_EQ(log.entries().at(2).pluginName, QStringLiteral("Old 0"));
    EXPECT_EQ(entriesOnDisk().size(), 200);
}

TEST_F(ActivityLogManagerTest, ClearLeavesAnEmptyArray)
{
    ActivityLogManager& log = store();
    EXPECT_EQ(log.log(QStringLiteral("A"), QStringLiteral("VST3"), Action::enabled), QString());
    // Clearing writes an empty array rather than removing the file.
    EXPECT_EQ(log.clearLog(), QString());
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(readFile(logFile()), QByteArray("[]"));
}

TEST_F(ActivityLogManagerTest, UnreadableLogIsKeptAsideBeforeTheFirstWrite)
{
    QByteArray unknownAction = fileOfEntries(3);
    unknownAction.replace("\"Deleted\"", "\"Renamed\"");
    const std::pair<const char*, QByteArray> rows[] = {
        {"unknown action", unknownAction},
        {"truncated", fileOfEntries(2).left(50)},
        {"wrong types", R"([{"id":1,"timestamp":"x","pluginName":[],"format":{},"action":true}])"},
        {"invalid UTF-8", "[\"\xc3\x28\"]"},
        {"deep nesting", QByteArray(3000, '[') + QByteArray(3000, ']')},
        {"not an array", "{}"},
        {"beyond its size cap", fileOfEntries(3) + QByteArray(ActivityLogManager::maxFileBytes, ' ')},
    };
    // For every kind of unreadable file, loading gives an empty list silently; the first write
    // keeps the old bytes aside under a new name, prints one warning, and then saves only the new
    // entry.
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        // Starts each row with an empty folder so exactly one kept file can be found.
        QDir(dataDir()).removeRecursively();
        writeFile(logFile(), bytes);
        clearPrintedLines();
        ActivityLogManager& log = fresh();
        EXPECT_TRUE(log.entries().isEmpty());
        EXPECT_TRUE(printedLines().isEmpty());

        EXPECT_EQ(log.log(QStringLiteral("A"), QStringLiteral("VST3"), Action::enabled), QString());
        const QStringList kept = QDir(dataDir()).entryList({QStringLiteral("activity_log.json.unreadable-*")});
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = dataDir() + QLatin1Char('/') + kept.first();
        EXPECT_EQ(readFile(keptPath), bytes);
        EXPECT_EQ(printedLines(),
                  QStringList{QStringLiteral("⚠️ Could not read activity_log.json; kept it as ") + keptPath});
        EXPECT_EQ(entriesOnDisk().size(), 1);

        EXPECT_EQ(log.log(QStringLiteral("B"), QStringLiteral("VST3"), Action::enabled), QString());
        // The warning comes once, not on every later write.
        EXPECT_EQ(printedLines().size(), 1);
        EXPECT_EQ(entriesOnDisk().size(), 2);
    }
}

TEST_F(ActivityLogManagerTest, AnUnwritableDataFolderGivesDiagnosticsOnly)
{
    const QString blocker = home() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    // The blocker is a plain file, so no folder can be made beneath it; fresh() comes after this
    // so the new store is made with XDG_DATA_HOME set to that path.
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
    ActivityLogManager& log = fresh();
    EXPECT_FALSE(log.log(QStringLiteral("A"), QStringLiteral("VST3"), Action::enabled).isEmpty());
    EXPECT_FALSE(log.clearLog().isEmpty());
    EXPECT_FALSE(log.logBatch(pairs(2, QStringLiteral("P")), Action::disabled).isEmpty());
    // Memory changes even when saving fails: A is logged (1), the log is cleared (0), then a batch
    // of 2 is added (2).
    EXPECT_EQ(log.entries().size(), 2);
    // One line for each of the three failed saves.
    ASSERT_EQ(printedLines().size(), 3);
    for (const QString& line : printedLines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("❌ Could not save activity_log.json: "))) << line.toStdString();
}
