/*
 * Checks that ScanMemory::packTexts, run in place on a list of plugin records, keeps every field's
 * value while moving the texts into new storage. The test pins down which buffers are shared
 * afterwards: repeated manufacturer and version texts share one buffer, and each enabled row's
 * currentPath shares its originalPath's buffer. An empty list must stay empty.
 */
#include "operations/ScanMemory.h"

#include "Support/CatalogueTest.h"

#include <gtest/gtest.h>

namespace {

// The texts are copied; values, sharing between rows and the paths' sharing within a row are kept.
TEST(ScanMemoryTest, PackedRowsKeepEveryValueAndWhatTheyShared)
{
    // vendor and version are single objects reused across rows, so the rows already share these
    // buffers before packing.
    const QString vendor = QStringLiteral("Acme Audio");
    const QString version = QStringLiteral("1.2.0");
    QList<AudioPlugin> plugins;
    // More rows than one run of copies, so the runs' seams are crossed.
    for (int i = 0; i < 2100; ++i) {
        const QString name = QStringLiteral("Plug %1").arg(i);
        const QString path = QStringLiteral("/Library/Audio/Plug-Ins/VST3/") + name + QStringLiteral(".vst3");
        // Every fifth row (0, 5, 10, …) is disabled and gets its own currentPath; every other row
        // leaves it empty.
        const bool moved = i % 5 == 0;
        // Versions mix nullopt (i divisible by 3), a null QString (by 11), an empty non-null
        // string (by 13) and the shared text; 33 is divisible by 3, so it is nullopt.
        plugins.append(pluginRecord(
            {.name = name,
             .manufacturer = i % 7 == 0 ? QStringLiteral("Other %1").arg(i) : vendor,
             .originalPath = path,
             .currentPath = moved ? QStringLiteral("/Library/Audio/Plug-Ins/VST3 (Disabled)/") + name : QString(),
             .isEnabled = !moved,
             .version = i % 3 == 0 ? std::nullopt
                                   : std::optional(i % 11 == 0   ? QString()
                                                   : i % 13 == 0 ? QStringLiteral("")
                                                                 : version),
             .bundleIdentifier = i % 4 == 0 ? std::nullopt : std::optional(QStringLiteral("com.acme.") + name),
             .lastUsed = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)}));
    }
    // This copy keeps the values and the buffer addresses from before packing, for the comparisons
    // below.
    const QList<AudioPlugin> before = plugins;

    ScanMemory::packTexts(plugins);

    ASSERT_EQ(plugins.size(), before.size());
    const QChar* sharedVendor = nullptr;
    const QChar* sharedVersion = nullptr;
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        const AudioPlugin& packed = plugins[i];
        const AudioPlugin& original = before[i];
        SCOPED_TRACE(original.name.toStdString());
        EXPECT_EQ(packed.id, original.id);
        EXPECT_EQ(packed.name, original.name);
        EXPECT_EQ(packed.manufacturer, original.manufacturer);
        EXPECT_EQ(packed.format, original.format);
        EXPECT_EQ(packed.originalPath, original.originalPath);
        EXPECT_EQ(packed.currentPath, original.currentPath);
        EXPECT_EQ(packed.isEnabled, original.isEnabled);
        EXPECT_EQ(packed.version, original.version);
        // QString() and QStringLiteral("") compare equal, so this separately checks that nullness
        // survives.
        EXPECT_EQ(packed.version.has_value() && packed.version->isNull(),
                  original.version.has_value() && original.version->isNull());
        EXPECT_EQ(packed.bundleIdentifier, original.bundleIdentifier);
        EXPECT_EQ(packed.lastUsed, original.lastUsed);

        // Different data pointers show that the text was copied rather than left in the original
        // buffer.
        EXPECT_NE(packed.name.constData(), original.name.constData());
        EXPECT_NE(packed.originalPath.constData(), original.originalPath.constData());
        EXPECT_EQ(packed.currentPath.constData() == packed.originalPath.constData(), packed.isEnabled);
        // Rows where i is a multiple of 7 have their own manufacturer and are skipped; all the
        // others must point at one buffer, the first one seen.
        if (packed.manufacturer == vendor) {
            EXPECT_NE(packed.manufacturer.constData(), vendor.constData());
            sharedVendor = sharedVendor ? sharedVendor : packed.manufacturer.constData();
            EXPECT_EQ(packed.manufacturer.constData(), sharedVendor);
        }
        // Null and empty versions are skipped; every other version must share one buffer.
        if (packed.version && !packed.version->isEmpty()) {
            sharedVersion = sharedVersion ? sharedVersion : packed.version->constData();
            EXPECT_EQ(packed.version->constData(), sharedVersion);
        }
    }
    // Both must be set, otherwise the sharing checks never ran.
    EXPECT_NE(sharedVendor, nullptr);
    EXPECT_NE(sharedVersion, nullptr);
}

TEST(ScanMemoryTest, NoRowsIsNothingToDo)
{
    QList<AudioPlugin> plugins;
    ScanMemory::packTexts(plugins);
    EXPECT_TRUE(plugins.isEmpty());
}

} // namespace
