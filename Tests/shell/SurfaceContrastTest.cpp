/*
 * Photographs every surface of the window (the main window in many states, each sheet, each
 * onboarding page) under four palettes and checks that every text read off it reaches 4.5:1
 * against its ground and every meaningful icon 3:1. The four palettes are the style's own, a
 * hand-built dark one, and KDE's Breeze light and dark schemes read from their colour files. SetUp
 * installs the appearance's palette before any view is built and brings back the real sidebar and
 * main content. TearDown puts the saved palette back once the shell is gone. Each test drives the
 * view model or a sheet, waits with settle for timers and animations, then calls expectLegible on
 * the top-level widget.
 */
#include "Support/ColourSchemes.h"
#include "Support/Eventually.h"
#include "Support/TextContrast.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/SteppedScheduler.h"
#include "pluginlist/BulkActionsView.h"
#include "pluginlist/BulkListModel.h"
#include "pluginlist/ExportSheet.h"
#include "pluginlist/MainContentView.h"
#include "pluginlist/PluginListView.h"
#include "pluginlist/PluginTableModel.h"
#include "shell/NewPluginsBanner.h"
#include "shell/NewPluginsOffer.h"
#include "shell/ShellFixture.h"
#include "shell/UpdateBanner.h"
#include "sidebar/ActionsSection.h"
#include "sidebar/FormatFilterSection.h"
#include "sidebar/ManufacturerFilterSection.h"
#include "sidebar/ProfileRow.h"
#include "sidebar/ProfilesSection.h"
#include "sidebar/RecentActivitySection.h"
#include "sidebar/SidebarView.h"
#include "uadcleanup/UADCleanupFixture.h"
#include "uadcleanup/ui/UADCleanupSheet.h"
#include "widgets/AppTheme.h"

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

// Contrast floor for text, as the first term of N:1; any text reading below it fails
// expectLegible.
constexpr double kTextMinimum = 4.5;
// Lower floor for icons that carry meaning on their own; only icons returned by
// TextContrast::readIcons are held to it.
constexpr double kIconMinimum = 3.0;

// The plain palettes, and KDE's Breeze schemes as its platform theme hands them to the program.
enum class Appearance { light, dark, breezeLight, breezeDark };

// Hyphenated name used in scoped traces and picture names, and, with its hyphen dropped, in the
// generated test names. The final empty return only covers a value outside the four listed.
const char* nameOf(Appearance appearance)
{
    switch (appearance) {
    case Appearance::light:
        return "light";
    case Appearance::dark:
        return "dark";
    case Appearance::breezeLight:
        return "breeze-light";
    case Appearance::breezeDark:
        return "breeze-dark";
    }
    return "";
}

// Lets googletest print the parameter by name in failure output; it is found by argument-dependent
// lookup because it sits in the same namespace as Appearance.
void PrintTo(Appearance appearance, std::ostream* os)
{
    *os << nameOf(appearance);
}

// A desktop in its dark appearance: the style's palette turned to light text on dark grounds.
QPalette darkPalette()
{
    // Starts from the application's palette, so roles not set below keep the style's values; only
    // the Active and Inactive groups change, and the Disabled group keeps the style's colours.
    QPalette palette = QApplication::palette();
    const QColor window(53, 53, 53);
    const QColor text(Qt::white);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, QColor(42, 42, 42));
        palette.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        palette.setColor(group, QPalette::HighlightedText, text);
        // White at alpha 128 of 255, about half opacity, so placeholder text is dimmer than
        // ordinary text.
        palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 128));
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    return palette;
}

} // namespace

/// Every surface of the window photographed in the states a user meets, and every text on it
/// measured against the ground it is drawn on, in the light and in the dark appearance.
class SurfaceContrastTest : public ShellTest, public testing::WithParamInterface<Appearance> {
protected:
    // Order matters: the shell fixture's SetUp fills `seams` with bare placeholder widgets, and
    // this override replaces them before view() first builds the window.
    void SetUp() override
    {
        ShellTest::SetUp();
        // Defaults build the real MainContentView and SidebarView that main() and sidebar() cast
        // to; the onboarding sheet stays off because a modal first-run sheet would block the
        // window.
        seams = ContentViewSeams::defaults();
        seams.onboardingSheet = nullptr;
        // As the program starts: the style's palette made legible.
        m_palette = QApplication::palette();
        QPalette start = m_palette;
        if (GetParam() == Appearance::dark)
            start = darkPalette();
        if (GetParam() == Appearance::breezeLight || GetParam() == Appearance::breezeDark) {
            const QString file =
                ColourSchemes::folder() + (GetParam() == Appearance::breezeDark ? QStringLiteral("BreezeDark.colors")
                                                                                : QStringLiteral("BreezeLight.colors"));
            // Reads the Breeze scheme file over the current palette, so roles the file does not
            // set keep their current values.
            start = ColourSchemes::kdePalette(file, m_palette);
            // A Window colour equal to the starting one is taken to mean the file was not read, so
            // a missing scheme stops the test instead of quietly measuring the plain light palette
            // again.
            ASSERT_NE(start.color(QPalette::Window), m_palette.color(QPalette::Window))
                << "unread: " << file.toStdString();
        }
        // Every appearance goes through legiblePalette, as the program does at start, so the
        // measured colours are the ones a user gets.
        QApplication::setPalette(AppTheme::legiblePalette(start));
    }
    void TearDown() override
    {
        // The views are destroyed first, so the palette is restored only after no widget of this
        // test is left to repaint with it.
        ShellTest::TearDown();
        QApplication::setPalette(m_palette);
    }

    // Null when the seam did not build a MainContentView, since qobject_cast returns null on a
    // type mismatch.
    MainContentView* main() { return qobject_cast<MainContentView*>(view().mainContent()); }
    SidebarView* sidebar() { return qobject_cast<SidebarView*>(view().sidebar()); }

    // Builds one catalogue row. AU files go under the Components folder and every other format
    // under the VST3 folder, named with the format's first extension. Enabled rows get a last-used
    // time three days before the manual clock, disabled rows none.
    AudioPlugin plugin(const QString& name, PluginFormat format, bool enabled, const QString& manufacturer,
                       const QString& version = QStringLiteral("1.2.0"))
    {
        const QString folder = format == PluginFormat::au ? QStringLiteral("/Library/Audio/Plug-Ins/Components/")
                                                          : QStringLiteral("/Library/Audio/Plug-Ins/VST3/");
        return pluginRecord({.name = name,
                             .format = format,
                             .manufacturer = manufacturer,
                             .originalPath = sys(folder + name + u'.' + PluginFormats::fileExtensions(format).first()),
                             .isEnabled = enabled,
                             .version = version,
                             .lastUsed = enabled ? std::optional(clock->now().addDays(-3)) : std::nullopt});
    }

    /// A catalogue with every kind of row: enabled and disabled, several formats of one
    /// name, Waves and a WaveShell, no maker, no version, more than a page.
    QList<AudioPlugin> catalogue()
    {
        QList<AudioPlugin> plugins{
            plugin(QStringLiteral("Alpha Comp"), PluginFormat::vst3, true, QStringLiteral("FabFilter")),
            plugin(QStringLiteral("Alpha Comp"), PluginFormat::au, false, QStringLiteral("FabFilter")),
            plugin(QStringLiteral("Bravo EQ"), PluginFormat::vst3, false, QString(), QString()),
            plugin(QStringLiteral("C1 Compressor"), PluginFormat::wavesBundle, true, QStringLiteral("Waves"),
                   QStringLiteral("V14")),
            plugin(QStringLiteral("WaveShell1-VST3 14.12"), PluginFormat::vst3, true, QStringLiteral("Waves")),
        };
        // Generated rows with zero-padded names ("Plugin 007"): a CLAP row when i is divisible by
        // 3, else VST3; disabled when i is divisible by 4; makers cycle through seven names. With
        // the five fixed rows the catalogue holds 115.
        for (int i = 0; i < 110; ++i)
            plugins.append(plugin(QStringLiteral("Plugin %1").arg(i, 3, 10, QLatin1Char('0')),
                                  i % 3 ? PluginFormat::vst3 : PluginFormat::clap, i % 4 != 0,
                                  QStringLiteral("Maker %1").arg(i % 7)));
        return plugins;
    }

    // A real wait lets timers and animations run, then pending events such as repaints are
    // processed before anything is read.
    void settle(int ms = 120)
    {
        QTest::qWait(ms);
        QApplication::processEvents();
    }

    /// Every text of `window` at 4.5:1 or more; the picture is kept when asked for.
    void expectLegible(QWidget* window, const QString& name)
    {
        // Prefixes the appearance, e.g. "breeze-dark-window-search", so traces and kept pictures
        // from the four runs do not collide.
        const QString surface = QString::fromLatin1(nameOf(GetParam())) + u'-' + name;
        SCOPED_TRACE(surface.toStdString());
        const QList<TextContrast::Reading> readings = TextContrast::read(window);
        // With RACKHAND_CONTRAST_ALL set, every reading is logged, not only those that fail.
        if (qEnvironmentVariableIsSet("RACKHAND_CONTRAST_ALL")) {
            for (const auto& r : readings)
                qDebug().noquote() << TextContrast::describe(r);
        }
        TextContrast::keepPicture(window, readings, surface, kTextMinimum);
        // An empty reading list fails too, so a surface that drew no text cannot pass by default.
        EXPECT_FALSE(readings.isEmpty()) << "no text read";
        const QStringList faint = TextContrast::below(readings, kTextMinimum);
        EXPECT_TRUE(faint.isEmpty()) << faint.size() << " texts below " << kTextMinimum << ":1\n"
                                     << faint.join(u'\n').toStdString();
        // Icons that carry meaning on their own: 3:1 against their ground.
        const QStringList faintIcons = TextContrast::below(TextContrast::readIcons(window), kIconMinimum);
        EXPECT_TRUE(faintIcons.isEmpty()) << faintIcons.size() << " icons below " << kIconMinimum << ":1\n"
                                          << faintIcons.join(u'\n').toStdString();
    }

    QPalette m_palette;

    // Expands the four folding sections so their contents are on screen and get measured.
    void openEverySidebarSection()
    {
        SidebarView* bar = sidebar();
        for (FoldingSection* section :
             std::initializer_list<FoldingSection*>{bar->profilesSection(), bar->formatsSection(),
                                                    bar->manufacturersSection(), bar->recentActivitySection()})
            section->setExpanded(true);
    }
};

// Walks the main window through its placeholder, full list, search, selection, row menu and
// profile preview states, measuring the whole window after each change.
TEST_P(SurfaceContrastTest, MainWindowInEveryState)
{
    ASSERT_TRUE(showAndWaitForStartup());
    view().resize(1400, 900);
    seed(catalogue());
    PluginManagerViewModel& vm = view().pluginManager();
    view().profileManager().saveProfile(QStringLiteral("Mixing"), vm.plugins().mid(0, 40));
    view().profileManager().saveProfile(QStringLiteral("Tracking"), vm.plugins().mid(20, 40));
    // Three log entries give the Recent Activity section rows to show; each log call is expected
    // to return an empty string.
    EXPECT_EQ(
        activityLog().log(QStringLiteral("Alpha Comp"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
        QString());
    EXPECT_EQ(activityLog().log(QStringLiteral("Bravo EQ"), QStringLiteral("VST3"), ActivityLogEntry::Action::disabled),
              QString());
    EXPECT_EQ(activityLog().log(QStringLiteral("Old Reverb"), QStringLiteral("AU"), ActivityLogEntry::Action::deleted),
              QString());
    // The start-up's own update check must have answered, or its answer would hide the banner.
    RACKHAND_ASSERT_EVENTUALLY(checker.runningChecks() == 0, 10000);
    // Feeds the checker an available update so the update banner appears and its text is measured.
    checker.apply({QStringLiteral("2.5.0"), QStringLiteral("https://downloads.rackhand.app/R.dmg"),
                   QStringLiteral("Faster scans and a new export."), true});
    // Offering the first four rows raises the new plug-ins banner alongside the update banner.
    view().newPlugins().offer(vm.plugins().mid(0, 4));
    openEverySidebarSection();
    settle(400);
    // The banners must be visible, or their text would be missing from the readings without any
    // failure.
    ASSERT_TRUE(view().updateBanner()->isVisible());
    ASSERT_TRUE(view().newPluginsBanner()->isVisible());
    expectLegible(&view(), QStringLiteral("window-placeholder"));

    // Showing all plug-ins replaces the placeholder with the table, which is what the next picture
    // measures.
    vm.setShowAllPlugins(true);
    settle();
    sidebar()->expandActions();
    settle(200);
    expectLegible(&view(), QStringLiteral("window-all-plugins"));
    // A search: the field's text and its Clear button.
    vm.setSearchText(QStringLiteral("Plugin 01"));
    settle(200);
    expectLegible(&view(), QStringLiteral("window-search"));
    vm.setSearchText(QString());
    settle(200);

    // A selection: the table's selected rows, the bulk panel with its chips, notices and badges.
    QSet<QUuid> picked;
    // Selects every row except Plugin 005 to Plugin 099: the five fixed rows, Plugin 000 to 004
    // (which sort below "Plugin 005") and Plugin 100 to 109, i.e. 20 of the 115 rows.
    for (const AudioPlugin& p : vm.plugins()) {
        if (!p.name.startsWith(QLatin1String("Plugin 0")) || p.name < QLatin1String("Plugin 005"))
            picked.insert(p.id);
    }
    vm.setSelectedPlugins(picked);
    // Reports the same set as newly added and nothing as removed, so the bulk panel takes the rows
    // in as new ones.
    vm.syncSelectionDelta(picked, {});
    settle(1500); // past the new rows' flash
    BulkActionsView* bulk = main()->bulkActionsView();
    ASSERT_TRUE(bulk->isVisible());
    // Marks the Alpha Comp entry and switches off the first variant of the first entry, so the
    // panel shows a marked row and a switched-off badge.
    bulk->listModel()->toggleMarked(QStringLiteral("Alpha Comp"));
    const ConsolidatedPlugin* first = bulk->listModel()->entry(0);
    ASSERT_NE(first, nullptr);
    vm.toggleBulkVariant(first->variants.first().id);
    settle(500); // the list's scroll to its newest entry is over
    expectLegible(&view(), QStringLiteral("window-selection"));
    // Its top too: the marked row and the switched-off badge.
    bulk->list()->scrollToTop();
    settle();
    expectLegible(&view(), QStringLiteral("window-selection-top"));

    // The row menu.
    PluginListView* list = main()->listView();
    // A context menu for the first row's name cell, parented to the view; it is deleted by hand
    // once closed.
    QMenu* menu = list->createContextMenu(list->model()->index(0, PluginTableModel::nameColumn), &view());
    menu->popup(view().mapToGlobal(QPoint(600, 300)));
    // The menu is a separate window, so it must be exposed and painted before its text can be
    // read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    expectLegible(menu, QStringLiteral("window-row-menu"));
    menu->close();
    delete menu;

    vm.clearSelection();
    // Previewing the first saved profile gives its sidebar row the previewed band and buttons.
    PluginProfile profile = view().profileManager().profiles().first();
    vm.setActiveProfile(profile);
    // The previewed profile's row, its band and buttons, in view.
    settle();
    ASSERT_FALSE(sidebar()->profilesSection()->rows().isEmpty());
    // Scrolls the sidebar so the previewed row is inside the measured area.
    sidebar()->scrollArea()->ensureWidgetVisible(sidebar()->profilesSection()->rows().first());
    // Each filter value changes the preview's listing; the loop ends on "all".
    for (const char* filter : {"changes", "enabled", "disabled", "all"}) {
        vm.setProfileViewFilter(QString::fromLatin1(filter));
        settle();
        expectLegible(&view(), QStringLiteral("window-preview-") + QString::fromLatin1(filter));
    }
    // The pointer over a button of the previewed row: its white circle still stands out.
    ProfileRow* previewed = sidebar()->profilesSection()->rows().first();
    ASSERT_TRUE(previewed->isPreviewed());
    for (QToolButton* button : {previewed->applyButton(), previewed->deleteButton()}) {
        // WA_UnderMouse fakes a hover without moving the real pointer; it is cleared afterwards so
        // the next button is measured on its own.
        button->setAttribute(Qt::WA_UnderMouse, true);
        button->update();
        settle(50);
        expectLegible(&view(), QStringLiteral("window-preview-hover-") + button->accessibleName());
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

// Opens each sheet in turn over the seeded window and measures the sheet widget alone, closing it
// before the next one opens.
TEST_P(SurfaceContrastTest, EverySheet)
{
    ASSERT_TRUE(showAndWaitForStartup());
    seed(catalogue());
    PluginManagerViewModel& vm = view().pluginManager();
    view().profileManager().saveProfile(QStringLiteral("Mixing"), vm.plugins().mid(0, 40));
    view().profileManager().saveProfile(QStringLiteral("Tracking"), vm.plugins().mid(20, 40));

    // The new plug-ins sheet with a format switched off and a plug-in unticked.
    QList<AudioPlugin> arrived = vm.plugins().mid(0, 6);
    view().newPlugins().offer(arrived);
    view().newPlugins().openSheet();
    settle();
    ASSERT_NE(view().newPluginsSheet(), nullptr);
    // Switching off the CLAP format and unticking the first plug-in gives the sheet its off and
    // unticked states to measure.
    view().newPlugins().toggleFormat(PluginFormat::clap);
    view().newPlugins().togglePlugin(arrived.first().id);
    settle();
    expectLegible(view().newPluginsSheet(), QStringLiteral("sheet-new-plugins"));
    // Skipping closes the new plug-ins sheet before the export sheet opens.
    view().newPlugins().skip();
    settle();

    main()->openExportSheet();
    settle();
    ASSERT_NE(main()->exportSheet(), nullptr);
    expectLegible(main()->exportSheet(), QStringLiteral("sheet-export"));
    main()->exportSheet()->reject();
    settle();

    // The clean-up sheet on each of its pages.
    QList<UADPluginAuth> demos;
    // Four entries covering the demo, expired and not-started statuses; LA-2A is already disabled
    // and so left unselected, the other three start selected.
    for (const auto& [name, status, disabled] : {std::tuple{"Pultec EQ", UADAuthStatus::demo(12), false},
                                                 std::tuple{"1176 Classic", UADAuthStatus::expired(), false},
                                                 std::tuple{"Neve 1073", UADAuthStatus::demoNotStarted(), false},
                                                 std::tuple{"LA-2A", UADAuthStatus::expired(), true}}) {
        UADPluginAuth entry;
        entry.id = QUuid::createUuid();
        entry.name = QString::fromLatin1(name);
        entry.status = status;
        entry.isAlreadyDisabled = disabled;
        entry.isSelected = !disabled;
        demos.append(entry);
    }
    struct Page {
        const char* name;
        bool loading;
        bool complete;
        std::optional<QString> message;
        QList<UADPluginAuth> demos;
    };
    // One entry per sheet page: loading, a filled list, an error message, an empty result and the
    // completed page.
    const QList<Page> pages{
        {"loading", true, false, std::nullopt, {}},
        {"list", false, false, std::nullopt, demos},
        {"error", false, false, QStringLiteral("UAD Meter & Control Panel is not installed."), {}},
        {"empty", false, false, std::nullopt, {}},
        {"complete", false, true, std::nullopt, {}},
    };
    uad().setShowCleanupSheet(true);
    settle();
    ASSERT_NE(view().uadCleanupSheet(), nullptr);
    for (const Page& page : pages) {
        // The test-access helper sets the manager's state directly, so one open sheet is redrawn
        // on each page without running a real clean-up.
        UADCleanupManagerTestAccess::set(uad(), page.loading, page.complete, page.message, page.demos);
        settle();
        expectLegible(view().uadCleanupSheet(), QStringLiteral("sheet-uad-") + QString::fromLatin1(page.name));
    }
    uad().setShowCleanupSheet(false);
    settle();
}

// Measures each onboarding page at three moments of its animation, once without and once with disk
// access granted, since access changes what the pages show.
TEST_P(SurfaceContrastTest, EveryOnboardingPage)
{
    for (const bool access : {false, true}) {
        m_doubles.diskAccess->setGranted(access);
        // The stepped scheduler moves the pages' pictures only when the test advances it, so each
        // moment is reproducible.
        auto scheduler = std::make_shared<SteppedScheduler>();
        OnboardingView sheet(services(), nullptr, 0, OnboardingView::kPageCount, scheduler);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        for (int page = 0; page < OnboardingView::kPageCount; ++page) {
            if (page > 0) {
                // The cross-fade between pages runs on real time, unlike the stepped pictures, so
                // the test polls for it to end.
                sheet.goForward();
                // Past the cross-fade, however long a loaded machine makes it take.
                const auto fading = [&sheet] {
                    // Only animations parented directly to the sheet are checked.
                    const QList<QVariantAnimation*> animations =
                        sheet.findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly);
                    return std::any_of(animations.begin(), animations.end(), [](const QVariantAnimation* a) {
                        return a->state() == QAbstractAnimation::Running;
                    });
                };
                RACKHAND_ASSERT_EVENTUALLY(!fading(), 5000);
                settle(50);
            }
            // Through each page's picture: its animation at several moments.
            for (const int at : {0, 1500, 3000}) {
                // Steps of 0, 1500 and 1500 bring the picture to 0, 1500 and 3000 ms, the moments
                // named in the picture.
                scheduler->advance(at == 0 ? 0 : 1500);
                settle(50);
                expectLegible(&sheet, QStringLiteral("onboarding-%1-%2-%3")
                                          .arg(page)
                                          .arg(access ? QStringLiteral("access") : QStringLiteral("no-access"))
                                          .arg(at));
            }
        }
        // Closes this sheet before the next pass builds a new one with the other disk-access
        // answer.
        sheet.done(QDialog::Accepted);
    }
}

// Runs every test under all four appearances.
INSTANTIATE_TEST_SUITE_P(EveryAppearance, SurfaceContrastTest,
                         testing::Values(Appearance::light, Appearance::dark, Appearance::breezeLight,
                                         Appearance::breezeDark),
                         [](const testing::TestParamInfo<Appearance>& info) {
                             QString name = QString::fromLatin1(nameOf(info.param));
                             // Test names may hold only letters, digits and underscores, so
                             // "breeze-dark" becomes "breezedark" and then "Breezedark".
                             name.remove(u'-');
                             name[0] = name[0].toUpper();
                             return name.toStdString();
                         });
