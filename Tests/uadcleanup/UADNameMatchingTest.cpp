/*
 * Pins down how UADCleanupManager matches a profile name to catalogue rows: it cuts names into
 * lower-case identifying tokens, then tries an explicit mapping, equal names and prefixes, and
 * shared words, in that order. Table cases label the rule each one exercises and compare the
 * matched names as ordered lists. A large generated catalogue then checks that the prepared
 * UADNameMatcher returns the same rows, by id and in the same order, as the PairByPair reference.
 * It also counts which stage decided each name, so that every rule gets exercised.
 */
#include "Support/CatalogueTest.h"
#include "Support/SandboxTest.h"
#include "uadcleanup/UADCleanupManager.h"
#include "uadcleanup/UADMatchingCorpus.h"
#include "uadcleanup/UADNameMatcher.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Every row carries the Universal Audio maker and is enabled unless told otherwise; the other
// fields come from pluginRecord's defaults.
AudioPlugin row(const QString& name, bool enabled = true)
{
    return pluginRecord({.name = name, .manufacturer = QStringLiteral("Universal Audio"), .isEnabled = enabled});
}

// Keeps the order of the names, so expected results can be compared by position.
QList<AudioPlugin> rows(const QStringList& names)
{
    QList<AudioPlugin> list;
    for (const QString& name : names)
        list.append(row(name));
    return list;
}

// Keeps order and duplicates, which the equal-names case needs: two equal rows must both come
// back.
QStringList names(const QList<AudioPlugin>& plugins)
{
    QStringList list;
    for (const AudioPlugin& plugin : plugins)
        list.append(plugin.name);
    return list;
}

// tokens returns a set, so the expected words drop their order and duplicates too.
QSet<QString> set(const QStringList& words)
{
    return QSet<QString>(words.cbegin(), words.cend());
}

// The label names the rule under test; catalogue and expected both hold row names in order.
struct MatchCase {
    const char* label;
    QString profileName;
    QStringList catalogue;
    QStringList expected;
};

} // namespace

TEST(UADNameMatchingTest, TokensKeepTheIdentifyingWords)
{
    // Per the table, tokens are lower-cased; "Collection" becomes "col" and "Mastering" becomes
    // "mast"; "SVT-3" leaves "svt"; words such as "the", "classic", "stereo", "reverb", "a" and
    // "delay" leave nothing; non-ASCII letters survive; and a leading "UAD" is dropped while a
    // lower-case "uad" stays.
    const struct {
        QString text;
        QStringList tokens;
    } cases[] = {
        {QStringLiteral("UAD Neve 1073 Preamp & EQ Collection"),
         {QStringLiteral("neve"), QStringLiteral("1073"), QStringLiteral("preamp"), QStringLiteral("eq"),
          QStringLiteral("col")}},
        {QStringLiteral("The Classic Stereo Reverb & a Delay"), {}},
        // The word map runs after the stop words: a limiter is dropped, never shortened.
        {QStringLiteral("Mastering Limiter Compressor"), {QStringLiteral("mast"), QStringLiteral("comp")}},
        {QStringLiteral("uad Fairchild"), {QStringLiteral("uad"), QStringLiteral("fairchild")}},
        {QStringLiteral("Ampeg SVT-3 Pro"), {QStringLiteral("ampeg"), QStringLiteral("svt"), QStringLiteral("pro")}},
        {QStringLiteral("Brüel Kjær Mikrofon"),
         {QStringLiteral("brüel"), QStringLiteral("kjær"), QStringLiteral("mikrofon")}},
    };
    for (const auto& c : cases) {
        // The trace names the input text of a failing case.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(UADCleanupManager::tokens(c.text), set(c.tokens));
    }
}

TEST(UADNameMatchingTest, MatchesProfileNamesToCatalogueRows)
{
    // Worked example of the first case: the mapping for "Neve Dynamics Collection" takes the rows
    // under each of its prefixes (2254, 33609, 33609(m)) and stops there, so "UAD Neve Dynamics"
    // is left out even though it shares words.
    const QList<MatchCase> cases{
        {"explicit mapping, every prefix, no fuzzy test",
         QStringLiteral("Neve Dynamics Collection"),
         {QStringLiteral("UAD Neve 2254"), QStringLiteral("UAD Neve 33609"), QStringLiteral("UAD Neve 33609(m)"),
          QStringLiteral("UAD Neve Dynamics")},
         {QStringLiteral("UAD Neve 2254"), QStringLiteral("UAD Neve 33609"), QStringLiteral("UAD Neve 33609(m)")}},
        {"explicit mapping in any letter case, without the UAD prefix rule",
         QStringLiteral("NEVE DYNAMICS"),
         {QStringLiteral("UAD Neve 2254 Limiter")},
         {QStringLiteral("UAD Neve 2254 Limiter")}},
        {"the equaliser named after its maker",
         QStringLiteral("Massenburg DesignWorks MDWEQ5"),
         {QStringLiteral("UAD MDWEQ5-3B"), QStringLiteral("UAD MDWEQ5-5B")},
         {QStringLiteral("UAD MDWEQ5-3B"), QStringLiteral("UAD MDWEQ5-5B")}},
        {"explicit prefixes that match nothing fall through",
         QStringLiteral("Friedman Amplifiers BE100"),
         {QStringLiteral("UAD BE100 Friedman")},
         {QStringLiteral("UAD BE100 Friedman")}},
        {"equal names, all formats and the mono variant",
         QStringLiteral("Pultec EQP-1A"),
         {QStringLiteral("UAD Pultec EQP-1A"), QStringLiteral("UAD Pultec EQP-1A"),
          QStringLiteral("UAD Pultec EQP-1A(m)"), QStringLiteral("UAD Pultec MEQ-5")},
         {QStringLiteral("UAD Pultec EQP-1A"), QStringLiteral("UAD Pultec EQP-1A"),
          QStringLiteral("UAD Pultec EQP-1A(m)")}},
        {"a mono bundle spelt with a blank keeps the best row",
         QStringLiteral("LA-2A Gray"),
         {QStringLiteral("UAD LA-2A Gray (m)"), QStringLiteral("UAD LA-2A Gray")},
         {QStringLiteral("UAD LA-2A Gray (m)"), QStringLiteral("UAD LA-2A Gray")}},
        {"the profile name begins with the row's name",
         QStringLiteral("Lexicon 224 Digital Reverb"),
         {QStringLiteral("UAD Lexicon 224")},
         {QStringLiteral("UAD Lexicon 224")}},
        {"the row's name begins with the profile name",
         QStringLiteral("Studer A800"),
         {QStringLiteral("UAD Studer A800 Multichannel Tape Recorder")},
         {QStringLiteral("UAD Studer A800 Multichannel Tape Recorder")}},
        {"short names never match by prefix",
         QStringLiteral("1176"),
         {QStringLiteral("UAD 1176LN Legacy"), QStringLiteral("UAD 1176")},
         {QStringLiteral("UAD 1176")}},
        {"short row names never match by prefix", QStringLiteral("Neve 88RS"), {QStringLiteral("UAD Neve")}, {}},
        {"words in any order",
         QStringLiteral("Manley Massive Passive EQ"),
         {QStringLiteral("UAD Massive Passive Manley")},
         {QStringLiteral("UAD Massive Passive Manley")}},
        {"an equal name beats an earlier word match",
         QStringLiteral("Fairchild 670"),
         {QStringLiteral("UAD 670 Fairchild"), QStringLiteral("UAD Fairchild 670")},
         {QStringLiteral("UAD Fairchild 670")}},
        {"of word matches the last wins",
         QStringLiteral("Neve 1073 Preamp EQ Collection"),
         {QStringLiteral("UAD Neve 1073 EQ"), QStringLiteral("UAD Neve 1073 Preamp")},
         {QStringLiteral("UAD Neve 1073 Preamp")}},
        {"one shared word is not enough", QStringLiteral("Neve 1081"), {QStringLiteral("UAD Neve 1073")}, {}},
        {"rows without the UAD prefix never match by name",
         QStringLiteral("Pultec EQP-1A"),
         {QStringLiteral("Pultec EQP-1A"), QStringLiteral("UADPultec EQP-1A")},
         {}},
        {"an empty catalogue", QStringLiteral("Pultec EQP-1A"), {}, {}},
    };
    // Each case builds its rows afresh, so ids differ between cases and only names are compared.
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Comparing whole lists checks order and duplicates as well as membership.
        EXPECT_EQ(names(UADCleanupManager::matchedDBPlugins(c.profileName, rows(c.catalogue))), c.expected);
    }
}

// The matcher returns the catalogue's own rows, by id and in catalogue order, and keeps a disabled
// row with its flag unchanged.
TEST(UADNameMatchingTest, ReturnsTheGivenRowsThemselvesInTheirOrder)
{
    const QList<AudioPlugin> catalogue{row(QStringLiteral("UAD Pultec EQP-1A(m)")), row(QStringLiteral("UAD Other")),
                                       row(QStringLiteral("UAD Pultec EQP-1A"), false)};
    const QList<AudioPlugin> matched = UADCleanupManager::matchedDBPlugins(QStringLiteral("Pultec EQP-1A"), catalogue);
    // "UAD Other" shares no name with the profile, so only the first and third rows match.
    ASSERT_EQ(matched.size(), 2);
    EXPECT_EQ(matched[0].id, catalogue[0].id);
    EXPECT_EQ(matched[1].id, catalogue[2].id);
    EXPECT_FALSE(matched[1].isEnabled);
}

// --- The prepared catalogue against the rules as they stood, pair by pair ---

namespace {

// Rows are compared by id, so two rows with equal names cannot stand in for each other.
QList<QUuid> ids(const QList<AudioPlugin>& plugins)
{
    QList<QUuid> list;
    for (const AudioPlugin& plugin : plugins)
        list.append(plugin.id);
    return list;
}

} // namespace

TEST(UADNameMatchingTest, ThePreparedCatalogueGivesTheRowsThePairByPairRulesGive)
{
    // The size check guards the test against a generator that yields fewer rows than asked for.
    const GeneratedCatalogue generated(20000, 160);
    ASSERT_EQ(generated.rows.size(), 20000);
    // Prepared once over all rows and then queried per name, whereas the reference works pair by
    // pair for each call.
    const UADNameMatcher matcher(generated.rows);
    QHash<PairByPair::Stage, int> stages;
    int severalRows = 0;
    for (const QString& name : generated.profileNames) {
        SCOPED_TRACE(name.toStdString());
        // Filled in by the reference with the stage that decided the name.
        PairByPair::Stage stage{};
        const QList<AudioPlugin> expected = PairByPair::matchedDBPlugins(name, generated.rows, stage);
        ++stages[stage];
        // Counts names that match more than one row, so the comparison also covers the order of
        // several rows.
        severalRows += expected.size() > 1 ? 1 : 0;
        EXPECT_EQ(ids(matcher.matches(name)), ids(expected));
    }
    // Every rule decided a fair share of the names.
    for (const auto stage : {PairByPair::Stage::explicitMapping, PairByPair::Stage::name, PairByPair::Stage::tokens,
                             PairByPair::Stage::none}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // Each of the four stages must decide at least 10 names; a generator that starves a stage
        // would fail here.
        EXPECT_GE(stages.value(stage), 10);
    }
    EXPECT_GE(severalRows, 40);
}
