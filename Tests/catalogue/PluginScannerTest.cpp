/*
 * Drives PluginScanner against a sandboxed file system: sys() and usr() put absolute folders under
 * a temporary root and home, makeBundle and writeFile build bundles there, and printedLines()
 * collects what the scanner prints. The tests cover which entries count as plug-ins and how folder
 * placement decides status and return path. They also cover where manufacturer, version and last
 * use come from, how links, cycles, pipes, deep trees and bad names are handled, sort order and
 * signal order. Any thread count must give the same result. Constructing a PluginScanner creates
 * the central disabled folders, so tests that compare the disk before and after a scan build the
 * scanner first.
 */
#include "catalogue/PluginScanner.h"

#include "MakeDemoTree/DemoTree.h"
#include "Support/CatalogueTest.h"
#include "Support/SandboxTest.h"
#include "Support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Absolute folder paths the scanner reads. sys() and usr() place each one under the sandbox root
// or home, so one constant names both the system and the user copy.
const QString kComponents = QStringLiteral("/Library/Audio/Plug-Ins/Components");
const QString kVST3 = QStringLiteral("/Library/Audio/Plug-Ins/VST3");
const QString kVST = QStringLiteral("/Library/Audio/Plug-Ins/VST");
const QString kCLAP = QStringLiteral("/Library/Audio/Plug-Ins/CLAP");
const QString kAvid = QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins");
const QString kUnused = QStringLiteral("/Library/Application Support/Avid/Audio/Plug-Ins (Unused)");
const QString kDisabled = QStringLiteral("/Library/Audio/Plug-Ins/Disabled");
const QString kWaves = QStringLiteral("/Applications/Waves");

// Builds Info.plist contents holding an AudioComponents list with one entry, whose name carries
// the manufacturer before a colon. The bundle identifier is added only when one is given, so a row
// can test the components name on its own.
QVariantMap components(const QString& name, const QString& identifier = {})
{
    QVariantMap info{{QStringLiteral("AudioComponents"), QVariantList{QVariantMap{{QStringLiteral("name"), name}}}}};
    if (!identifier.isEmpty())
        info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    return info;
}

// Info.plist contents holding only a bundle identifier, the source the identifier rules read.
QVariantMap identified(const QString& identifier)
{
    return {{QStringLiteral("CFBundleIdentifier"), identifier}};
}

/// One line per record: what the status and return-path rules decided.
QString describe(const AudioPlugin& p)
{
    // The fields in order are name, format raw value, on or off, current path and original path,
    // so comparing these strings checks status and return path together.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(p.name, PluginFormats::rawValue(p.format), p.isEnabled ? QStringLiteral("on") : QStringLiteral("off"),
             p.currentPath, p.originalPath);
}

QStringList describeAll(const QList<AudioPlugin>& plugins)
{
    QStringList lines;
    for (const AudioPlugin& p : plugins)
        lines << describe(p);
    return lines;
}

// Returns a pointer into the given list, which stays valid only while that list is neither changed
// nor destroyed. Gives null when no record has that current path.
const AudioPlugin* findByPath(const QList<AudioPlugin>& plugins, const QString& currentPath)
{
    for (const AudioPlugin& p : plugins) {
        if (p.currentPath == currentPath)
            return &p;
    }
    return nullptr;
}

/// The tables' short spelling of a record: only these three facts matter to them.
AudioPlugin record(const QString& name, PluginFormat format, const QString& manufacturer)
{
    // All other fields keep pluginRecord's defaults.
    return pluginRecord({.name = name, .format = format, .manufacturer = manufacturer});
}

void setAccessTime(const QString& path, qint64 seconds, long nanoseconds)
{
    // The first timespec sets the access time down to the nanosecond, and UTIME_OMIT in the second
    // leaves the modification time alone. Flags 0 make a link's target take the times. Any failure
    // stops the test and shows the path.
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

/// Every path under a folder with its size and modification time: "nothing changed" checks.
QStringList snapshot(const QString& folder)
{
    // Hidden and system entries are included so that no change escapes. A link reports -1 instead
    // of a size, and sorting the lines removes any dependence on listing order.
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        lines << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.isSymLink() ? -1 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

class PluginScannerTest : public SandboxTest {};

} // namespace

// The folders exist right after construction, one per format under the central disabled folder,
// before any scan. An empty tree then ends with full progress, no error and nothing printed.
TEST_F(PluginScannerTest, EmptyTreeGivesEmptyResultAndCreatesTheCentralFolders)
{
    PluginScanner scanner;
    for (PluginFormat format : PluginFormats::allCases)
        EXPECT_TRUE(QFileInfo(sys(kDisabled) + "/" + PluginFormats::rawValue(format)).isDir());
    scanner.scanAllPlugins();
    EXPECT_TRUE(scanner.discoveredPlugins().isEmpty());
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.scanProgress(), 1.0);
    EXPECT_FALSE(scanner.scanError().has_value());
    EXPECT_TRUE(printedLines().isEmpty()) << printedLines().join('\n').toStdString();
}

TEST_F(PluginScannerTest, CentralFolderFailureIsPrintedAndTheScanGoesOn)
{
    // A plain file where the folder's parent should be: creation fails even for root.
    writeFile(sys("/Library/Audio/Plug-Ins"), "not a folder");
    // This bundle sits under kAvid, outside the blocked parent, so finding it proves the scan goes
    // on after the constructor's single error line.
    makeBundle(sys(kAvid) + "/Keep.aaxplugin");
    PluginScanner scanner;
    ASSERT_EQ(printedLines().size(), 1);
    EXPECT_TRUE(printedLines().first().startsWith("Error creating central disabled directory: "));
    scanner.scanAllPlugins();
    ASSERT_EQ(scanner.discoveredPlugins().size(), 1);
    EXPECT_EQ(scanner.discoveredPlugins().first().name, "Keep");
}

TEST_F(PluginScannerTest, FolderRulesDecideStatusAndReturnPath)
{
    // Placement rules, read from the expected lines. A bundle in the central disabled folder's
    // per-format subfolder is off and returns to that format's system folder without its
    // subfolders, so Sub/Bar.vst3 goes back as Bar.vst3. A bundle in kUnused is off and returns to
    // kAvid on the same side. Enabled bundles are found at any depth and point back to themselves.
    // A single file with the right extension counts too.
    makeBundle(sys(kVST3) + "/Foo.vst3");
    makeBundle(usr(kVST3) + "/a/b/c/Deep.vst3");
    makeBundle(sys(kDisabled) + "/Audio Units/Foo.component");
    makeBundle(sys(kDisabled) + "/VST3/Sub/Bar.vst3");
    makeBundle(sys(kUnused) + "/Sys.aaxplugin");
    makeBundle(usr(kUnused) + "/Mine.aaxplugin");
    makeBundle(usr(kAvid) + "/Home.aaxplugin");
    makeBundle(sys(kCLAP) + "/Poly.clap");
    writeFile(sys(kVST) + "/Single.vst", "a single-file bundle");
    // Not plug-ins: wrong case, nested bundle, WaveShells, other extensions, hidden entries.
    makeBundle(sys(kVST3) + "/Upper.VST3");
    // Skipped here: an extension in another case, a bundle inside a bundle, names starting with
    // WaveShell in any case (one with the word further in is kept), a bundle in another format's
    // folder, and names starting with a dot.
    makeBundle(sys(kVST3) + "/Outer.vst3/Contents/PlugIns/Inner.vst3");
    makeBundle(sys(kComponents) + "/WaveShell1-AU 14.0.component");
    makeBundle(sys(kVST) + "/WAVESHELL-VST 14.0.vst");
    makeBundle(sys(kVST3) + "/My WaveShell.vst3");
    makeBundle(sys(kVST3) + "/Misfiled.component");
    makeBundle(sys(kVST3) + "/.Hidden.vst3");
    writeFile(sys(kVST3) + "/readme.txt", "x");

    PluginScanner scanner;
    scanner.scanAllPlugins();

    // The expected order is by name. Of the two Foo records the Audio Units one comes first,
    // because its format is walked first.
    const QStringList expected{
        "Bar|VST3|off|" + sys(kDisabled) + "/VST3/Sub/Bar.vst3|" + sys(kVST3) + "/Bar.vst3",
        "Deep|VST3|on|" + usr(kVST3) + "/a/b/c/Deep.vst3|" + usr(kVST3) + "/a/b/c/Deep.vst3",
        "Foo|Audio Units|off|" + sys(kDisabled) + "/Audio Units/Foo.component|" + sys(kComponents) + "/Foo.component",
        "Foo|VST3|on|" + sys(kVST3) + "/Foo.vst3|" + sys(kVST3) + "/Foo.vst3",
        "Home|AAX|on|" + usr(kAvid) + "/Home.aaxplugin|" + usr(kAvid) + "/Home.aaxplugin",
        // Set aside in the home folder, it goes back there, never into R.
        "Mine|AAX|off|" + usr(kUnused) + "/Mine.aaxplugin|" + usr(kAvid) + "/Mine.aaxplugin",
        "My WaveShell|VST3|on|" + sys(kVST3) + "/My WaveShell.vst3|" + sys(kVST3) + "/My WaveShell.vst3",
        "Outer|VST3|on|" + sys(kVST3) + "/Outer.vst3|" + sys(kVST3) + "/Outer.vst3",
        "Poly|CLAP|on|" + sys(kCLAP) + "/Poly.clap|" + sys(kCLAP) + "/Poly.clap",
        "Single|VST|on|" + sys(kVST) + "/Single.vst|" + sys(kVST) + "/Single.vst",
        "Sys|AAX|off|" + sys(kUnused) + "/Sys.aaxplugin|" + sys(kAvid) + "/Sys.aaxplugin",
    };
    EXPECT_EQ(describeAll(scanner.discoveredPlugins()), expected);
    EXPECT_TRUE(printedLines().isEmpty()) << printedLines().join('\n').toStdString();
}

TEST_F(PluginScannerTest, SameNameInSeveralPlacesGivesOneRecordEachInScanOrder)
{
    // Equal names keep scan order: formats in case order, system folder, user folder, disabled folder.
    makeBundle(usr(kVST3) + "/Twin.vst3");
    makeBundle(sys(kDisabled) + "/VST3/Twin.vst3");
    makeBundle(sys(kVST3) + "/Twin.vst3");
    makeBundle(sys(kComponents) + "/Twin.component");
    PluginScanner scanner;
    scanner.scanAllPlugins();
    QStringList paths;
    for (const AudioPlugin& p : scanner.discoveredPlugins())
        paths << p.currentPath;
    // Four records, one per place, with no merging by name: the system Audio Units bundle, then
    // the system, user and disabled VST3 bundles.
    EXPECT_EQ(paths, (QStringList{sys(kComponents) + "/Twin.component", sys(kVST3) + "/Twin.vst3",
                                  usr(kVST3) + "/Twin.vst3", sys(kDisabled) + "/VST3/Twin.vst3"}));
}

TEST_F(PluginScannerTest, WavesVersionFoldersGiveEnabledThenDisabledRecords)
{
    // Only version folders spelled "Plug-Ins V<n>" are read, and the suffix becomes the version.
    // "Plug-ins V17" differs in case and is ignored, as are the plain file V16, the WaveShells
    // folder and the WaveShell component. Bundles in a Disabled subfolder are off, and their
    // original path is in the version folder itself.
    makeBundle(sys(kWaves) + "/Plug-Ins V15/CLA.bundle", identified("com.waves.cla"));
    makeBundle(sys(kWaves) + "/Plug-Ins V15/Disabled/Echo.bundle");
    writeFile(sys(kWaves) + "/Plug-Ins V15/Notes.txt", "x");
    makeBundle(sys(kWaves) + "/Plug-Ins V15/Nested/Deeper.bundle"); // the Waves scan never descends
    makeBundle(sys(kWaves) + "/Plug-Ins V14/CLA.bundle");
    writeFile(sys(kWaves) + "/Plug-Ins V16", "a plain file");
    makeBundle(sys(kWaves) + "/Plug-ins V17/Lower.bundle");
    makeBundle(sys(kWaves) + "/WaveShells V14/Waves AU Reg Utility 14.app");
    makeBundle(sys(kComponents) + "/WaveShell1-AU 14.0.component", components("Waves: WaveShell"));

    PluginScanner scanner;
    scanner.scanAllPlugins();
    const QList<AudioPlugin>& found = scanner.discoveredPlugins();
    // Three records: both CLA bundles and the disabled Echo.
    ASSERT_EQ(found.size(), 3) << describeAll(found).join('\n').toStdString();

    const AudioPlugin* cla15 = findByPath(found, sys(kWaves) + "/Plug-Ins V15/CLA.bundle");
    const AudioPlugin* cla14 = findByPath(found, sys(kWaves) + "/Plug-Ins V14/CLA.bundle");
    const AudioPlugin* echo = findByPath(found, sys(kWaves) + "/Plug-Ins V15/Disabled/Echo.bundle");
    ASSERT_TRUE(cla15 && cla14 && echo);
    EXPECT_EQ(cla15->version, "V15");
    EXPECT_EQ(cla14->version, "V14");
    EXPECT_TRUE(cla15->isEnabled);
    EXPECT_EQ(cla15->originalPath, cla15->currentPath);
    EXPECT_FALSE(echo->isEnabled);
    EXPECT_EQ(echo->name, "Echo");
    EXPECT_EQ(echo->version, "V15");
    EXPECT_EQ(echo->originalPath, sys(kWaves) + "/Plug-Ins V15/Echo.bundle");
    for (const AudioPlugin* p : {cla15, cla14, echo}) {
        EXPECT_EQ(p->format, PluginFormat::wavesBundle);
        EXPECT_EQ(p->manufacturer, "Waves Audio");
        EXPECT_FALSE(p->bundleIdentifier.has_value()); // built from the name alone
        EXPECT_FALSE(p->lastUsed.has_value());
    }
}

// Precedence, read from the rows. A components name with a colon decides, even when the vendor
// before the colon is empty, and one known vendor there maps to a longer name. Without such a
// name, the second non-empty dot piece of the identifier is used. Its first character is
// upper-cased by full case mapping (ß becomes SS), the rest stays unchanged, and a few pieces map
// to fixed names. clap.json's plugin.vendor is read only for the clap format and only when there
// is no identifier.
TEST_F(PluginScannerTest, ManufacturerSources)
{
    // bundle is a file name, info the Info.plist contents, clapJson an optional clap.json, and
    // expected the manufacturer read back.
    struct Row {
        const char* label;
        QString bundle; // file name under the format's system folder
        PluginFormat format;
        QVariantMap info;
        QByteArray clapJson;
        QString expected;
    };
    // Components-name cases: a leading colon is skipped, so ":Acme: Echo" still gives Acme.
    // "Acme:" has nothing after the colon and gives no vendor. Spaces and tabs around the vendor
    // are trimmed.
    const QList<Row> rows{
        {"components beat identifier",
         "Tape Echo.component",
         PluginFormat::au,
         components("Acme Audio: Tape Echo", "com.other.echo"),
         {},
         "Acme Audio"},
        {"components Waves", "CLA-76.component", PluginFormat::au, components("Waves: CLA-76"), {}, "Waves Audio"},
        {"components without colon fall through",
         "NoColon.component",
         PluginFormat::au,
         components("Tape Echo", "com.acme.echo"),
         {},
         "Acme"},
        {"leading colon does not use up the split",
         "Lead.component",
         PluginFormat::au,
         components(":Acme: Echo"),
         {},
         "Acme"},
        {"nothing after the colon gives none", "Tail.component", PluginFormat::au, components("Acme:"), {}, ""},
        {"spaces and tabs trimmed",
         "Trim.component",
         PluginFormat::au,
         components(" \tAcme Audio \t: Echo"),
         {},
         "Acme Audio"},
        {"empty vendor decides", "Blank.component", PluginFormat::au, components(" : Echo", "com.acme.echo"), {}, ""},
        {"components in another format",
         "Comp.vst3",
         PluginFormat::vst3,
         components("Beta Labs: Comp"),
         {},
         "Beta Labs"},
        {"wizoo", "Xpand.vst3", PluginFormat::vst3, identified("com.wizoo.xpand"), {}, "AIR Music Technology"},
        {"waves", "W.vst3", PluginFormat::vst3, identified("com.waves.w"), {}, "Waves Audio"},
        {"wavesaudio", "WA.vst3", PluginFormat::vst3, identified("com.WavesAudio.wa"), {}, "Waves Audio"},
        {"u-he", "Diva.vst3", PluginFormat::vst3, identified("com.U-He.diva"), {}, "u-he"},
        {"first letter upper-cased", "Echo.vst3", PluginFormat::vst3, identified("com.acme.echo"), {}, "Acme"},
        {"rest unchanged", "AA.vst3", PluginFormat::vst3, identified("com.acmeAudio.x"), {}, "AcmeAudio"},
        {"underscore stays", "K.vst3", PluginFormat::vst3, identified("com._510k.k"), {}, "_510k"},
        {"empty pieces dropped", "Dots.vst3", PluginFormat::vst3, identified("com..acme..dots"), {}, "Acme"},
        {"no dot gives nothing", "Solo.vst3", PluginFormat::vst3, identified("acme"), {}, ""},
        {"dots around", "Around.vst3", PluginFormat::vst3, identified(".com.acme."), {}, "Acme"},
        {"one piece between dots", "One.vst3", PluginFormat::vst3, identified("..acme.."), {}, ""},
        {"first letter beyond ASCII",
         "Emile.vst3",
         PluginFormat::vst3,
         identified("com.\u00e9mile.x"),
         {},
         "\u00c9mile"},
        {"first letter upper-cased into two",
         "Sharp.vst3",
         PluginFormat::vst3,
         identified("com.\u00dfound.x"),
         {},
         "SSound"},
        {"first character beyond the BMP",
         "Astral.vst3",
         PluginFormat::vst3,
         identified("com.\U0001D4D0x.y"),
         {},
         "\U0001D4D0x"},
        {"clap vendor", "Synth.clap", PluginFormat::clap, {}, R"({"plugin":{"vendor":"Acme"}})", "Acme"},
        {"identifier beats clap.json", "Id.clap", PluginFormat::clap, identified("com.beta.id"),
         R"({"plugin":{"vendor":"Acme"}})", "Beta"},
        {"clap.json not JSON", "Bad.clap", PluginFormat::clap, {}, "{plugin: vendor", ""},
        {"clap vendor not text", "Num.clap", PluginFormat::clap, {}, R"({"plugin":{"vendor":7}})", ""},
        {"clap.json top level array", "Arr.clap", PluginFormat::clap, {}, R"([{"plugin":{"vendor":"Acme"}}])", ""},
        {"clap.json only read for clap", "NotClap.vst", PluginFormat::vst2, {}, R"({"plugin":{"vendor":"Acme"}})", ""},
        {"nothing at all", "Bare.vst", PluginFormat::vst2, {}, {}, ""},
    };
    PluginScanner scanner;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row's bundle goes into the first system folder of its format. It is written twice,
        // once with an XML and once with a binary Info.plist, as the failure message labels.
        // createPluginFromURL reads just that one path and walks no folders.
        const QString path = PluginFormats::systemPaths(row.format).first() + "/" + row.bundle;
        for (bool binary : {false, true}) {
            makeBundle(path, row.info, binary);
            if (!row.clapJson.isEmpty())
                writeFile(path + "/clap.json", row.clapJson);
            const std::optional<AudioPlugin> plugin = scanner.createPluginFromURL(path, row.format);
            ASSERT_TRUE(plugin.has_value());
            EXPECT_EQ(plugin->manufacturer, row.expected) << (binary ? "binary" : "xml");
        }
    }
}

TEST_F(PluginScannerTest, VersionAndIdentifierAreTextValuesOnly)
{
    const QString path = sys(kVST3) + "/V.vst3";
    // Both values are strings in a binary Info.plist, so both are read.
    makeBundle(path, {{"CFBundleShortVersionString", "2.1.0"}, {"CFBundleIdentifier", "com.acme.v"}}, true);
    PluginScanner scanner;
    std::optional<AudioPlugin> plugin = scanner.createPluginFromURL(path, PluginFormat::vst3);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->version, "2.1.0");
    EXPECT_EQ(plugin->bundleIdentifier, "com.acme.v");

    // The version here is a number and the identifier a list, neither of them text, so both come
    // back absent. With no identifier text left, the manufacturer is empty.
    makeBundle(path, {{"CFBundleShortVersionString", 3}, {"CFBundleIdentifier", QVariantList{"com.acme.v"}}});
    plugin = scanner.createPluginFromURL(path, PluginFormat::vst3);
    ASSERT_TRUE(plugin);
    EXPECT_FALSE(plugin->version.has_value());
    EXPECT_FALSE(plugin->bundleIdentifier.has_value());
    EXPECT_EQ(plugin->manufacturer, "");
}

// An information file is read whole at any size up to its limit, the keys wherever they stand;
// one beyond the limit is not read at all.
TEST_F(PluginScannerTest, InfoFilesAreReadWholeUpToTheirLimit)
{
    // The padding comes before the version key, so the key is only found if the whole file is
    // read. The markup around the padding is 153 bytes, so JustBelowTheLimit is 47 bytes under 16
    // MiB and BeyondTheLimit is 153 bytes over it.
    const auto padded = [](qsizetype padding) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Notes</key><string>" +
               QByteArray(padding, 'x') +
               "</string><key>CFBundleShortVersionString</key><string>4.5</string></dict></plist>";
    };
    const struct {
        const char* name;
        qsizetype padding;
        std::optional<QString> version;
    } cases[] = {{"Tiny", 0, "4.5"},
                 {"FewHundred", 200, "4.5"},
                 {"Large", 300 * 1024, "4.5"},
                 {"JustBelowTheLimit", 16 * 1024 * 1024 - 200, "4.5"},
                 {"BeyondTheLimit", 16 * 1024 * 1024, std::nullopt}};
    PluginScanner scanner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = sys(kVST3) + '/' + c.name + ".vst3";
        makeBundle(path);
        writeFile(path + "/Contents/Info.plist", padded(c.padding));
        const std::optional<AudioPlugin> plugin = scanner.createPluginFromURL(path, PluginFormat::vst3);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->version, c.version);
    }
}

// Rules read from the rows. Names match lower-cased but otherwise exactly, with no trimming. The
// last Audio Units record with a non-generic name sets the manufacturer for every format; without
// one, the first non-generic name among the others does. Generic names such as "Company" or
// "Unknown" stay only when nothing else exists. Every result is normalised afterwards, which fixes
// case, drops a trailing company suffix or a leading underscore, or lengthens a short name.
TEST_F(PluginScannerTest, CrossReferenceCases)
{
    using F = PluginFormat;
    struct Row {
        const char* label;
        QList<AudioPlugin> in;
        QStringList expected;
    };
    const QList<Row> rows{
        {"Audio Units name decides for every format",
         {record("Tape Echo", F::au, "Acme Audio"), record("Tape Echo", F::vst3, "Acme"),
          record("tape echo", F::clap, "")},
         {"Acme Audio", "Acme Audio", "Acme Audio"}},
        {"Audio Units decide even when listed later",
         {record("Echo", F::vst3, "Other"), record("Echo", F::au, "Acme")},
         {"Acme", "Acme"}},
        {"the last Audio Units record wins",
         {record("X", F::au, "First"), record("X", F::au, "Second"), record("X", F::vst3, "V")},
         {"Second", "Second", "Second"}},
        {"generic names are replaced by another format's",
         {record("Echo", F::vst3, "Company"), record("Echo", F::aax, "Acme")},
         {"Acme", "Acme"}},
        {"the first non-generic other format wins",
         {record("Y", F::vst3, "First"), record("Y", F::clap, "Second")},
         {"First", "First"}},
        {"generic Audio Units do not set the name",
         {record("W", F::au, "Your Company"), record("W", F::vst3, "Real")},
         {"Real", "Real"}},
        {"a lone generic name stays", {record("Solo", F::vst3, "Unknown")}, {"Unknown"}},
        {"Waves records take part",
         {record("CLA", F::wavesBundle, "Waves Audio"), record("CLA", F::vst3, "")},
         {"Waves Audio", "Waves Audio"}},
        {"normalised after mapping",
         {record("Nebula", F::vst3, "Acustica"), record("Ozone", F::au, "IZOTOPE"),
          record("Room", F::vst3, "Valhalla DSP, LLC"), record("K", F::vst3, "_510k")},
         {"Acustica Audio", "iZotope", "Valhalla DSP", "510k"}},
        {"names match lower-cased but otherwise exactly",
         {record("Echo", F::au, "Acme"), record("Echo ", F::vst3, "Other"), record("Echo 2", F::vst3, "")},
         {"Acme", "Other", ""}},
    };
    PluginScanner scanner;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The call returns a new list of the same length and order. Only the manufacturer may
        // differ, which the id and name checks confirm.
        const QList<AudioPlugin> out = scanner.crossReferenceManufacturers(row.in);
        ASSERT_EQ(out.size(), row.in.size());
        QStringList manufacturers;
        for (qsizetype i = 0; i < out.size(); ++i) {
            manufacturers << out[i].manufacturer;
            EXPECT_EQ(out[i].id, row.in[i].id); // same order, other fields untouched
            EXPECT_EQ(out[i].name, row.in[i].name);
        }
        EXPECT_EQ(manufacturers, row.expected);
    }
}

TEST_F(PluginScannerTest, ScanCrossReferencesAcrossFormats)
{
    // End to end: the lower-case Audio Units vendor, once normalised, overrides both the VST3's
    // vendor taken from its identifier and the CLAP's vendor from clap.json, matched through the
    // lower-case CLAP name.
    makeBundle(sys(kComponents) + "/Nebula.component", components("acustica: Nebula"));
    makeBundle(sys(kVST3) + "/Nebula.vst3", identified("com.yourcompany.nebula"));
    makeBundle(sys(kCLAP) + "/nebula.clap");
    writeFile(sys(kCLAP) + "/nebula.clap/clap.json", R"({"plugin":{"vendor":"Someone Else"}})");
    PluginScanner scanner;
    scanner.scanAllPlugins();
    ASSERT_EQ(scanner.discoveredPlugins().size(), 3);
    for (const AudioPlugin& p : scanner.discoveredPlugins())
        EXPECT_EQ(p.manufacturer, "Acustica Audio") << describe(p).toStdString();
}

TEST_F(PluginScannerTest, LastUseComesFromTheExecutableOrTheFirstEntry)
{
    // The executable named like the bundle is chosen over the other entry in Contents/MacOS. Its
    // access time of 1700000000 s plus 999999999 ns reads back as 1700000000, so the fraction is
    // cut, not rounded.
    const QString named = sys(kVST3) + "/Tape Echo.vst3";
    makeBundle(named);
    writeFile(named + "/Contents/MacOS/Tape Echo", "x");
    writeFile(named + "/Contents/MacOS/Other", "x");
    setAccessTime(named + "/Contents/MacOS/Tape Echo", 1700000000, 999999999);
    setAccessTime(named + "/Contents/MacOS/Other", 1600000000, 0);

    // With no executable of the bundle's own name, the single entry present supplies the time.
    const QString other = sys(kVST3) + "/Renamed.vst3";
    makeBundle(other);
    writeFile(other + "/Contents/MacOS/Engine", "x");
    setAccessTime(other + "/Contents/MacOS/Engine", 1650000000, 500);

    // An empty MacOS folder and a plain file with no Contents both give no last use.
    const QString empty = sys(kVST3) + "/Empty.vst3";
    makeBundle(empty); // MacOS folder without entries
    const QString single = sys(kVST3) + "/Single.vst3";
    writeFile(single, "no Contents");

    PluginScanner scanner;
    const auto lastUsed = [&scanner](const QString& path) {
        return scanner.createPluginFromURL(path, PluginFormat::vst3).value().lastUsed;
    };
    EXPECT_EQ(lastUsed(named), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)); // sub-second part dropped
    EXPECT_EQ(lastUsed(other), QDateTime::fromSecsSinceEpoch(1650000000, Qt::UTC));
    EXPECT_FALSE(lastUsed(empty).has_value());
    EXPECT_FALSE(lastUsed(single).has_value());
}

TEST_F(PluginScannerTest, SymbolicLinksAreFollowedWithoutEndlessCycles)
{
    // Loop holds links to its parent and to itself, which must not make the walk endless. Vendor
    // in the user folder links to a folder outside both plug-in trees and is followed. The two
    // dangling links are skipped silently, and Alias.vst3 points at a bundle that is already
    // found.
    makeBundle(sys(kVST3) + "/Loop/Inside.vst3");
    ASSERT_TRUE(QFile::link("..", sys(kVST3) + "/Loop/up"));
    ASSERT_TRUE(QFile::link(".", sys(kVST3) + "/Loop/self"));
    makeBundle(root() + "/elsewhere/Linked.vst3");
    makeDir(usr(kVST3));
    ASSERT_TRUE(QFile::link(root() + "/elsewhere", usr(kVST3) + "/Vendor"));
    ASSERT_TRUE(QFile::link(root() + "/nowhere", sys(kVST3) + "/Gone.vst3"));
    ASSERT_TRUE(QFile::link(root() + "/nowhere", sys(kVST3) + "/GoneFolder"));
    ASSERT_TRUE(QFile::link(sys(kVST3) + "/Loop/Inside.vst3", sys(kVST3) + "/Alias.vst3"));

    PluginScanner scanner;
    scanner.scanAllPlugins();
    QStringList paths;
    for (const AudioPlugin& p : scanner.discoveredPlugins())
        paths << p.currentPath;
    // Alias.vst3 is Inside.vst3 by another name: the bundle's own name is kept.
    EXPECT_EQ(paths, (QStringList{sys(kVST3) + "/Loop/Inside.vst3", usr(kVST3) + "/Vendor/Linked.vst3"}));
    EXPECT_TRUE(printedLines().isEmpty()) << printedLines().join('\n').toStdString();
}

TEST_F(PluginScannerTest, OneBundleReachedByTwoNamesGivesOneRecord)
{
    // The user's folder is the system folder by another name: its bundles come first from the system walk.
    makeBundle(sys(kVST3) + "/Echo.vst3");
    makeBundle(sys(kVST3) + "/Vendor/Comp.vst3");
    makeDir(usr("/Library/Audio/Plug-Ins"));
    ASSERT_TRUE(QFile::link(sys(kVST3), usr(kVST3)));
    // A link to a bundle met before the bundle itself yields to it: a move must take the bundle, not the link.
    makeBundle(usr(kCLAP) + "/Real.clap", identified("com.acme.real"));
    makeDir(sys(kCLAP));
    ASSERT_TRUE(QFile::link(usr(kCLAP) + "/Real.clap", sys(kCLAP) + "/Alias.clap"));
    // Copies are separate bundles, whatever their names, with or without an Info.plist...
    makeBundle(sys(kVST) + "/Twin.vst");
    makeBundle(usr(kVST) + "/Twin.vst");
    // ...and when their Info.plist is one file, hard-linked into both (as a linked backup
    // copy makes); a link to the second is still that second bundle.
    makeBundle(sys(kVST) + "/Shared A.vst", identified("com.acme.shared"));
    makeDir(sys(kVST) + "/Shared B.vst/Contents/MacOS");
    ASSERT_EQ(::link(QFile::encodeName(sys(kVST) + "/Shared A.vst/Contents/Info.plist").constData(),
                     QFile::encodeName(sys(kVST) + "/Shared B.vst/Contents/Info.plist").constData()),
              0);
    // C links to B and D links to A, both already found, so neither adds a record.
    ASSERT_TRUE(QFile::link(sys(kVST) + "/Shared B.vst", sys(kVST) + "/Shared C.vst"));
    ASSERT_TRUE(QFile::link(sys(kVST) + "/Shared A.vst", usr(kVST) + "/Shared D.vst"));

    // scan(threads) is the static scan, and one and four workers must agree.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // Real is recorded at its user path even though the link to it in the system CLAP folder
        // is walked first.
        EXPECT_EQ(describeAll(PluginScanner::scan(threads)),
                  (QStringList{
                      "Comp|VST3|on|" + sys(kVST3) + "/Vendor/Comp.vst3|" + sys(kVST3) + "/Vendor/Comp.vst3",
                      "Echo|VST3|on|" + sys(kVST3) + "/Echo.vst3|" + sys(kVST3) + "/Echo.vst3",
                      "Real|CLAP|on|" + usr(kCLAP) + "/Real.clap|" + usr(kCLAP) + "/Real.clap",
                      "Shared A|VST|on|" + sys(kVST) + "/Shared A.vst|" + sys(kVST) + "/Shared A.vst",
                      "Shared B|VST|on|" + sys(kVST) + "/Shared B.vst|" + sys(kVST) + "/Shared B.vst",
                      "Twin|VST|on|" + sys(kVST) + "/Twin.vst|" + sys(kVST) + "/Twin.vst",
                      "Twin|VST|on|" + usr(kVST) + "/Twin.vst|" + usr(kVST) + "/Twin.vst",
                  }));
    }
}

// Covers three things at once. Unreadable Info.plist files still give a record, with no
// manufacturer or version. Names with quotes, spaces, pipes, shell characters and non-ASCII text
// are kept as they are. The scan changes nothing under the root or the home.
TEST_F(PluginScannerTest, BadInputIsSurvivedAndNothingOnDiskChanges)
{
    struct Bad {
        const char* name;
        QByteArray plist;
    };
    const QList<Bad> bad{
        {"Empty", ""},
        {"Truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><str"},
        {"Garbage", rawBytes("\x00\xff\xfe\x01garbage\x7f")},
        {"BadBinary", rawBytes("bplist00\x01\x02\x03\xff\xff\xff\xff\xff\xff\xff\xff")},
        {"TopArray", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"ComponentsNotList",
         "<plist version=\"1.0\"><dict><key>AudioComponents</key><string>Acme: X</string></dict></plist>"},
        {"NulInText",
         rawBytes("<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>1\0.2</string>"
                  "<key>AudioComponents</key><array><dict><key>name</key><string>Acme: X</string>"
                  "</dict></array></dict></plist>")},
        {"ComponentsOfText",
         "<plist version=\"1.0\"><dict><key>AudioComponents</key><array><string>Acme: X</string></array></dict>"
         "</plist>"},
    };
    for (const Bad& b : bad) {
        makeBundle(sys(kComponents) + "/" + b.name + ".component");
        writeFile(sys(kComponents) + "/" + b.name + ".component/Contents/Info.plist", b.plist);
    }
    const QStringList hostile{"Quote's \"Echo\"", "  Blank  Spaces ",    "Pipe|Delay",
                              "Ümlaut Chörus",    "Emoji 🎛️ Synth", "$(touch x) `y`"};
    for (const QString& name : hostile)
        makeBundle(usr(kVST3) + "/Vendor's \"Dir\"/" + name + ".vst3", identified("com.acme.x"));
    makeBundle(sys(kComponents) + "/Good.component", components("Acme: Good"));
    // Broken.clap holds only an undecodable clap.json and still counts as a bundle.
    writeFile(sys(kCLAP) + "/Broken.clap/clap.json", rawBytes("\xff\xfe{"));

    PluginScanner scanner; // creates the central folders before the snapshot
    const QStringList rootBefore = snapshot(root());
    const QStringList homeBefore = snapshot(home());
    scanner.scanAllPlugins();
    EXPECT_EQ(snapshot(root()), rootBefore);
    EXPECT_EQ(snapshot(home()), homeBefore);

    const QList<AudioPlugin>& found = scanner.discoveredPlugins();
    // Every bad and hostile bundle yields a record, plus Good and Broken.clap, which makes the two
    // extra records.
    EXPECT_EQ(found.size(), bad.size() + hostile.size() + 2);
    for (const Bad& b : bad) {
        const AudioPlugin* p = findByPath(found, sys(kComponents) + "/" + b.name + ".component");
        ASSERT_TRUE(p) << b.name;
        EXPECT_EQ(p->manufacturer, "") << b.name;
        EXPECT_FALSE(p->version.has_value()) << b.name;
    }
    for (const QString& name : hostile) {
        const AudioPlugin* p = findByPath(found, usr(kVST3) + "/Vendor's \"Dir\"/" + name + ".vst3");
        ASSERT_TRUE(p) << name.toStdString();
        EXPECT_EQ(p->name, name);
        EXPECT_EQ(p->manufacturer, "Acme");
    }
    const AudioPlugin* good = findByPath(found, sys(kComponents) + "/Good.component");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->manufacturer, "Acme");
    EXPECT_TRUE(printedLines().isEmpty()) << printedLines().join('\n').toStdString();
}

TEST_F(PluginScannerTest, FolderThatCannotBeListedIsReportedAndSkipped)
{
    // Even root cannot list a plain file standing where a plug-in folder should be.
    writeFile(sys(kVST3), "not a folder");
    // The user VST3 folder is still scanned after the system one fails. The printed line carries
    // the system's own error text.
    makeBundle(usr(kVST3) + "/Fine.vst3");
    PluginScanner scanner;
    scanner.scanAllPlugins();
    ASSERT_EQ(scanner.discoveredPlugins().size(), 1);
    EXPECT_EQ(scanner.discoveredPlugins().first().name, "Fine");
    EXPECT_EQ(printedLines(), QStringList{"❌ Error scanning directory " + sys(kVST3) + ": Not a directory"});
}

TEST_F(PluginScannerTest, UnreadableFolderIsReportedAndSkipped)
{
    // Root could still list a folder of mode 0, so this check runs unprivileged.
    RUN_UNPRIVILEGED();
    makeBundle(sys(kVST3) + "/Locked/Hidden.vst3");
    makeBundle(sys(kVST3) + "/Open/Seen.vst3");
    ASSERT_EQ(::chmod(QFile::encodeName(sys(kVST3) + "/Locked").constData(), 0), 0);
    PluginScanner scanner;
    scanner.scanAllPlugins();
    ::chmod(QFile::encodeName(sys(kVST3) + "/Locked").constData(), 0755);
    // The mode was restored before this first ASSERT could return early, so the sandbox can still
    // be removed.
    ASSERT_EQ(scanner.discoveredPlugins().size(), 1);
    EXPECT_EQ(scanner.discoveredPlugins().first().name, "Seen");
    EXPECT_EQ(printedLines(), QStringList{"❌ Error scanning directory " + sys(kVST3) + "/Locked: Permission denied"});
}

TEST_F(PluginScannerTest, SortIsStableCodePointOrderAfterNormalisation)
{
    // Each manufacturer holds a row number, so the resulting order reads as a list of numbers.
    QList<AudioPlugin> plugins{
        record("b", PluginFormat::vst3, "1"),
        record("B", PluginFormat::vst3, "2"),
        record("", PluginFormat::vst3, "3"),
        record("Unknown Plugin", PluginFormat::au, "4"),
        record("Zebra", PluginFormat::vst3, "5"),
        record("alpha", PluginFormat::vst3, "6"),
        record("b", PluginFormat::au, "7"),
        record(QString::fromUtf8("e\xcc\x81"), PluginFormat::vst3, "8"),         // e + combining acute = é
        record(QString::fromUtf8("\xc3\xa9"), PluginFormat::vst3, "9"),          // precomposed é
        record(QString::fromUtf8("\xf0\x9f\x8e\x9b"), PluginFormat::vst3, "10"), // U+1F39B beyond the BMP
        record(QString::fromUtf8("\xef\xbc\xa1"), PluginFormat::vst3, "11"),     // U+FF21 inside the BMP
    };
    PluginScanner::sortByName(plugins);
    QStringList order;
    for (const AudioPlugin& p : plugins)
        order << p.manufacturer;
    // Traced: "B" (U+0042) comes first, and the empty name lands between it and "Unknown Plugin".
    // Upper case sorts before lower case, and the two b records keep their input order. The
    // combining and the precomposed é are equal after NFC and also keep input order. U+FF21
    // precedes U+1F39B by code point, although UTF-16 units would put the surrogate first.
    EXPECT_EQ(order, (QStringList{"2", "3", "4", "5", "6", "1", "7", "8", "9", "11", "10"}));
    EXPECT_EQ(plugins.at(1).name, ""); // keeps its empty name
}

TEST_F(PluginScannerTest, ScanOrderIsTheNameSortForNamesSharingTheirFirstCharacters)
{
    // The scan compares the first eight characters packed in two numbers before the whole
    // names: names equal or short there, beyond the BMP, after U+E000 or not in NFC.
    const QStringList names{
        "Compressor",
        "Comp",
        "Comp 2",
        "CompA",
        "comp",
        "Co",
        "C",
        "Comp\u00e9",
        "Compe\u0301x",
        "\u00e9",
        "e\u0301",
        "\U0001F39B",
        "\uFF21",
        "\uE000",
        "ab\U0001F39B",
        "ab\uFFFD",
        "ab\uD7FF",
        "Compresso",
        "Compressor 2",
        "CompressoR",
        "Compresso\u00e9",
        "Compresso\U0001F39B",
        "Compresso\uE000",
    };
    for (const QString& name : names) {
        makeBundle(sys(kVST3) + '/' + name + ".vst3");
        makeBundle(sys(kComponents) + '/' + name + ".component");
    }
    // Each name exists as both a VST3 and an Audio Units bundle, so the scan returns twice as many
    // records as there are names.
    const QList<AudioPlugin> scanned = PluginScanner::scan();
    ASSERT_EQ(scanned.size(), 2 * names.size());
    QList<AudioPlugin> sorted = scanned;
    PluginScanner::sortByName(sorted);
    // The scan's order must equal a fresh sortByName of its own result, record for record.
    EXPECT_EQ(describeAll(scanned), describeAll(sorted));
    // Same names keep the walk order: the Audio Unit first.
    EXPECT_EQ(scanned.at(0).name, "C");
    EXPECT_EQ(scanned.at(0).format, PluginFormat::au);
    EXPECT_EQ(scanned.at(1).format, PluginFormat::vst3);
}

// More records than one sorting run holds, in folder-listing order, names alike in their first
// eight characters and each in three formats: the runs sorted side by side must merge into the
// one stable order, every same name in walk order (Audio Unit, VST3, CLAP).
TEST_F(PluginScannerTest, ALargeScanIsInNameOrderWithSameNamesInWalkOrder)
{
    // 2800 names, alternately "Analog" and "analog", each with a four-digit suffix (i * 7919) %
    // 2800. 7919 shares no factor with 2800, so each suffix from 0000 to 2799 appears once, in
    // scrambled order; i = 1 gives 2319.
    constexpr int kNames = 2800;
    QStringList names;
    for (int i = 0; i < kNames; ++i)
        names << QStringLiteral("%1 Bass Deluxe %2")
                     .arg(i % 2 ? QStringLiteral("Analog") : QStringLiteral("analog"))
                     .arg((i * 7919) % kNames, 4, 10, QLatin1Char('0'));
    const struct {
        QString folder;
        QString extension;
        PluginFormat format;
    } formats[] = {{kVST3, ".vst3", PluginFormat::vst3},
                   {kCLAP, ".clap", PluginFormat::clap},
                   {kComponents, ".component", PluginFormat::au}};
    // Plain empty folders made with mkdir count as bundles. They are created VST3, CLAP, then
    // Audio Units, which is not the walk order the expected list uses.
    for (const auto& format : formats) {
        ASSERT_TRUE(QDir().mkpath(sys(format.folder)));
        for (const QString& name : std::as_const(names)) {
            const QByteArray bundle = QFile::encodeName(sys(format.folder) + '/' + name + format.extension);
            ASSERT_EQ(::mkdir(bundle.constData(), 0755), 0);
        }
    }
    QStringList sorted = names;
    // All upper-case "Analog" names come before the lower-case "analog" ones, since 'A' is U+0041
    // and 'a' is U+0061.
    std::sort(sorted.begin(), sorted.end()); // plain ASCII: UTF-16 order is code-point order
    QStringList expected;
    for (const QString& name : std::as_const(sorted)) {
        for (const PluginFormat format : {PluginFormat::au, PluginFormat::vst3, PluginFormat::clap})
            expected << name + '|' + PluginFormats::rawValue(format);
    }
    // One worker and eight workers must both produce the single merged order.
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        QStringList scanned;
        for (const AudioPlugin& p : PluginScanner::scan(threads))
            scanned << p.name + '|' + PluginFormats::rawValue(p.format);
        EXPECT_EQ(scanned, expected);
    }
}

TEST_F(PluginScannerTest, ProgressAndPublishOrder)
{
    makeBundle(sys(kVST3) + "/One.vst3");
    PluginScanner scanner;
    // events records every signal as text: scanning or idle, progress times six as a count of
    // steps, and each list publication with its size and the scanning flag.
    QStringList events;
    QObject::connect(&scanner, &PluginScanner::isScanningChanged, &scanner,
                     [&events](bool on) { events << (on ? "scanning" : "idle"); });
    QObject::connect(&scanner, &PluginScanner::scanProgressChanged, &scanner,
                     [&events](double p) { events << QString::number(p * 6.0); });
    QObject::connect(&scanner, &PluginScanner::discoveredPluginsChanged, &scanner, [&events, &scanner] {
        events << QStringLiteral("list %1 %2").arg(scanner.discoveredPlugins().size()).arg(scanner.isScanning());
    });
    std::vector<double> progress;
    QObject::connect(&scanner, &PluginScanner::scanProgressChanged, &scanner,
                     [&progress](double p) { progress.push_back(p); });
    scanner.scanAllPlugins();
    // Trace: scanning starts and progress resets to 0. The list is published empty while scanning,
    // and progress rises one sixth per step up to 6. The one record is then published while still
    // scanning, scanning stops, and progress is emitted once more at 1.0.
    EXPECT_EQ(events,
              (QStringList{"scanning", "0", "list 0 1", "1", "2", "3", "4", "5", "6", "list 1 1", "idle", "6"}));
    // progress holds 0, the six step values and the final 1.0, eight values in all.
    ASSERT_EQ(progress.size(), 8u);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(progress[static_cast<size_t>(i)], i / 6.0);
    EXPECT_EQ(progress.back(), 1.0);
}

// --- Worker threads and hostile folders ---

namespace {

/// Every field of a record but its random id.
QStringList describeFully(const QList<AudioPlugin>& plugins)
{
    // Adds manufacturer, version, identifier and last use in ISO form, with '-' for anything
    // absent, so thread-count comparisons see every field but the random id.
    QStringList lines;
    for (const AudioPlugin& p : plugins) {
        lines << describe(p) + QStringLiteral("|%1|%2|%3|%4")
                                   .arg(p.manufacturer, p.version.value_or("-"), p.bundleIdentifier.value_or("-"),
                                        p.lastUsed ? p.lastUsed->toString(Qt::ISODate) : QStringLiteral("-"));
    }
    return lines;
}

/// A scan that gives up after a while instead of hanging the test program; `release`
/// then unblocks whatever the scan waits on, so the program can still end.
std::optional<QList<AudioPlugin>> scanWithin(std::chrono::seconds limit, const std::function<void()>& release = {})
{
    // The static scan runs on its own thread. If it is not ready within the limit, release is
    // called and the thread is still awaited, so no scan outlives the call. nullopt then reports
    // the timeout.
    auto running = std::async(std::launch::async, [] { return PluginScanner::scan(); });
    if (running.wait_for(limit) == std::future_status::ready)
        return running.get();
    if (release)
        release();
    running.wait();
    return std::nullopt;
}

} // namespace

TEST_F(PluginScannerTest, AnyNumberOfThreadsGivesTheSameRecordsInTheSameOrder)
{
    // DemoTree writes a generated tree into the root and home, and its summary counts the bundles
    // and the skipped shell bundles used in the size check below.
    const DemoTree::Summary summary = DemoTree::write({root(), home(), 800, 5});
    ASSERT_TRUE(summary.error.isEmpty()) << summary.error.toStdString();
    // Folders reached twice (the first place met keeps them) and a loop back to the root.
    const QString vst3 = sys(kVST3);
    // Loop points back at the VST3 folder itself and A points at the CLAP folder, so these folders
    // are also reached by a second name.
    ASSERT_EQ(::symlink(QFile::encodeName(vst3).constData(), QFile::encodeName(vst3 + "/Loop").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(sys(kCLAP)).constData(), QFile::encodeName(vst3 + "/A").constData()), 0);
    makeDir(sys(kCLAP) + "/Extra");
    makeBundle(sys(kCLAP) + "/Extra/Twice.clap");
    // "0 Early" and Extra name the same folder, so Twice.clap is recorded only once; that record
    // is the +1 in the size check.
    ASSERT_EQ(::symlink(QFile::encodeName(sys(kCLAP) + "/Extra").constData(),
                        QFile::encodeName(sys(kCLAP) + "/0 Early").constData()),
              0);

    const QList<AudioPlugin> single = PluginScanner::scan(1);
    QSet<PluginFormat> formats;
    for (const AudioPlugin& p : single)
        formats.insert(p.format);
    // All six formats appear in the generated tree.
    EXPECT_EQ(formats.size(), 6);
    EXPECT_EQ(single.size(), summary.bundles - summary.skippedShells + 1);
    const QStringList expected = describeFully(single);
    // Two, eight and 32 workers, and a scanner instance too, must give the same full descriptions
    // in the same order.
    for (int threads : {2, 8, 32}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(describeFully(PluginScanner::scan(threads)), expected);
    }
    PluginScanner scanner;
    scanner.scanAllPlugins();
    EXPECT_EQ(describeFully(scanner.discoveredPlugins()), expected);
}

TEST_F(PluginScannerTest, NamedPipesInBundlesAreNeverOpenedForReading)
{
    makeDir(sys(kComponents) + "/Piped.component/Contents");
    const QString plist = sys(kComponents) + "/Piped.component/Contents/Info.plist";
    // Info.plist and clap.json are FIFOs: opening one for reading waits for a writer, so a scan
    // that opened them would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(plist).constData(), 0644), 0);
    makeBundle(sys(kCLAP) + "/Piped.clap");
    const QString clapJson = sys(kCLAP) + "/Piped.clap/clap.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(clapJson).constData(), 0644), 0);

    // If the scan does hang, opening each pipe read-write and non-blocking gives any waiting
    // reader a writer, so the thread can end.
    const std::optional<QList<AudioPlugin>> found = scanWithin(std::chrono::seconds(20), [&] {
        for (const QString& pipe : {plist, clapJson}) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    ASSERT_TRUE(found) << "the scan waited on a named pipe";
    EXPECT_EQ(describeAll(*found),
              (QStringList{"Piped|Audio Units|on|" + sys(kComponents) + "/Piped.component|" + sys(kComponents) +
                               "/Piped.component",
                           "Piped|CLAP|on|" + sys(kCLAP) + "/Piped.clap|" + sys(kCLAP) + "/Piped.clap"}));
    // Both bundles still give records, with nothing read from the pipes.
    for (const AudioPlugin& p : *found) {
        EXPECT_TRUE(p.manufacturer.isEmpty());
        EXPECT_FALSE(p.version);
    }
}

TEST_F(PluginScannerTest, AVeryDeepTreeIsCutWithOneLineAndNeverCrashes)
{
    makeBundle(sys(kVST3) + "/Shallow.vst3");
    // 1,000 nested folders, each reached relative to the last (the whole path is long).
    int fd = ::open(QFile::encodeName(sys(kVST3)).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 1000; ++level) {
        ASSERT_EQ(::mkdirat(fd, "n", 0755), 0);
        // Ten.vst3 sits eleven levels down, well inside the limit, while Bottom.vst3 lies beyond
        // all 1000 levels.
        if (level == 10) {
            ASSERT_EQ(::mkdirat(fd, "Ten.vst3", 0755), 0);
        }
        const int next = ::openat(fd, "n", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ASSERT_EQ(::mkdirat(fd, "Bottom.vst3", 0755), 0);
    ::close(fd);

    // The scan must finish within a minute. Only Shallow and Ten are found, and the cut is printed
    // once, naming the top folder.
    const std::optional<QList<AudioPlugin>> found = scanWithin(std::chrono::seconds(60));
    ASSERT_TRUE(found);
    QStringList names;
    for (const AudioPlugin& p : *found)
        names << p.name;
    EXPECT_EQ(names, (QStringList{"Shallow", "Ten"}));
    const QStringList deep = printedLines().filter("nested deeper than");
    ASSERT_EQ(deep.size(), 1) << printedLines().join('\n').toStdString();
    EXPECT_TRUE(
        deep.first().startsWith("⚠️ Folders nested deeper than 256 levels were not scanned, in " + sys(kVST3)));
}

TEST_F(PluginScannerTest, NamesThatAreNotUtf8AreSkippedWithTheirFolderNamed)
{
    makeBundle(sys(kVST3) + "/Good.vst3");
    const QByteArray vst3 = QFile::encodeName(sys(kVST3));
    ASSERT_EQ(::mkdir((vst3 + "/Bad\xff.vst3").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((vst3 + "/Vendor\xfe").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((vst3 + "/Vendor\xfe/Inside.vst3").constData(), 0755), 0);
    // Names that end in the first bytes of a longer character: decoded, the tail would vanish.
    ASSERT_EQ(::mkdir((vst3 + "/Cut\xe2\x82").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((vst3 + "/Cut\xe2\x82/Inside.vst3").constData(), 0755), 0);
    const QByteArray waves = QFile::encodeName(sys(kWaves) + "/Plug-Ins V15");
    makeDir(QFile::decodeName(waves));
    ASSERT_EQ(::mkdir((waves + "/Odd\xff.bundle").constData(), 0755), 0);
    // A version folder whose name ends in a cut character; its bundle is never recorded.
    const QByteArray cutWaves = QFile::encodeName(sys(kWaves)) + "/Plug-Ins V16\xc3";
    ASSERT_EQ(::mkdir(cutWaves.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((cutWaves + "/Cut.bundle").constData(), 0755), 0);

    PluginScanner scanner;
    scanner.scanAllPlugins();
    QStringList names;
    for (const AudioPlugin& p : scanner.discoveredPlugins()) {
        names << p.name;
        EXPECT_TRUE(QFileInfo::exists(p.currentPath)) << p.currentPath.toStdString();
    }
    // Only Good survives, and the path of every record kept exists on disk.
    EXPECT_EQ(names, QStringList{"Good"});
    QStringList skipped = printedLines().filter("not valid UTF-8");
    skipped.sort();
    // Four lines in all: one for the bundle in VST3, one for the bundle in the V15 folder, and one
    // each for the folders Vendor and Cut in VST3. The cut version folder adds no line of its own.
    // Sorting first makes the comparison independent of print order.
    EXPECT_EQ(skipped,
              (QStringList{"⚠️ Skipped a bundle whose name is not valid UTF-8 in " + sys(kWaves) + "/Plug-Ins V15",
                           "⚠️ Skipped a bundle whose name is not valid UTF-8 in " + sys(kVST3),
                           "⚠️ Skipped a folder whose name is not valid UTF-8 in " + sys(kVST3),
                           "⚠️ Skipped a folder whose name is not valid UTF-8 in " + sys(kVST3)}));
    // The temporary folder's clean-up cannot name these.
    for (const QByteArray& made : {vst3 + "/Bad\xff.vst3", vst3 + "/Vendor\xfe/Inside.vst3", vst3 + "/Vendor\xfe",
                                   vst3 + "/Cut\xe2\x82/Inside.vst3", vst3 + "/Cut\xe2\x82", waves + "/Odd\xff.bundle",
                                   cutWaves + "/Cut.bundle", cutWaves})
        EXPECT_EQ(::rmdir(made.constData()), 0);
}

// The demo tree's own names in other scripts and emoji are drawn by a font the machine has
// (the set-up installs them), never as boxes.
TEST(DemoTreeNames, EveryCharacterHasAnInstalledFont)
{
    // One raw font per installed family; a character counts as drawn if any of them supports it.
    QList<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families())
        fonts << QRawFont::fromFont(QFont(family));
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& name : DemoTree::hostileNames()) {
        for (const char32_t c : name.toUcs4()) {
            // Blanks and the emoji-presentation selector draw nothing themselves.
            if (QChar::isSpace(c) || c == 0xFE0F)
                continue;
            const bool drawn = std::any_of(fonts.cbegin(), fonts.cend(),
                                           [c](const QRawFont& font) { return font.supportsCharacter(c); });
            EXPECT_TRUE(drawn) << "U+" << QString::number(c, 16).toUpper().toStdString() << " of "
                               << name.toStdString();
        }
    }
}
