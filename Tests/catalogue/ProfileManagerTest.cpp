/*
 * Tests ProfileManager, ProfileDocument and PluginProfile together. It covers the JSON coding of
 * profiles, saving, updating and deleting profiles in profiles.json, working out which plug-ins to
 * enable or disable, the pending-new-plug-ins side file, importing single-profile documents, and
 * how unreadable, oversized or unwritable files are handled. Each TEST_F runs in a SandboxTest
 * folder that provides dataDir(), home(), file helpers and printedLines(), which captures the
 * manager's diagnostics. Most tests build a second ProfileManager on the same folder to prove that
 * what one manager saved, a new one reads back. Plug-ins are matched by keys of the form
 * "name|format label", such as "A|VST3".
 */
#include "catalogue/ProfileManager.h"

#include "Platform/testing/ManualClock.h"
#include "Support/CatalogueTest.h"
#include "Support/Eventually.h"
#include "Support/FileSizeLimit.h"
#include "Support/SandboxTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Fixed id shared by knownProfile() and kKnownProfilesFile, so the object and the bytes can be
// compared exactly.
const QUuid kProfileId = QUuid::fromString(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));

// Builds a catalogue record under a made-up path "/p/<name>". By default the plug-in is VST3 and
// enabled, so plugin("A") yields the key "A|VST3" that the tests expect.
AudioPlugin plugin(const QString& name, PluginFormat format = PluginFormat::vst3, bool enabled = true)
{
    return pluginRecord(
        {.name = name, .format = format, .originalPath = QStringLiteral("/p/") + name, .isEnabled = enabled});
}

// Keeps the order and any duplicates, so tests can check the order of toEnable and toDisable, not
// just their contents.
QStringList names(const QList<AudioPlugin>& plugins)
{
    QStringList list;
    for (const AudioPlugin& p : plugins)
        list << p.name;
    return list;
}

// Mirrors kKnownProfilesFile. The fractional createdAt checks that the half second survives a
// round trip. allPluginKeys is listed in the opposite order to the file, so a match proves the
// writer sorts. The count is 2 even though only one key is enabled.
PluginProfile knownProfile()
{
    PluginProfile profile;
    profile.id = kProfileId;
    profile.name = QStringLiteral("Mix");
    profile.createdAt = dateFromJsonSeconds(700000000.5);
    profile.enabledPlugins = {QStringLiteral("A|VST3")};
    profile.totalPluginCount = 2;
    profile.allPluginKeys = {QStringLiteral("B|Audio Units"), QStringLiteral("A|VST3")};
    return profile;
}

// The compact form the manager must write: an array with one object, members in alphabetical
// order, key arrays sorted, an upper-case id without braces and no whitespace.
const QByteArray kKnownProfilesFile =
    R"([{"allPluginKeys":["A|VST3","B|Audio Units"],"createdAt":700000000.5,"enabledPlugins":["A|VST3"],)"
    R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Mix","totalPluginCount":2}])";

// Files that exist but are not what we wrote: each must be kept aside, never overwritten.
struct BadFile {
    // Label passed to SCOPED_TRACE.
    const char* name;
    // Written verbatim to disk. After the first write it must reappear unchanged in the kept copy.
    QByteArray bytes;
};

// In the first case one profile is well formed except for a string count, and a second object
// lacks an id. The whole file must still be refused rather than half loaded. The other cases cut
// the known file to its first 40 bytes, use an object where an array belongs, add 5000 levels of
// nesting, or leave the file empty.
QList<BadFile> badProfileFiles()
{
    return {
        {"one bad profile", QByteArray(kKnownProfilesFile)
                                .replace("\"totalPluginCount\":2", "\"totalPluginCount\":\"2\"")
                                .replace("}]", "},{\"name\":\"no id\"}]")},
        {"truncated", kKnownProfilesFile.left(40)},
        {"object instead of array", "{\"profiles\":[]}"},
        {"invalid UTF-8", "[\"\xff\xfe\"]"},
        {"deep nesting", QByteArray(5000, '[') + QByteArray(5000, ']')},
        {"empty file", ""},
    };
}

} // namespace

// Fixture giving the paths of the two side files and a clock that every manager under test shares.
class ProfileManagerTest : public SandboxTest {
protected:
    QString profilesFile() const { return dataDir() + QStringLiteral("/profiles.json"); }
    QString pendingFile() const { return dataDir() + QStringLiteral("/pending_new_plugins.json"); }
    // Includes hidden files and sorts by name, so any leftover temporary file would appear and the
    // list can be compared literally.
    QStringList dataFiles() const { return QDir(dataDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The manager takes creation times from this clock. It only advances when told to, so tests
    // can compare createdAt with m_clock->now().
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

// --- coding ---------------------------------------------------------------

TEST_F(ProfileManagerTest, ProfilesFileIsCompactSortedAndStable)
{
    // Loaded from a loosely formatted file, saved back unchanged: exactly the compact form.
    writeFile(profilesFile(), QJsonDocument(QJsonArray{knownProfile().toJson()}).toJson(QJsonDocument::Indented));
    // Without a Reading argument the files are read during construction, so profiles() is ready on
    // the next line.
    ProfileManager manager(nullptr, m_clock);
    ASSERT_EQ(manager.profiles().size(), 1);
    EXPECT_EQ(manager.profiles().first(), knownProfile());
    // An empty dismissal changes nothing but still saves profiles.json. That lets the test see the
    // writer's output for content it has just read.
    manager.dismissNewPlugins({});
    // The indented input comes back in compact, sorted form.
    EXPECT_EQ(readFile(profilesFile()), kKnownProfilesFile);
    EXPECT_TRUE(printedLines().isEmpty());
}

// The single-profile layout: two-space indent, " : " between name and value, sorted members, and
// an empty array written as an opening line, a blank line and a closing line. A whole-second
// createdAt is written as plain 0.
TEST(ProfileDocumentTest, WritesThePrettyLayoutByteForByte)
{
    PluginProfile profile = knownProfile();
    profile.createdAt = dateFromJsonSeconds(0);
    profile.enabledPlugins.clear();
    // The name mixes a quote, a slash, a newline and a character outside the Basic Multilingual
    // Plane. The expected bytes escape the quote and the newline, and leave the slash and the raw
    // UTF-8 of the last character as they are.
    profile.name = QStringLiteral("Live \"A\"/B\n\U0001F3B8");
    const QByteArray expected = "{\n"
                                "  \"allPluginKeys\" : [\n"
                                "    \"A|VST3\",\n"
                                "    \"B|Audio Units\"\n"
                                "  ],\n"
                                "  \"createdAt\" : 0,\n"
                                "  \"enabledPlugins\" : [\n"
                                "\n"
                                "  ],\n"
                                "  \"id\" : \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n"
                                "  \"name\" : \"Live \\\"A\\\"/B\\n\xF0\x9F\x8E\xB8\",\n"
                                "  \"totalPluginCount\" : 2\n"
                                "}";
    // write() returns an optional-like value, which is empty when there is no profile (see
    // EmptyDocumentAndBadBytes).
    const auto bytes = ProfileDocument{profile}.write();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, expected);

    // What we write we read back, and any JSON parser agrees.
    const auto document = ProfileDocument::read(*bytes);
    ASSERT_TRUE(document && document->profile);
    EXPECT_EQ(*document->profile, profile);
    EXPECT_TRUE(QJsonDocument::fromJson(*bytes).isObject());

    // A createdAt with a fraction keeps the fraction: 700000000.25 is written as it stands, not
    // rounded.
    profile.createdAt = dateFromJsonSeconds(700000000.25);
    EXPECT_TRUE(ProfileDocument{profile}.write()->contains("\"createdAt\" : 700000000.25,\n"));
}

TEST(ProfileDocumentTest, EmptyDocumentAndBadBytes)
{
    // A document without a profile cannot be written. Zero bytes read as a valid document with no
    // profile. A JSON array is refused with a non-empty message in the DecodeError.
    EXPECT_FALSE(ProfileDocument{}.write());
    const auto empty = ProfileDocument::read({});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->profile);
    DecodeError error;
    EXPECT_FALSE(ProfileDocument::read("[1,2]", &error));
    EXPECT_FALSE(error.message.isEmpty());
}

// Each row changes one member of a complete object. It checks whether the decoder still accepts
// the object.
TEST(PluginProfileTest, DecodingRequiresMembersOfTheRightType)
{
    const QByteArray full = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Mix","createdAt":10,)"
                            R"("enabledPlugins":["A|VST3"],"totalPluginCount":3,"allPluginKeys":["A|VST3","B|VST"]})";
    struct Row {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // Copies full before replacing, so every row starts from the same valid object.
    const auto replaced = [&](const char* from, const char* to) { return QByteArray(full).replace(from, to); };
    const Row rows[] = {
        {"complete", full, true},
        {"lower-case id", replaced("0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e"),
         true},
        {"count written as 3.0", replaced("\"totalPluginCount\":3", "\"totalPluginCount\":3.0"), true},
        {"no allPluginKeys", replaced(",\"allPluginKeys\":[\"A|VST3\",\"B|VST\"]", ""), true},
        {"no totalPluginCount", replaced("\"totalPluginCount\":3,", ""), false},
        {"no id", replaced("\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",", ""), false},
        {"id not a UUID", replaced("0F8FAD5B-D9CB-469F-A165-70867728950E", "not-a-uuid"), false},
        {"no name", replaced("\"name\":\"Mix\",", ""), false},
        {"name a number", replaced("\"Mix\"", "7"), false},
        {"createdAt text", replaced("\"createdAt\":10", "\"createdAt\":\"10\""), false},
        {"no enabledPlugins", replaced("\"enabledPlugins\":[\"A|VST3\"],", ""), false},
        {"enabledPlugins text", replaced("[\"A|VST3\"],\"total", "\"A|VST3\",\"total"), false},
        {"enabledPlugins holds a number", replaced("[\"A|VST3\"],\"total", "[1],\"total"), false},
        {"count fractional", replaced("\"totalPluginCount\":3", "\"totalPluginCount\":3.5"), false},
        {"count text", replaced("\"totalPluginCount\":3", "\"totalPluginCount\":\"3\""), false},
        {"allPluginKeys null", replaced("[\"A|VST3\",\"B|VST\"]", "null"), true},
        {"allPluginKeys text", replaced("[\"A|VST3\",\"B|VST\"]", "\"A|VST3\""), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeError error;
        // Every row is valid JSON, so object() always yields the object and only fromJson decides
        // the outcome.
        const auto profile = PluginProfile::fromJson(QJsonDocument::fromJson(row.json).object(), &error);
        EXPECT_EQ(profile.has_value(), row.decodes) << error.message.toStdString();
        // When allPluginKeys is missing or null, decoding fills it with the enabled keys. For
        // example, {"A|VST3"} becomes both sets.
        if (profile && (std::string(row.name) == "no allPluginKeys" || std::string(row.name) == "allPluginKeys null")) {
            EXPECT_EQ(profile->allPluginKeys, profile->enabledPlugins);
        }
        // Every refusal must explain itself. This holds for the required members (id, name,
        // createdAt, enabledPlugins, totalPluginCount) and for wrong types.
        if (!profile) {
            EXPECT_FALSE(error.message.isEmpty());
        }
    }
}

// --- profiles ---------------------------------------------------------------

TEST_F(ProfileManagerTest, SaveProfileSnapshotsEnabledAndAllKeys)
{
    ProfileManager manager(nullptr, m_clock);
    // Worked example: two identical A records and a disabled B give the enabled keys {A|VST3}, all
    // keys {A|VST3, B|Audio Units} and a count of 3.
    manager.saveProfile(QStringLiteral("Set"), {plugin(QStringLiteral("A")), plugin(QStringLiteral("A")),
                                                plugin(QStringLiteral("B"), PluginFormat::au, false)});
    ASSERT_EQ(manager.profiles().size(), 1);
    const PluginProfile& profile = manager.profiles().first();
    EXPECT_EQ(profile.name, QStringLiteral("Set"));
    EXPECT_EQ(profile.createdAt, m_clock->now());
    EXPECT_EQ(profile.enabledPlugins, (QSet<QString>{QStringLiteral("A|VST3")}));
    EXPECT_EQ(profile.allPluginKeys, (QSet<QString>{QStringLiteral("A|VST3"), QStringLiteral("B|Audio Units")}));
    EXPECT_EQ(profile.totalPluginCount, 3); // duplicates count, keys collapse

    // The first list becomes the enabled set whatever each record's isEnabled says: the disabled B
    // is stored as enabled. The second list supplies all the keys and the count, 2.
    manager.saveProfileFromSelection(QStringLiteral("Sel"), {plugin(QStringLiteral("B"), PluginFormat::au, false)},
                                     {plugin(QStringLiteral("A")), plugin(QStringLiteral("B"), PluginFormat::au)});
    ASSERT_EQ(manager.profiles().size(), 2);
    EXPECT_EQ(manager.profiles().at(1).enabledPlugins, (QSet<QString>{QStringLiteral("B|Audio Units")}));
    EXPECT_EQ(manager.profiles().at(1).totalPluginCount, 2);

    // A new store reads back what was saved.
    ProfileManager reloaded(nullptr, m_clock);
    // A new profile is appended after earlier ones, and the order survives a reload.
    EXPECT_EQ(reloaded.profiles(), manager.profiles());
}

TEST_F(ProfileManagerTest, UpdateAndDeleteMatchById)
{
    writeFile(profilesFile(), kKnownProfilesFile);
    ProfileManager manager(nullptr, m_clock);

    PluginProfile vanished = knownProfile();
    vanished.id = QUuid::createUuid();
    // Removing the file shows whether an update writes. An id that matches no profile must leave
    // it absent.
    QFile::remove(profilesFile());
    manager.updateProfile(vanished, {plugin(QStringLiteral("C"))});
    EXPECT_FALSE(QFileInfo::exists(profilesFile())) << "an unknown id writes nothing";
    EXPECT_EQ(manager.profiles().first(), knownProfile());

    PluginProfile renamed = knownProfile();
    renamed.name = QStringLiteral("Renamed");
    // The update takes the name, keys and count from its arguments but keeps the stored id and
    // createdAt. The disabled vst2 D is recorded only in allPluginKeys, as "D|VST".
    manager.updateProfile(renamed,
                          {plugin(QStringLiteral("C")), plugin(QStringLiteral("D"), PluginFormat::vst2, false)});
    const PluginProfile& updated = manager.profiles().first();
    EXPECT_EQ(updated.id, kProfileId);
    EXPECT_EQ(updated.name, QStringLiteral("Renamed"));
    EXPECT_EQ(updated.createdAt, knownProfile().createdAt);
    EXPECT_EQ(updated.enabledPlugins, (QSet<QString>{QStringLiteral("C|VST3")}));
    EXPECT_EQ(updated.allPluginKeys, (QSet<QString>{QStringLiteral("C|VST3"), QStringLiteral("D|VST")}));
    EXPECT_EQ(updated.totalPluginCount, 2);
    EXPECT_TRUE(QFileInfo::exists(profilesFile()));

    manager.saveProfile(QStringLiteral("Other"), {});
    // Deletion matches by id. The passed profile's keys differ from the stored ones, yet the
    // stored profile is removed.
    manager.deleteProfile(renamed);
    ASSERT_EQ(manager.profiles().size(), 1);
    EXPECT_EQ(manager.profiles().first().name, QStringLiteral("Other"));
    EXPECT_EQ(ProfileManager(nullptr, m_clock).profiles(), manager.profiles());
}

TEST_F(ProfileManagerTest, ComputeChangesComparesEnabledKeysOnly)
{
    PluginProfile profile = knownProfile(); // wants A|VST3 only
    // Gone|VST3 has no catalogue record, so it produces no change.
    profile.enabledPlugins = {QStringLiteral("A|VST3"), QStringLiteral("B|VST3"), QStringLiteral("Gone|VST3")};
    const QList<AudioPlugin> current{
        plugin(QStringLiteral("A"), PluginFormat::vst3, false), // wanted, off -> enable
        plugin(QStringLiteral("B"), PluginFormat::vst3, true),  // wanted, on  -> nothing
        plugin(QStringLiteral("C"), PluginFormat::vst3, true),  // unwanted, on -> disable
        plugin(QStringLiteral("D"), PluginFormat::vst3, false), // unwanted, off -> nothing
        plugin(QStringLiteral("A"), PluginFormat::au, true),    // other format, unwanted -> disable
    };
    // Each record is judged by its own key and state: wanted and off means enable, unwanted and on
    // means disable. Both lists follow the input order, so toDisable is C, then A in the AU
    // format.
    const auto changes = ProfileManager::computeChanges(profile, current);
    EXPECT_EQ(names(changes.toEnable), QStringList{QStringLiteral("A")});
    EXPECT_EQ(names(changes.toDisable), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
    EXPECT_EQ(changes.toDisable.at(1).format, PluginFormat::au);

    // With no plug-ins nothing changes, even though the profile wants three keys.
    const auto none = ProfileManager::computeChanges(profile, {});
    EXPECT_TRUE(none.toEnable.isEmpty());
    EXPECT_TRUE(none.toDisable.isEmpty());
}

TEST_F(ProfileManagerTest, BundlesSharingAKeyMatchAFreshProfile)
{
    // Q-Bass in two Waves version folders, one enabled and one disabled, share one key.
    AudioPlugin v14 = plugin(QStringLiteral("Q-Bass"), PluginFormat::wavesBundle, true);
    AudioPlugin v15 = plugin(QStringLiteral("Q-Bass"), PluginFormat::wavesBundle, false);
    ProfileManager manager(nullptr, m_clock);
    // One copy is on, so the shared key is saved as enabled. Recomputing against the same two
    // copies then asks for nothing: a wanted key with one enabled copy does not enable the
    // disabled one.
    manager.saveProfile(QStringLiteral("Now"), {v14, v15});
    const auto fresh = ProfileManager::computeChanges(manager.profiles().first(), {v14, v15});
    EXPECT_TRUE(fresh.toEnable.isEmpty());
    EXPECT_TRUE(fresh.toDisable.isEmpty());

    // With both off the wanted key enables both; an unwanted key disables every enabled copy.
    v14.isEnabled = false;
    // Once neither copy is on, both records appear in toEnable.
    EXPECT_EQ(ProfileManager::computeChanges(manager.profiles().first(), {v14, v15}).toEnable.size(), 2);
    PluginProfile none = manager.profiles().first();
    none.enabledPlugins.clear();
    v14.isEnabled = v15.isEnabled = true;
    // Every enabled copy of an unwanted key is disabled: two here.
    EXPECT_EQ(ProfileManager::computeChanges(none, {v14, v15}).toDisable.size(), 2);
}

TEST_F(ProfileManagerTest, ChangeCountsAgreeWithComputeChanges)
{
    // Shared keys (a Waves plug-in in two version folders), wanted keys with and without an
    // enabled copy, keys the catalogue no longer has, other formats of one name.
    const QList<AudioPlugin> catalogue{
        plugin(QStringLiteral("A"), PluginFormat::vst3, false),
        plugin(QStringLiteral("B"), PluginFormat::vst3, true),
        plugin(QStringLiteral("C"), PluginFormat::vst3, true),
        plugin(QStringLiteral("D"), PluginFormat::vst3, false),
        plugin(QStringLiteral("A"), PluginFormat::au, true),
        plugin(QStringLiteral("Q"), PluginFormat::wavesBundle, true),
        plugin(QStringLiteral("Q"), PluginFormat::wavesBundle, false),
        plugin(QStringLiteral("R"), PluginFormat::wavesBundle, false),
        plugin(QStringLiteral("R"), PluginFormat::wavesBundle, false),
    };
    // The wishes cover nothing wanted, one key, a key that is missing from the catalogue, keys
    // shared by two records, and every key. By the rules above, the second wish against the
    // catalogue gives one enable (A VST3) and four disables (B, C, A AU and the enabled Q), 5 in
    // all.
    const QList<QSet<QString>> wishes{
        {},
        {QStringLiteral("A|VST3")},
        {QStringLiteral("A|VST3"), QStringLiteral("B|VST3"), QStringLiteral("Gone|VST3")},
        {QStringLiteral("Q|Waves"), QStringLiteral("R|Waves")},
        {QStringLiteral("A|VST3"), QStringLiteral("A|Audio Units"), QStringLiteral("B|VST3"), QStringLiteral("C|VST3"),
         QStringLiteral("D|VST3"), QStringLiteral("Q|Waves"), QStringLiteral("R|Waves")},
    };
    QList<PluginProfile> profiles;
    for (const QSet<QString>& wish : wishes) {
        PluginProfile profile = knownProfile();
        // Distinct ids, so nothing can collapse profiles that are otherwise identical.
        profile.id = QUuid::createUuid();
        profile.enabledPlugins = wish;
        profiles << profile;
    }
    for (const QList<AudioPlugin>& current : {catalogue, QList<AudioPlugin>{}}) {
        // One count per profile, in the same order, each equal to the number of records
        // computeChanges would touch. The loop checks this for the catalogue and for an empty
        // list.
        const QList<qint64> counts = ProfileManager::changeCounts(profiles, current);
        ASSERT_EQ(counts.size(), profiles.size());
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            const auto changes = ProfileManager::computeChanges(profiles[i], current);
            EXPECT_EQ(counts[i], changes.toEnable.size() + changes.toDisable.size()) << "profile " << i;
        }
    }
    // No profiles gives no counts.
    EXPECT_TRUE(ProfileManager::changeCounts({}, catalogue).isEmpty());
}

TEST_F(ProfileManagerTest, FilesReadInTheBackgroundGiveTheSameProfiles)
{
    writeFile(profilesFile(), kKnownProfilesFile);
    writeFile(pendingFile(), R"(["A|Audio Units","B|VST3"])");
    {
        // In this mode the constructor returns before the files are read. profilesChanged
        // announces that they have arrived.
        ProfileManager reader(nullptr, m_clock, ProfileManager::Reading::inBackground);
        bool announced = false;
        QObject::connect(&reader, &ProfileManager::profilesChanged, [&] { announced = true; });
        // Polls until the signal has been seen, giving up after the 5000 limit.
        RACKHAND_EXPECT_EVENTUALLY(announced, 5000);
        EXPECT_TRUE(reader.isLoaded());
        EXPECT_EQ(reader.profiles(), QList<PluginProfile>{knownProfile()});
        EXPECT_EQ(reader.pendingNewPluginKeys(),
                  (QSet<QString>{QStringLiteral("A|Audio Units"), QStringLiteral("B|VST3")}));
    }
    // A change made before the read is in keeps what the file held.
    ProfileManager early(nullptr, m_clock, ProfileManager::Reading::inBackground);
    // Saved right after construction, while the read may still be running. The file's profile must
    // still come first, followed by the new one, not be lost.
    early.saveProfile(QStringLiteral("Now"), {plugin(QStringLiteral("A"))});
    ASSERT_EQ(early.profiles().size(), 2);
    EXPECT_EQ(early.profiles().first(), knownProfile());
    // The file saved by that early change also holds both profiles.
    EXPECT_EQ(ProfileManager(nullptr, m_clock).profiles(), early.profiles());
}

TEST_F(ProfileManagerTest, AddPluginsToProfilesAndDismiss)
{
    writeFile(profilesFile(), kKnownProfilesFile);
    ProfileManager manager(nullptr, m_clock);
    // A second profile that no call below names, to check that adding to one id leaves others
    // alone.
    manager.saveProfile(QStringLiteral("Untouched"), {plugin(QStringLiteral("A"))});
    const PluginProfile untouched = manager.profiles().at(1);

    // Empty ids still rewrite the file, with unchanged content.
    QFile::remove(profilesFile());
    // With an empty id set no profile changes, yet profiles.json is written again.
    manager.addPluginsToProfiles({plugin(QStringLiteral("N"))}, {}, true);
    ASSERT_TRUE(QFileInfo::exists(profilesFile()));
    EXPECT_EQ(manager.profiles().first(), knownProfile());

    const QList<AudioPlugin> fresh{plugin(QStringLiteral("N")), plugin(QStringLiteral("M"), PluginFormat::clap)};
    // The same two plug-ins added twice: the key sets absorb the repeat, but the count grows by 2
    // per call, 2 + 2 + 2 = 6.
    manager.addPluginsToProfiles(fresh, {kProfileId}, true);
    manager.addPluginsToProfiles(fresh, {kProfileId}, true);
    PluginProfile profile = manager.profiles().first();
    EXPECT_EQ(profile.totalPluginCount, 2 + 2 + 2) << "each call raises the count";
    EXPECT_EQ(profile.enabledPlugins,
              (QSet<QString>{QStringLiteral("A|VST3"), QStringLiteral("N|VST3"), QStringLiteral("M|CLAP")}));
    EXPECT_EQ(profile.allPluginKeys, (QSet<QString>{QStringLiteral("A|VST3"), QStringLiteral("B|Audio Units"),
                                                    QStringLiteral("N|VST3"), QStringLiteral("M|CLAP")}));
    EXPECT_EQ(profile.name, QStringLiteral("Mix"));
    EXPECT_EQ(profile.createdAt, knownProfile().createdAt);
    EXPECT_EQ(manager.profiles().at(1), untouched);

    // Passing false records the key as known but not wanted. The count rises to 7.
    manager.addPluginsToProfiles({plugin(QStringLiteral("Off"))}, {kProfileId}, false);
    profile = manager.profiles().first();
    EXPECT_FALSE(profile.enabledPlugins.contains(QStringLiteral("Off|VST3")));
    EXPECT_TRUE(profile.allPluginKeys.contains(QStringLiteral("Off|VST3")));

    // Dismissed plug-ins become known everywhere without changing counts or wishes; an
    // enabled one the profile does not want is then something applying would disable.
    const AudioPlugin dismissed = plugin(QStringLiteral("Z"));
    // Dismissing adds Z|VST3 to the known keys of every profile. The count stays 7 and no profile
    // starts to want Z.
    manager.dismissNewPlugins({dismissed});
    for (const PluginProfile& p : manager.profiles()) {
        EXPECT_TRUE(p.allPluginKeys.contains(QStringLiteral("Z|VST3")));
        EXPECT_FALSE(p.enabledPlugins.contains(QStringLiteral("Z|VST3")));
    }
    EXPECT_EQ(manager.profiles().first().totalPluginCount, 7);
    // Z is on and unwanted, so applying the profile would disable it.
    EXPECT_EQ(names(ProfileManager::computeChanges(manager.profiles().first(), {dismissed}).toDisable),
              QStringList{QStringLiteral("Z")});
    EXPECT_EQ(ProfileManager(nullptr, m_clock).profiles(), manager.profiles());
}

// --- pending new plug-ins ---------------------------------------------------------

TEST_F(ProfileManagerTest, PendingNewPlugins)
{
    ProfileManager manager(nullptr, m_clock);
    const AudioPlugin b = plugin(QStringLiteral("B"));
    const AudioPlugin a = plugin(QStringLiteral("A"), PluginFormat::au);
    const AudioPlugin other = plugin(QStringLiteral("Other"));
    // Nothing is pending yet, so filtering returns nothing.
    EXPECT_TRUE(manager.pendingNewPluginsFrom({a, b}).isEmpty());

    // Keys are written sorted, so A|Audio Units comes before B|VST3 even though b was passed
    // first.
    manager.setPendingNewPlugins({b, a});
    EXPECT_EQ(readFile(pendingFile()), QByteArray(R"(["A|Audio Units","B|VST3"])"));
    // Filtering keeps only records whose key is pending, in the order of the list given: the two
    // calls return A, B and B, A.
    EXPECT_EQ(names(manager.pendingNewPluginsFrom({other, a, b})),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(names(manager.pendingNewPluginsFrom({b, other, a})),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(ProfileManager(nullptr, m_clock).pendingNewPluginKeys(), manager.pendingNewPluginKeys());

    manager.setPendingNewPlugins({other}); // replaces, never extends
    EXPECT_EQ(manager.pendingNewPluginKeys(), (QSet<QString>{QStringLiteral("Other|VST3")}));

    // An empty list still writes the file, as "[]".
    manager.setPendingNewPlugins({});
    EXPECT_EQ(readFile(pendingFile()), QByteArray("[]"));

    // Clearing deletes the file. A second clear with no file is silent and leaves the set empty.
    manager.clearPendingNewPlugins();
    EXPECT_FALSE(QFileInfo::exists(pendingFile()));
    manager.clearPendingNewPlugins();
    EXPECT_TRUE(manager.pendingNewPluginKeys().isEmpty());
    EXPECT_TRUE(printedLines().isEmpty());
}

// --- import ------------------------------------------------------------------

TEST_F(ProfileManagerTest, ImportAppendsUnderANewIdEachTime)
{
    const QString file = home() + QStringLiteral("/Mix.json");
    writeFile(file, *ProfileDocument{knownProfile()}.write());
    ProfileManager manager(nullptr, m_clock);
    // An empty string means success. Any other return value is the reason the import was refused.
    EXPECT_EQ(manager.importProfile(file), QString());
    EXPECT_EQ(manager.importProfile(file), QString());
    ASSERT_EQ(manager.profiles().size(), 2);
    QSet<QUuid> ids;
    // Takes each profile by copy so its id can be overwritten before comparing with
    // knownProfile().
    for (PluginProfile p : manager.profiles()) {
        ids.insert(p.id);
        p.id = kProfileId;
        EXPECT_EQ(p, knownProfile()) << "all but the id come from the file";
    }
    // Each import gets a fresh id, and neither is the one in the file.
    EXPECT_EQ(ids.size(), 2);
    EXPECT_FALSE(ids.contains(kProfileId));
    EXPECT_EQ(ProfileManager(nullptr, m_clock).profiles(), manager.profiles());
}

TEST_F(ProfileManagerTest, ImportRefusesWhatIsNotOneProfile)
{
    const QString dir = home() + QStringLiteral("/import");
    // A folder with a .json name must be refused like a bad file.
    makeDir(dir + QStringLiteral("/folder.json"));
    writeFile(dir + QStringLiteral("/empty.json"), {});
    writeFile(dir + QStringLiteral("/binary.json"), rawBytes("\x00\x01\x02\xff\xfe PNG"));
    writeFile(dir + QStringLiteral("/truncated.json"), ProfileDocument{knownProfile()}.write()->left(60));
    // The profiles-file array is not a single profile document.
    writeFile(dir + QStringLiteral("/array.json"), kKnownProfilesFile);
    // Drops totalPluginCount, which decoding requires.
    writeFile(dir + QStringLiteral("/nocount.json"),
              ProfileDocument{knownProfile()}.write()->replace(",\n  \"totalPluginCount\" : 2", ""));
    writeFile(dir + QStringLiteral("/utf8.json"),
              ProfileDocument{knownProfile()}.write()->replace("\"Mix\"", "\"M\xc3\x28x\""));
    // 100000 levels of nesting.
    writeFile(dir + QStringLiteral("/deep.json"), QByteArray(100000, '[') + QByteArray(100000, ']'));
    {
        // Sparse, so it costs no disk: larger than any profile may be.
        QFile huge(dir + QStringLiteral("/huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("{");
        ASSERT_TRUE(huge.resize(ProfileManager::kMaxImportBytes + 1));
    }

    ProfileManager manager(nullptr, m_clock);
    // missing.json is never created.
    for (const char* name : {"missing.json", "folder.json", "empty.json", "binary.json", "truncated.json", "array.json",
                             "nocount.json", "utf8.json", "deep.json", "huge.json"}) {
        SCOPED_TRACE(name);
        const QString reason = manager.importProfile(dir + QLatin1Char('/') + QLatin1String(name));
        EXPECT_FALSE(reason.isEmpty());
    }
    // Refused imports leave memory untouched and never create profiles.json.
    EXPECT_TRUE(manager.profiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(profilesFile()));
    // An empty file gets this exact message.
    EXPECT_EQ(manager.importProfile(dir + QStringLiteral("/empty.json")), QStringLiteral("The file is empty."));
}

TEST_F(ProfileManagerTest, ImportCopesWithLargeKeySets)
{
    PluginProfile big = knownProfile();
    // 100000 generated keys plus the existing A|VST3 make 100001.
    for (int i = 0; i < 100000; ++i)
        big.enabledPlugins.insert(QStringLiteral("Plugin %1|VST3").arg(i));
    const QString file = home() + QStringLiteral("/big.json");
    writeFile(file, *ProfileDocument{big}.write());
    ProfileManager manager(nullptr, m_clock);
    ASSERT_EQ(manager.importProfile(file), QString());
    EXPECT_EQ(manager.profiles().first().enabledPlugins.size(), 100001);
}

// --- side-file safety ------------------------------------------------------------

TEST_F(ProfileManagerTest, UnreadableFilesAreKeptAsideBeforeTheFirstWrite)
{
    // A side file paired with a call that writes it for the first time.
    struct Target {
        const char* file;
        std::function<void(ProfileManager&)> firstWrite;
    };
    const Target targets[] = {
        {"profiles.json",
         [](ProfileManager& m) { m.saveProfile(QStringLiteral("New"), {plugin(QStringLiteral("A"))}); }},
        {"pending_new_plugins.json", [](ProfileManager& m) { m.setPendingNewPlugins({plugin(QStringLiteral("A"))}); }},
        {"pending_new_plugins.json", [](ProfileManager& m) { m.clearPendingNewPlugins(); }},
    };
    for (const Target& target : targets) {
        for (const BadFile& bad : badProfileFiles()) {
            SCOPED_TRACE(std::string(target.file) + ": " + bad.name);
            // A fresh data folder per case, so a copy kept by an earlier case cannot satisfy the
            // count below.
            QDir(dataDir()).removeRecursively();
            clearPrintedLines();
            const QString path = dataDir() + QLatin1Char('/') + QLatin1String(target.file);
            writeFile(path, bad.bytes);

            // Loading a bad file gives empty state, prints nothing and leaves the bytes on disk
            // untouched.
            ProfileManager manager(nullptr, m_clock);
            EXPECT_TRUE(manager.profiles().isEmpty());
            EXPECT_TRUE(manager.pendingNewPluginKeys().isEmpty());
            EXPECT_TRUE(printedLines().isEmpty()) << "loading says nothing";
            EXPECT_EQ(readFile(path), bad.bytes);

            target.firstWrite(manager);
            const QStringList kept =
                QDir(dataDir()).entryList({QLatin1String(target.file) + QStringLiteral(".unreadable-*")}, QDir::Files);
            ASSERT_EQ(kept.size(), 1);
            const QString keptPath = dataDir() + QLatin1Char('/') + kept.first();
            EXPECT_EQ(readFile(keptPath), bad.bytes);
            EXPECT_EQ(printedLines(), QStringList{QStringLiteral("⚠️ Could not read %1; kept it as %2")
                                                      .arg(QLatin1String(target.file), keptPath)});

            // Only once: later writes replace our own file.
            target.firstWrite(manager);
            EXPECT_EQ(printedLines().size(), 1);
        }
    }
}

TEST_F(ProfileManagerTest, FilesBeyondTheirSizeCapAreKeptAsideUnread)
{
    const struct {
        const char* file;
        QByteArray content; // valid: only its size is wrong
        qint64 cap;
        std::function<void(ProfileManager&)> firstWrite;
    } rows[] = {
        {"profiles.json", kKnownProfilesFile, ProfileManager::kMaxProfilesFileBytes,
         [](ProfileManager& m) { m.saveProfile(QStringLiteral("New"), {plugin(QStringLiteral("A"))}); }},
        {"pending_new_plugins.json", "[\"A|VST3\"]", ProfileManager::kMaxPendingFileBytes,
         [](ProfileManager& m) { m.setPendingNewPlugins({plugin(QStringLiteral("B"))}); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        QDir(dataDir()).removeRecursively();
        const QString path = dataDir() + QLatin1Char('/') + QLatin1String(row.file);
        // Pads valid content with spaces to exactly one byte over the cap. For content of s bytes,
        // s + (cap + 1 − s) = cap + 1. Trailing spaces keep the JSON valid, so only the size is
        // wrong.
        const QByteArray bytes = row.content + QByteArray(row.cap + 1 - row.content.size(), ' ');
        writeFile(path, bytes);
        ProfileManager manager(nullptr, m_clock);
        EXPECT_TRUE(manager.profiles().isEmpty());
        EXPECT_TRUE(manager.pendingNewPluginKeys().isEmpty());
        row.firstWrite(manager);
        const QStringList kept =
            QDir(dataDir()).entryList({QLatin1String(row.file) + QStringLiteral(".unreadable-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        // The kept copy has the full oversized length. The new file holds only the fresh data and
        // is small.
        EXPECT_EQ(QFileInfo(dataDir() + QLatin1Char('/') + kept.first()).size(), bytes.size());
        EXPECT_LT(QFileInfo(path).size(), 1000);
    }
}

TEST_F(ProfileManagerTest, MissingFilesStartEmptySilently)
{
    // With no files present, neither reading nor the first writes print anything. Exactly the two
    // side files result.
    ProfileManager manager(nullptr, m_clock);
    manager.saveProfile(QStringLiteral("One"), {});
    manager.setPendingNewPlugins({plugin(QStringLiteral("A"))});
    EXPECT_TRUE(printedLines().isEmpty());
    EXPECT_EQ(dataFiles(), (QStringList{QStringLiteral("pending_new_plugins.json"), QStringLiteral("profiles.json")}));
}

TEST_F(ProfileManagerTest, AFailedWriteKeepsTheOldFileWholeAndTheChangeInMemory)
{
    writeFile(profilesFile(), kKnownProfilesFile);
    ProfileManager manager(nullptr, m_clock);
    {
        // While this object lives, both saves fail, as the expectations below show.
        const FileSizeLimit limit(16);
        manager.saveProfile(QStringLiteral("New"), {plugin(QStringLiteral("A"))});
        manager.setPendingNewPlugins({plugin(QStringLiteral("A")), plugin(QStringLiteral("B")),
                                      plugin(QStringLiteral("C")), plugin(QStringLiteral("D")),
                                      plugin(QStringLiteral("E"))});
    }
    // The old profiles file is still whole, and no pending file appears. The two changes stay in
    // memory, and each failure prints one line.
    EXPECT_EQ(readFile(profilesFile()), kKnownProfilesFile);
    EXPECT_FALSE(QFileInfo::exists(pendingFile()));
    EXPECT_EQ(manager.profiles().size(), 2);
    EXPECT_EQ(manager.pendingNewPluginKeys().size(), 5);
    ASSERT_EQ(printedLines().size(), 2);
    EXPECT_TRUE(printedLines().at(0).startsWith(QStringLiteral("❌ Could not save profiles.json: ")));
    EXPECT_TRUE(printedLines().at(1).startsWith(QStringLiteral("❌ Could not save pending_new_plugins.json: ")));
    EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("profiles.json")}) << "no temporary files are left behind";

    // Once the limit is gone, the next save writes everything in memory, including "New", whose
    // earlier save failed.
    manager.saveProfile(QStringLiteral("Later"), {});
    EXPECT_EQ(ProfileManager(nullptr, m_clock).profiles().size(), 3);
}

TEST_F(ProfileManagerTest, AnUnwritableDataFolderGivesDiagnosticsOnly)
{
    // D below a regular file can never be created, whoever runs the test.
    const QString blocker = home() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    // Here the manager's data folder is taken from this variable, and it now lies under a regular
    // file.
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());

    ProfileManager manager(nullptr, m_clock);
    manager.saveProfile(QStringLiteral("One"), {plugin(QStringLiteral("A"))});
    manager.setPendingNewPlugins({plugin(QStringLiteral("A"))});
    // Clearing a pending file that was never written prints nothing, so only the two failed saves
    // are reported.
    manager.clearPendingNewPlugins();
    EXPECT_EQ(manager.profiles().size(), 1);
    ASSERT_EQ(printedLines().size(), 2);
    EXPECT_TRUE(printedLines().at(0).startsWith(QStringLiteral("❌ Could not save profiles.json: ")));
    EXPECT_TRUE(printedLines().at(1).startsWith(QStringLiteral("❌ Could not save pending_new_plugins.json: ")));
}
