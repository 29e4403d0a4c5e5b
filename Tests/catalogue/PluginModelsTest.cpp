/*
 * Checks the catalogue's plugin value types, one behaviour per test: the format enumeration's raw
 * values, symbols, strict decoding and per-format system folders; an AudioPlugin's display texts,
 * key and JSON form; the decoding of JSON seconds into dates; and the badge, error, key-transfer
 * and favourites-list helpers. A fixed sample record built by pluginRecord feeds most tests. The
 * folder test runs in a SandboxTest, so sys() and usr() place paths under a sandbox root and home.
 * No test depends on another or on the order the tests run in.
 */
#include "catalogue/PluginModels.h"

#include "Support/CatalogueTest.h"
#include "Support/SandboxTest.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// A fixed id lets the JSON id be compared as text. The format is left to pluginRecord, and the key
// test shows that it comes out as VST3.
AudioPlugin samplePlugin()
{
    return pluginRecord({.name = QStringLiteral("Tape Echo"),
                         .originalPath = QStringLiteral("/a/Tape Echo.vst3"),
                         .id = QUuid::fromString(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"))});
}

} // namespace

// The symbols are shared by the list's format column and the sidebar's format rows.
TEST(PluginFormatTest, CasesRawValuesSymbolsAndDecoding)
{
    // Raw values and symbols are collected in allCases order, so both lists also pin down that
    // order.
    const QStringList expected{"Audio Units", "VST3", "VST", "AAX", "CLAP", "Waves"};
    const QStringList expectedSymbols{"waveform", "cube", "square", "hexagon", "diamond", "w.circle"};
    QStringList actual;
    QStringList symbols;
    for (PluginFormat f : PluginFormats::allCases) {
        actual << PluginFormats::rawValue(f);
        symbols << PluginFormats::symbolName(f);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(symbols, expectedSymbols);
    // Decoding matches the raw value exactly: "VST" gives vst2, while different case or a leading
    // space gives an empty result rather than a near match.
    EXPECT_EQ(PluginFormats::fromRawValue(QStringLiteral("VST")), PluginFormat::vst2);
    EXPECT_FALSE(PluginFormats::fromRawValue(QStringLiteral("vst")));
    EXPECT_FALSE(PluginFormats::fromRawValue(QStringLiteral(" VST")));
}

class PluginFormatPathsTest : public SandboxTest {};

TEST_F(PluginFormatPathsTest, SystemPathsAreRootThenHome)
{
    // wavesBundle has no system folders at all, while aax lists the root copy of its folder before
    // the home copy.
    EXPECT_TRUE(PluginFormats::systemPaths(PluginFormat::wavesBundle).isEmpty());
    const QString avid = QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins");
    EXPECT_EQ(PluginFormats::systemPaths(PluginFormat::aax), (QStringList{sys(avid), usr(avid)}));
}

TEST(AudioPluginTest, LastUsedValueEdges)
{
    // A fixed instant makes every age exact, and each row subtracts its age from it.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Row {
        const char* name;
        std::optional<qint64> ageSeconds;
        const char* text;
    };
    const qint64 h = 3600;
    const qint64 d = 86400;
    // Boundaries with their traced texts: under 24 hours is Today and 25 hours Yesterday. Whole
    // days run below 7, then whole weeks below 30 days (29 / 7 = 4), then whole months below 365
    // days (364 / 30 = 12), then years. Units never change to the singular, and a date 36 hours
    // ahead counts as -1 days.
    const Row rows[] = {
        {"none", std::nullopt, "Unknown"},    {"23 hours", 23 * h, "Today"},
        {"25 hours", 25 * h, "Yesterday"},    {"6 days", 6 * d, "6 days ago"},
        {"7 days", 7 * d, "1 weeks ago"},     {"29 days", 29 * d, "4 weeks ago"},
        {"30 days", 30 * d, "1 months ago"},  {"364 days", 364 * d, "12 months ago"},
        {"365 days", 365 * d, "1 years ago"}, {"36 hours ahead", -36 * h, "-1 days ago"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AudioPlugin plugin = samplePlugin();
        // A row without an age leaves lastUsed unset, which reads as Unknown.
        if (row.ageSeconds)
            plugin.lastUsed = now.addSecs(-*row.ageSeconds);
        EXPECT_EQ(plugin.lastUsedValue(now), QString::fromUtf8(row.text));
    }
}

TEST(AudioPluginTest, DisplayTextsAndKey)
{
    AudioPlugin plugin = samplePlugin();
    // The sample has no version, which reads as Unknown. An empty version that is present is shown
    // as empty text, so only an absent version gives Unknown.
    EXPECT_EQ(plugin.statusValue(), QStringLiteral("Enabled"));
    EXPECT_EQ(plugin.versionValue(), QStringLiteral("Unknown"));
    plugin.version = QString();
    EXPECT_EQ(plugin.versionValue(), QString());
    plugin.isEnabled = false;
    EXPECT_EQ(plugin.statusValue(), QStringLiteral("Disabled"));
    // The key joins the name and the format's raw value with '|' and does not escape a '|' already
    // in the name.
    EXPECT_EQ(plugin.key(), QStringLiteral("Tape Echo|VST3"));
    EXPECT_EQ(pluginKey(QStringLiteral("A|B"), PluginFormat::vst3), QStringLiteral("A|B|VST3"));
}

TEST(AudioPluginTest, JsonOmitsAbsentOptionalsAndRoundTrips)
{
    AudioPlugin plugin = samplePlugin();
    QJsonObject json = plugin.toJson();
    // Absent optional members write no key at all. The expected list is alphabetical, which is the
    // order QJsonObject keeps its keys in.
    EXPECT_EQ(json.keys(),
              (QStringList{"currentPath", "format", "id", "isEnabled", "manufacturer", "name", "originalPath"}));
    // The id is written without braces.
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    plugin.version = QStringLiteral("1.2");
    // Dates are stored as seconds counted from 978307200 Unix seconds, so a date 100 seconds past
    // that point is written as 100.0.
    plugin.lastUsed = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);
    json = plugin.toJson();
    EXPECT_EQ(json.value("lastUsed").toDouble(), 100.0);
    const auto back = AudioPlugin::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, plugin.version);
    EXPECT_EQ(back->lastUsed, plugin.lastUsed);

    // Each of these four members is required: removing any one of them makes decoding fail and
    // leaves a non-empty message in the DecodeError.
    for (const char* member : {"id", "name", "format", "isEnabled"}) {
        SCOPED_TRACE(member);
        QJsonObject broken = json;
        broken.remove(QLatin1String(member));
        DecodeError error;
        EXPECT_FALSE(AudioPlugin::fromJson(broken, &error));
        EXPECT_FALSE(error.message.isEmpty());
    }
    // The format must be spelled exactly as its raw value, so the lower-case spelling is rejected.
    json.insert("format", "vst3");
    EXPECT_FALSE(AudioPlugin::fromJson(json));
}

TEST(PluginModelsTest, JsonDatesSurviveHostileNumbers)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Row {
        const char* name;
        double seconds;
        int expectedSign; // compared with now
    };
    // Huge values of either sign must still give a valid date on the expected side of now. The
    // ordinary value lands before the current time once the offset is added.
    const Row rows[] = {
        {"far future", 1e300, 1},
        {"far past", -1e300, -1},
        {"max double", 1.7976931348623157e308, 1},
        {"ordinary", 700000000.5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QDateTime date = dateFromJsonSeconds(row.seconds);
        ASSERT_TRUE(date.isValid());
        EXPECT_EQ(date > now ? 1 : -1, row.expectedSign);
        QJsonObject json = samplePlugin().toJson();
        json.insert("lastUsed", row.seconds);
        const auto plugin = AudioPlugin::fromJson(json);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->lastUsed, date);
    }
    // Worked value: (978307200 + 700000000) seconds times 1000, plus the half second kept as 500
    // milliseconds.
    EXPECT_EQ(dateFromJsonSeconds(700000000.5).toMSecsSinceEpoch(), (978307200LL + 700000000) * 1000 + 500);
    // NaN falls back to the offset itself, the same date a JSON value of zero gives.
    EXPECT_EQ(dateFromJsonSeconds(std::nan("")), QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC));
}

TEST(PluginModelsTest, BadgeLabelErrorTextsAndTransfer)
{
    // For wavesBundle the badge shows the version when there is one and the format name otherwise.
    // Other formats show the format name even when they have a version.
    ConsolidatedPlugin::FormatVariant waves{QUuid::createUuid(), PluginFormat::wavesBundle, true, std::nullopt};
    EXPECT_EQ(waves.badgeLabel(), QStringLiteral("Waves"));
    waves.version = QStringLiteral("V15");
    EXPECT_EQ(waves.badgeLabel(), QStringLiteral("V15"));
    const ConsolidatedPlugin::FormatVariant au{QUuid::createUuid(), PluginFormat::au, true, QStringLiteral("2.0")};
    EXPECT_EQ(au.badgeLabel(), QStringLiteral("Audio Units"));

    // The description is a fixed prefix followed by the path as given, so an empty path leaves
    // only the prefix and its trailing space.
    EXPECT_EQ(PluginError::fileNotFound(QStringLiteral("/tmp/x")).errorDescription(),
              QStringLiteral("File not found: /tmp/x"));
    EXPECT_EQ(PluginError::fileNotFound(QString()).errorDescription(), QStringLiteral("File not found: "));
    EXPECT_EQ(PluginError::permissionDenied(QStringLiteral("x")).errorDescription(),
              QStringLiteral("Permission denied: x"));

    // An empty transfer serialises compactly with an empty keys array, and a filled one comes back
    // equal after a round trip.
    EXPECT_EQ(PluginKeyTransfer{}.toJson(), QByteArray(R"({"keys":[]})"));
    const PluginKeyTransfer transfer{{QStringLiteral("A|VST3"), QStringLiteral("B|Audio Units")}};
    EXPECT_EQ(PluginKeyTransfer::fromJson(transfer.toJson()), transfer);
}

TEST(PluginModelsTest, FavoritesListRequiresAllMembers)
{
    FavoritesList list{QUuid::createUuid(),
                       QStringLiteral("Mix"),
                       QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC),
                       {QStringLiteral("A|VST3")}};
    const QJsonObject json = list.toJson();
    // createdAt uses the same offset as lastUsed, so a date exactly at the offset writes 0.0.
    EXPECT_EQ(json.value("createdAt").toDouble(), 0.0);
    EXPECT_EQ(FavoritesList::fromJson(json), list);
    QJsonObject missing = json;
    // Every member is required, so decoding fails once pluginKeys is removed.
    missing.remove("pluginKeys");
    EXPECT_FALSE(FavoritesList::fromJson(missing));
}
