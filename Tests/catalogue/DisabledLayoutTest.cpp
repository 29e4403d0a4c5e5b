/*
 * Checks DisabledLayout, which picks where a plugin bundle goes when it is disabled, spells the
 * shell commands that move it, and moves items directly. Paths are built with root(), sys() and
 * usr() from SandboxTest, and withoutRootPrefix unsets RACKHAND_SYSTEM_ROOT where a test compares
 * command text against real system paths. Some tests compare exact strings. Others run the built
 * commands through /bin/sh against real folders and symlinks to see what actually moves. The last
 * test disables and re-enables a bundle of each format and checks that PluginScanner reports the
 * same record apart from its on/off status.
 */
#include "catalogue/DisabledLayout.h"

#include "Platform/Paths.h"
#include "Platform/PluginFolderTable.h"
#include "Support/CatalogueTest.h"
#include "Support/SandboxTest.h"
#include "catalogue/PluginScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {

// Names carrying a single quote, double quote, backslash, command substitution, newline, leading
// dash, semicolon, only quotes, and non-ASCII text; each must reach a shell as one unchanged
// argument once passed through shellQuote.
const QStringList kHostileNames = {
    QStringLiteral("it's.vst3"),          QStringLiteral("say \"hi\".vst3"),
    QStringLiteral("back\\slash.vst3"),   QStringLiteral("$(touch pwned).vst3"),
    QStringLiteral("`touch pwned`.vst3"), QStringLiteral("new\nline.vst3"),
    QStringLiteral("-rf.vst3"),           QStringLiteral("semi; touch pwned #.vst3"),
    QStringLiteral("''''.vst3"),          QStringLiteral("ünï cødé ✓.vst3"),
};

/// The tables' short spelling of a record: disabled when it lies elsewhere than its original path.
AudioPlugin plugin(PluginFormat format, const QString& originalPath, const QString& currentPath = {})
{
    // isEnabled is derived from currentPath alone: plugin(vst3, "/x/A.vst3") is enabled, while
    // giving a second path makes the record disabled at that path.
    return pluginRecord({.name = QStringLiteral("X"),
                         .format = format,
                         .originalPath = originalPath,
                         .currentPath = currentPath,
                         .isEnabled = currentPath.isEmpty()});
}

// Shares the sandbox fixture; tests that compare against unprefixed system paths call
// withoutRootPrefix first.
class DisabledLayoutTest : public SandboxTest {
protected:
    // The texts as the program runs them on a real system: no root prefix.
    void withoutRootPrefix() { qunsetenv("RACKHAND_SYSTEM_ROOT"); }
};

// shellQuote wraps the text in single quotes and writes each inner quote as '"'"', which closes
// the quoting, adds a double-quoted quote and reopens it. So "it's" becomes 'it'"'"'s', and an
// empty text becomes ''. Double quotes, backslashes, dollars and backticks need no escaping inside
// single quotes.
TEST_F(DisabledLayoutTest, ShellQuoteWritesEachQuoteAsTheFiveCharacterSequence)
{
    struct Row {
        const char* name;
        QString text;
        QString quoted;
    };
    const Row rows[] = {
        {"plain", QStringLiteral("/a/b c"), QStringLiteral("'/a/b c'")},
        {"single quote", QStringLiteral("it's"), QStringLiteral("'it'\"'\"'s'")},
        {"two quotes", QStringLiteral("''"), QStringLiteral("''\"'\"''\"'\"''")},
        {"double quote untouched", QStringLiteral("a\"b"), QStringLiteral("'a\"b'")},
        {"backslash untouched", QStringLiteral("a\\b"), QStringLiteral("'a\\b'")},
        {"dollar untouched", QStringLiteral("$(x)`y`"), QStringLiteral("'$(x)`y`'")},
        {"empty", QString(), QStringLiteral("''")},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row it came from.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DisabledLayout::shellQuote(row.text), row.quoted);
    }
}

// Each quoted name is run as sh -c "printf '%s|' <quoted>". The output equals name + '|' only if
// the shell saw exactly one argument and expanded nothing inside it.
TEST_F(DisabledLayoutTest, QuotedHostileNamesReachTheShellAsOneUnchangedWord)
{
    for (const QString& name : kHostileNames) {
        SCOPED_TRACE(name.toStdString());
        QProcess shell;
        // Running in root() lets the final check see any file that a `touch pwned` inside a name
        // would have created.
        shell.setWorkingDirectory(root());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + DisabledLayout::shellQuote(name)});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), name + u'|');
    }
    // root() stays empty, so none of the embedded commands ran.
    EXPECT_TRUE(QDir(root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(DisabledLayoutTest, CommandTextsAreExact)
{
    // Without the prefix, both the command texts and the purge suffix use plain system paths, so
    // they can be written out literally.
    withoutRootPrefix();
    const QString src = QStringLiteral("/Library/Audio/Plug-Ins/Components/It's.component");
    const QString dst = QStringLiteral("/Library/Audio/Plug-Ins/Disabled/Audio Units/It's.component");
    const QString purge = QStringLiteral(
        " && rm -rf ~/Library/Caches/AudioUnitCache/* /Library/Caches/com.apple.audiounits.cache 2>/dev/null && "
        "killall -9 AudioComponentRegistrar 2>/dev/null; true");
    // Pinning the length to 155 characters catches any stray space or character that would still
    // look right when read.
    EXPECT_EQ(purge.size(), 155);
    EXPECT_EQ(DisabledLayout::auCachePurgeSuffix(), purge);

    // The five-character form of one quote, as it appears inside a quoted path.
    const QString q = QStringLiteral("'\"'\"'");
    const QString qs = QStringLiteral("'/Library/Audio/Plug-Ins/Components/It") + q + QStringLiteral("s.component'");
    const QString qd =
        QStringLiteral("'/Library/Audio/Plug-Ins/Disabled/Audio Units/It") + q + QStringLiteral("s.component'");
    // Never into or over an existing item, never a source that became a link.
    const QString move = "[ ! -L " + qs + " ] && [ ! -e " + qd + " ] && [ ! -L " + qd + " ] && mv -T " + qs + " " + qd;
    // Only disabling starts with mkdir -p of the destination's parent, because the Disabled
    // subfolder may not exist yet; enabling returns to a folder the bundle came from.
    EXPECT_EQ(DisabledLayout::disableCommand({src, dst}),
              QStringLiteral("mkdir -p '/Library/Audio/Plug-Ins/Disabled/Audio Units' && ") + move);
    // Enabling runs the same three guards, with source and destination swapped.
    const QString back = "[ ! -L " + qd + " ] && [ ! -e " + qs + " ] && [ ! -L " + qs + " ] && mv -T " + qd + " " + qs;
    EXPECT_EQ(DisabledLayout::enableCommand({dst, src}), back);
    // A bundle that was a link when planned may stay one.
    EXPECT_EQ(DisabledLayout::enableCommand({dst, src, true}),
              "[ ! -e " + qs + " ] && [ ! -L " + qs + " ] && mv -T " + qd + " " + qs);
    // The second argument selects disable or enable text, and the third appends the cache purge
    // suffix. The three calls cover disable with purge, enable with purge, and enable without it.
    EXPECT_EQ(DisabledLayout::privilegedMoveCommand({src, dst}, true, true),
              DisabledLayout::disableCommand({src, dst}) + purge);
    EXPECT_EQ(DisabledLayout::privilegedMoveCommand({dst, src}, false, true),
              DisabledLayout::enableCommand({dst, src}) + purge);
    EXPECT_EQ(DisabledLayout::privilegedMoveCommand({dst, src}, false, false),
              DisabledLayout::enableCommand({dst, src}));

    // Across file systems: a hidden copy renamed into place, the source set aside, then removed.
    DisabledLayout::MovePaths across(QStringLiteral("/a/X.vst3"), QStringLiteral("/b/X.vst3"));
    // Setting copyName and setAsideName switches enableCommand to the copy form used across file
    // systems.
    across.copyName = QStringLiteral("/b/.rackhand-copy-T");
    across.setAsideName = QStringLiteral("/a/.rackhand-old-R");
    // Guards also require the hidden copy name to be free. cp -a goes to the copy, and mv puts it
    // in place; if either fails, the copy is removed and the step fails. The source is then
    // renamed aside, and if that fails the placed destination is removed. Only after both steps
    // succeed is the set-aside source deleted.
    EXPECT_EQ(DisabledLayout::enableCommand(across),
              QStringLiteral("[ ! -L '/a/X.vst3' ] && [ ! -e '/b/X.vst3' ] && [ ! -L '/b/X.vst3' ] && "
                             "[ ! -e '/b/.rackhand-copy-T' ] && [ ! -L '/b/.rackhand-copy-T' ] && "
                             "{ cp -a '/a/X.vst3' '/b/.rackhand-copy-T' && mv -T '/b/.rackhand-copy-T' '/b/X.vst3' "
                             "|| { rm -rf '/b/.rackhand-copy-T'; false; }; } && "
                             "{ mv -T '/a/X.vst3' '/a/.rackhand-old-R' || { rm -rf '/b/X.vst3'; false; }; } && "
                             "rm -rf '/a/.rackhand-old-R'"));
}

// When the real source and destination folders are recorded at planning time, each command first
// proves that the paths still resolve to them, and stops before any move if they do not.
TEST_F(DisabledLayoutTest, PrivilegedCommandsFirstCheckThatEachPlannedFolderStillLeadsThere)
{
    DisabledLayout::MovePaths move(QStringLiteral("/a/X.vst3"), QStringLiteral("/b/It's/X.vst3"));
    move.sourceFolder = QStringLiteral("/real/a");
    move.destinationFolder = QStringLiteral("/real/b");
    move.destinationFolderIsNew = true; // mkdir -p makes it
    // cd -P resolves links in the existing source folder, so $PWD is its real path. The
    // destination folder is new and may not exist yet, so readlink -m resolves it without
    // requiring every part to be present. Both compare against the planned folders.
    const QString checks = QStringLiteral("cd -P -- '/a' && [ \"$PWD\" = '/real/a' ] && "
                                          "[ \"$(readlink -m -- '/b/It'\"'\"'s')\" = '/real/b' ] && ");
    const QString body = QStringLiteral("[ ! -L '/a/X.vst3' ] && [ ! -e '/b/It'\"'\"'s/X.vst3' ] && "
                                        "[ ! -L '/b/It'\"'\"'s/X.vst3' ] && mv -T '/a/X.vst3' '/b/It'\"'\"'s/X.vst3'");
    EXPECT_EQ(DisabledLayout::enableCommand(move), checks + body);
    EXPECT_EQ(DisabledLayout::disableCommand(move), checks + QStringLiteral("mkdir -p '/b/It'\"'\"'s' && ") + body);

    // Run by a shell: a folder swapped for a link since planning stops the move.
    const QString folder = root() + QStringLiteral("/Disabled");
    const QString elsewhere = root() + QStringLiteral("/elsewhere");
    makeBundle(root() + QStringLiteral("/VST3/Y.vst3"));
    makeDir(elsewhere);
    DisabledLayout::MovePaths planned(root() + QStringLiteral("/VST3/Y.vst3"), folder + QStringLiteral("/Y.vst3"));
    planned.sourceFolder = DisabledLayout::realPath(root() + QStringLiteral("/VST3"));
    planned.destinationFolder = DisabledLayout::realPath(folder);
    planned.destinationFolderIsNew = true;
    // Disabled did not exist when planning resolved it, and is now a link to elsewhere, so the
    // readlink check no longer matches the plan.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(folder).constData()), 0);
    EXPECT_NE(
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), DisabledLayout::disableCommand(planned)}),
        0);
    // Nothing arrived in the link's target, and the bundle is still at its source.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(QFileInfo(planned.source).isDir());
    // With the link gone, Disabled resolves as planned again, so the same command runs and its
    // mkdir -p creates the folder.
    ASSERT_EQ(::unlink(QFile::encodeName(folder).constData()), 0);
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), DisabledLayout::disableCommand(planned)}),
        0);
    EXPECT_TRUE(QFileInfo(planned.destination + QStringLiteral("/Contents")).isDir());
}

// realmOf classifies a bundle path as home, system or outside after following links in its
// folders. A link inside a home folder that leads away counts as outside. A managed folder that is
// itself a link keeps its realm, and so does a folder not made yet.
TEST_F(DisabledLayoutTest, FoldersAreJudgedByWhereTheirLinksLead)
{
    // Both targets lie beside the sandbox root, so resolving through them leaves every managed
    // folder.
    const QString elsewhere = root() + QStringLiteral("/../elsewhere");
    makeDir(elsewhere);
    makeDir(root() + QStringLiteral("/../linked-vst3"));
    // The ASSERT inside this lambda only returns from the lambda, not from the test.
    auto link = [](const QString& target, const QString& at) {
        makeDir(DisabledLayout::parentFolder(at));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    const QString homeVst3 = usr("/Library/Audio/Plug-Ins/VST3");
    const QString homeUnused = usr("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)");
    link(elsewhere, homeVst3 + QStringLiteral("/sub"));
    link(elsewhere, homeUnused);
    link(root() + QStringLiteral("/../linked-vst3"), sys("/Library/Audio/Plug-Ins/VST3"));
    using DisabledLayout::Realm;
    struct Row {
        const char* name;
        QString path;
        PluginFormat format;
        Realm realm;
    };
    const Row rows[] = {
        {"a home folder", homeVst3 + "/A.vst3", PluginFormat::vst3, Realm::home},
        {"a linked sub-folder of a home folder", homeVst3 + "/sub/A.vst3", PluginFormat::vst3, Realm::outside},
        {"the home AAX disabled folder, a link", homeUnused + "/A.aaxplugin", PluginFormat::aax, Realm::home},
        {"a system folder that is a link", sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), PluginFormat::vst3,
         Realm::system},
        {"a folder not made yet", sys("/Library/Audio/Plug-Ins/Disabled/CLAP/A.clap"), PluginFormat::clap,
         Realm::system},
        {"the Waves disabled folder", sys("/Applications/Waves/Plug-Ins V15/Disabled/C.bundle"),
         PluginFormat::wavesBundle, Realm::system},
        {"outside", root() + "/../elsewhere/A.vst3", PluginFormat::vst3, Realm::outside},
    };
    const DisabledLayout::RealFolders folders;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(folders.realmOf(row.path, row.format), row.realm);
        // For every row here, isManagedBundlePath is true exactly when the realm is not outside.
        EXPECT_EQ(DisabledLayout::isManagedBundlePath(row.path, row.format), row.realm != Realm::outside);
    }
    // realPath resolves the existing part through the link and then appends the missing tail:
    // homeVst3/sub resolves to elsewhere, and "/not/yet" is added unchanged.
    EXPECT_EQ(DisabledLayout::realPath(homeVst3 + QStringLiteral("/sub/not/yet")),
              QDir(elsewhere).canonicalPath() + QStringLiteral("/not/yet"));
}

TEST_F(DisabledLayoutTest, PurgeSuffixPointsTheSystemCacheIntoTheRootPrefix)
{
    // The home cache keeps ~ for the shell to expand, while the system cache path goes through
    // sys(), so it carries the root prefix.
    const QString suffix = DisabledLayout::auCachePurgeSuffix();
    EXPECT_TRUE(suffix.contains(QStringLiteral(" ~/Library/Caches/AudioUnitCache/* ")));
    EXPECT_TRUE(suffix.contains(sys(QStringLiteral("/Library/Caches/com.apple.audiounits.cache"))));
    EXPECT_TRUE(suffix.endsWith(QStringLiteral("; true")));
}

// au, vst3, vst2 and clap go to a per-format subfolder of one central Disabled folder, whether
// they came from the system or the home library (see the usr() vst2 row). aax goes to a sibling
// "(Unused)" folder, and wavesBundle to a Disabled folder inside its own versioned folder.
TEST_F(DisabledLayoutTest, DestinationFolderFollowsTheLayoutTable)
{
    const QString central = sys(QStringLiteral("/Library/Audio/Plug-Ins/Disabled"));
    EXPECT_EQ(PluginFolderTable::centralDisabledDirectory(), central);
    struct Row {
        PluginFormat format;
        QString original;
        QString folder;
    };
    const Row rows[] = {
        {PluginFormat::au, sys("/Library/Audio/Plug-Ins/Components/A.component"), central + "/Audio Units"},
        {PluginFormat::vst3, sys("/Library/Audio/Plug-Ins/VST3/A.vst3"), central + "/VST3"},
        {PluginFormat::vst2, usr("/Library/Audio/Plug-Ins/VST/A.vst"), central + "/VST"},
        {PluginFormat::clap, sys("/Library/Audio/Plug-Ins/CLAP/A.clap"), central + "/CLAP"},
        {PluginFormat::aax, sys("/Library/Application Support/Avid/Audio/Plug-Ins/A.aaxplugin"),
         sys("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)")},
        {PluginFormat::wavesBundle, sys("/Applications/Waves/Plug-Ins V14/CLA.bundle"),
         sys("/Applications/Waves/Plug-Ins V14/Disabled")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(PluginFormats::rawValue(row.format).toStdString());
        EXPECT_EQ(DisabledLayout::destinationFolder(plugin(row.format, row.original)), row.folder);
    }
}

// freeDestination keeps the name when nothing holds it. Otherwise it inserts " N" before the
// extension, counting up from 1 past every name that exists on disk or is in the reserved set.
TEST_F(DisabledLayoutTest, FreeNameSkipsTakenAndReservedNames)
{
    const QString folder = sys(QStringLiteral("/Library/Audio/Plug-Ins/Disabled/VST3"));
    makeDir(folder + QStringLiteral("/X.vst3"));
    makeDir(folder + QStringLiteral("/X 1.vst3"));
    writeFile(folder + QStringLiteral("/Plain"), "file");

    EXPECT_EQ(DisabledLayout::freeDestination(folder, QStringLiteral("Y.vst3")), folder + QStringLiteral("/Y.vst3"));
    // X.vst3 and X 1.vst3 both exist, so the count reaches 2.
    EXPECT_EQ(DisabledLayout::freeDestination(folder, QStringLiteral("X.vst3")), folder + QStringLiteral("/X 2.vst3"));
    // The dot is always written, even without an extension.
    EXPECT_EQ(DisabledLayout::freeDestination(folder, QStringLiteral("Plain")), folder + QStringLiteral("/Plain 1."));
    // X 2.vst3 is free on disk but reserved, so 3 is used.
    EXPECT_EQ(DisabledLayout::freeDestination(folder, QStringLiteral("X.vst3"), {folder + QStringLiteral("/X 2.vst3")}),
              folder + QStringLiteral("/X 3.vst3"));

    // A dangling link still takes its name.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(folder + QStringLiteral("/L.vst3")).constData()), 0);
    // The existence check does not follow the link, since its target is missing and the name still
    // counts as taken.
    EXPECT_EQ(DisabledLayout::freeDestination(folder, QStringLiteral("L.vst3")), folder + QStringLiteral("/L 1.vst3"));

    // Planning reserves what it hands out.
    QSet<QString> reserved;
    const AudioPlugin a = plugin(PluginFormat::vst3, sys("/Library/Audio/Plug-Ins/VST3/Y.vst3"));
    const AudioPlugin b = plugin(PluginFormat::vst3, usr("/Library/Audio/Plug-Ins/VST3/Y.vst3"));
    // Both plugins map to the same central VST3 folder. The first call reserves Y.vst3, so the
    // second gets Y 1.vst3 even though nothing exists on disk yet.
    EXPECT_EQ(DisabledLayout::disableDestination(a, &reserved), folder + QStringLiteral("/Y.vst3"));
    EXPECT_EQ(DisabledLayout::disableDestination(b, &reserved), folder + QStringLiteral("/Y 1.vst3"));
}

TEST_F(DisabledLayoutTest, SplitFileNameTakesTheLastExtension)
{
    // Only the text after the last dot is the extension.
    EXPECT_EQ(DisabledLayout::splitFileName(QStringLiteral("A.b.vst3")).base, QStringLiteral("A.b"));
    EXPECT_EQ(DisabledLayout::splitFileName(QStringLiteral("A.b.vst3")).extension, QStringLiteral("vst3"));
    EXPECT_EQ(DisabledLayout::splitFileName(QStringLiteral("Plain")).extension, QString());
    // A leading dot does not start an extension, so the whole name stays as the base.
    EXPECT_EQ(DisabledLayout::splitFileName(QStringLiteral(".hidden")).base, QStringLiteral(".hidden"));
}

// routeFor returns two flags; per the row names, the first marks the privileged road and the
// second the cache purge. Only AU under /Library purges. The original path decides the route, even
// while the bundle sits elsewhere. A folder only counts as /Library when the whole path segment
// matches, not when the name merely begins the same way.
TEST_F(DisabledLayoutTest, RouteFollowsWhereTheBundleReallyLiesAndItsFormat)
{
    struct Row {
        const char* name;
        AudioPlugin plugin;
        DisabledLayout::MoveRoute route;
    };
    const Row rows[] = {
        {"AU under /Library purges",
         plugin(PluginFormat::au, sys("/Library/Audio/Plug-Ins/Components/A.component")),
         {true, true}},
        {"VST3 under /Library", plugin(PluginFormat::vst3, sys("/Library/Audio/Plug-Ins/VST3/A.vst3")), {true, false}},
        {"AU in the home folder is plain, even while disabled under /Library",
         plugin(PluginFormat::au, usr("/Library/Audio/Plug-Ins/Components/A.component"),
                sys("/Library/Audio/Plug-Ins/Disabled/Audio Units/A.component")),
         {false, false}},
        {"Waves outside /Library is privileged without purge",
         plugin(PluginFormat::wavesBundle, sys("/Applications/Waves/Plug-Ins V14/CLA.bundle")),
         {true, false}},
        {"CLAP elsewhere is plain", plugin(PluginFormat::clap, usr("/plugins/A.clap")), {false, false}},
        {"a folder only named like /Library is no system folder",
         plugin(PluginFormat::au, sys("/LibraryX/A.component")),
         {false, false}},
        {"a bundle in the home AAX disabled folder never takes the root road, wherever its row returns it",
         plugin(PluginFormat::aax, sys("/Library/Application Support/Avid/Audio/Plug-Ins/A.aaxplugin"),
                usr("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)/A.aaxplugin")),
         {false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // MoveRoute must be comparable for EXPECT_EQ to work.
        EXPECT_EQ(DisabledLayout::routeFor(row.plugin), row.route);
    }
}

// moveItem returns an empty string on success and an error text otherwise.
TEST_F(DisabledLayoutTest, MoveItemNeverReplacesAnExistingDestination)
{
    makeBundle(root() + QStringLiteral("/a/X.vst3"));
    writeFile(root() + QStringLiteral("/b/X.vst3/keep"), "occupant");
    // The destination already exists, so the move is refused, and both the occupant and the source
    // stay unchanged.
    EXPECT_FALSE(
        DisabledLayout::moveItem(root() + QStringLiteral("/a/X.vst3"), root() + QStringLiteral("/b/X.vst3")).isEmpty());
    EXPECT_EQ(readFile(root() + QStringLiteral("/b/X.vst3/keep")), QByteArray("occupant"));
    EXPECT_TRUE(DisabledLayout::pathExists(root() + QStringLiteral("/a/X.vst3")));

    // A free destination takes the whole bundle, including nested folders.
    EXPECT_EQ(DisabledLayout::moveItem(root() + QStringLiteral("/a/X.vst3"), root() + QStringLiteral("/b/Y.vst3")),
              QString());
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/b/Y.vst3/Contents/MacOS")).isDir());
    EXPECT_FALSE(DisabledLayout::pathExists(root() + QStringLiteral("/a/X.vst3")));
    // A missing source is an error too.
    EXPECT_FALSE(DisabledLayout::moveItem(root() + QStringLiteral("/gone"), root() + QStringLiteral("/b/Z")).isEmpty());
}

} // namespace

// For each format, a bundle with an identifier and a version is scanned, moved to its disable
// destination, scanned again, moved back and scanned once more. Each scan must find the same
// record, with only on/off changing.
TEST_F(DisabledLayoutTest, DisablingThenScanningEveryFormatLandsOnTheSameRecord)
{
    const struct {
        PluginFormat format;
        const char* enabledPath;
    } cases[] = {
        {PluginFormat::au, "/Library/Audio/Plug-Ins/Components/Comp.component"},
        {PluginFormat::vst3, "/Library/Audio/Plug-Ins/VST3/It's.vst3"},
        {PluginFormat::vst2, "/Library/Audio/Plug-Ins/VST/Old.vst"},
        {PluginFormat::aax, "/Library/Application Support/Avid/Audio/Plug-Ins/Pro.aaxplugin"},
        {PluginFormat::clap, "/Library/Audio/Plug-Ins/CLAP/Poly.clap"},
        {PluginFormat::wavesBundle, "/Applications/Waves/Plug-Ins V15/CLA-2A.bundle"},
    };
    // Which record a scan finds at a path, and everything about it but its random id.
    auto scannedAt = [](const QString& path) -> QString {
        // Joins every field except the random id, so a failing comparison shows the whole record;
        // a missing version prints as "-".
        for (const AudioPlugin& p : PluginScanner::scan()) {
            if (p.currentPath == path)
                return QStringList{p.name,
                                   PluginFormats::rawValue(p.format),
                                   p.manufacturer,
                                   p.originalPath,
                                   p.isEnabled ? QStringLiteral("on") : QStringLiteral("off"),
                                   p.version.value_or("-")}
                    .join(u'|');
        }
        // A path the scan did not report returns a readable text instead of matching anything.
        return QStringLiteral("no record at ") + path;
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.enabledPath);
        const QString enabled = sys(QString::fromUtf8(row.enabledPath));
        makeBundle(enabled, {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.acme.thing")},
                             {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2")}});
        const QString before = scannedAt(enabled);
        // wavesBundle takes its version from the "Plug-Ins V15" folder name, and the other formats
        // take it from the bundle's short version string.
        ASSERT_TRUE(before.endsWith(u'|' + enabled + (row.format == PluginFormat::wavesBundle ? "|on|V15" : "|on|1.2")))
            << before.toStdString();

        const AudioPlugin found = plugin(row.format, enabled);
        // No reserved set is passed here, so only names already on disk are avoided.
        const QString disabled = DisabledLayout::disableDestination(found);
        makeDir(DisabledLayout::parentFolder(disabled)); // as the command's "mkdir -p" does
        ASSERT_EQ(DisabledLayout::moveItem(enabled, disabled), QString());
        QString expectedOff = before;
        // The disabled record should differ from the enabled one only in its status field.
        expectedOff.replace(QStringLiteral("|on|"), QStringLiteral("|off|"));
        EXPECT_EQ(scannedAt(disabled), expectedOff);

        ASSERT_EQ(DisabledLayout::moveItem(disabled, enabled), QString());
        EXPECT_EQ(scannedAt(enabled), before);
    }
}
