/*
 * Drives the full shell window through the keyboard and the accessibility interfaces, on top of
 * the ShellTest fixture. The helpers put VST3 bundles on disk, show the window, and select a row
 * so that the bulk panel appears. The tests then check several things. The Tab order runs through
 * the content area and then the sidebar. A view whose columns are built over several event-loop
 * turns ends with the same focus chain as one built at once. Late controls join the chain where
 * they show. The window, its sheets and the new-plug-ins banner have no nameless controls in any
 * state.
 */
#include "Support/Eventually.h"
#include "pluginlist/BulkActionsView.h"
#include "pluginlist/ExportSheet.h"
#include "pluginlist/MainContentView.h"
#include "pluginlist/PluginListView.h"
#include "pluginlist/SearchBar.h"
#include "shell/AccessibleWalk.h"
#include "shell/NewPluginsBanner.h"
#include "shell/NewPluginsSheet.h"
#include "shell/ShellFixture.h"
#include "sidebar/ActivityLogRow.h"
#include "sidebar/ActivityLogView.h"
#include "sidebar/RecentActivitySection.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarView.h"
#include "widgets/FoldingSection.h"
#include "widgets/SectionHeaderButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

/// The real window (sidebar and main content area), driven by keys and read through the
/// accessibility interfaces.
class WindowAccessibilityTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Each test starts from the default seams, set after the base fixture's own set-up.
        seams = ContentViewSeams::defaults();
    }

    // For example, "Alpha" gives sys("/Library/Audio/Plug-Ins/VST3/") + "Alpha.vst3".
    QString vst3(const QString& name) const { return sys("/Library/Audio/Plug-Ins/VST3/") + name + ".vst3"; }
    /// A VST3 bundle on disk and its record.
    AudioPlugin bundle(const QString& name, const QString& manufacturer = QStringLiteral("Acme"))
    {
        // The bundle goes on disk first, and the record's originalPath points at that same path.
        makeBundle(vst3(name));
        return pluginRecord({.name = name, .manufacturer = manufacturer, .originalPath = vst3(name)});
    }
    /// The window over a few plug-ins, shown, with its start-up over and the table listed.
    void showWithPlugins()
    {
        // Each maker is named from the first letter of the plug-in, giving "Maker A", "Maker B"
        // and "Maker G".
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            bundle(QString::fromLatin1(name), QStringLiteral("Maker ") + QLatin1Char(name[0]));
        ASSERT_TRUE(showAndWaitForStartup());
        view().activateWindow();
        // Showing all plug-ins lets the table list all three, whatever the default filter would
        // hide.
        view().pluginManager().setShowAllPlugins(true);
        // This lets queued events run so the table and view model settle before the test reads
        // them.
        QTest::qWait(50);
    }
    MainContentView* main() { return qobject_cast<MainContentView*>(view().mainContent()); }
    SidebarView* sidebar() { return qobject_cast<SidebarView*>(view().sidebar()); }
    void collectFirstRow()
    {
        // This needs at least one displayed plug-in, because first() on an empty list is not
        // allowed.
        const QUuid id = view().pluginManager().displayedPlugins().first().id;
        view().pluginManager().setSelectedPlugins({id});
        // The selection is set and then synced as a delta (this id added, none removed); the tests
        // that follow expect the bulk panel to be visible after this.
        view().pluginManager().syncSelectionDelta({id}, {});
        QTest::qWait(50);
    }
    // A null widget counts as outside. isAncestorOf also counts root itself, and it stops at a
    // window boundary, so a separate dialog is never inside.
    static bool inside(const QWidget* widget, const QWidget* root) { return widget && root->isAncestorOf(widget); }
};

// Forward Tab: search, the header's buttons, the table (once), the bulk panel, then the sidebar.
TEST_F(WindowAccessibilityTest, ForwardTabLeavesTheTableForTheBulkPanelAndThenTheSidebar)
{
    showWithPlugins();
    collectFirstRow();
    ASSERT_NE(main(), nullptr);
    QLineEdit* search = main()->searchBar()->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    search->setFocus(Qt::TabFocusReason);
    // The walk starts at the search field, so position(search) is 0.
    QList<QWidget*> order{QApplication::focusWidget()};
    // Up to 60 Tabs are pressed, stopping at the first stop inside the sidebar. A chain that never
    // gets there ends, and the assertion below reports it.
    for (int i = 0; i < 60 && !inside(QApplication::focusWidget(), sidebar()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    // This gives the index of the first time the widget had focus, or -1 if it never did.
    const auto position = [&order](const QWidget* widget) { return int(order.indexOf(const_cast<QWidget*>(widget))); };
    const auto firstInside = [&order](const QWidget* root) {
        for (int i = 0; i < order.size(); ++i) {
            if (inside(order.at(i), root))
                return i;
        }
        return -1;
    };
    QTableView* table = main()->listView()->table();
    ASSERT_TRUE(inside(order.last(), sidebar())) << "Tab never reached the sidebar";
    // The table must be a single Tab stop, not one stop per cell or row.
    EXPECT_EQ(order.count(table), 1);
    const int bulk = firstInside(main()->bulkActionsView());
    ASSERT_GE(bulk, 0) << "Tab never reached the bulk panel";
    // The expected positions must rise strictly. A -1 for any widget after the search field breaks
    // the order and fails. The last entry is the sidebar stop where the walk stopped.
    const QList<int> expected{position(search),
                              position(main()->resetButton()),
                              position(main()->scanButton()),
                              position(main()->exportButton()),
                              position(table),
                              bulk,
                              int(order.size()) - 1};
    for (int i = 1; i < expected.size(); ++i)
        EXPECT_LT(expected.at(i - 1), expected.at(i)) << "step " << i;
}

// The start builds the columns over several event-loop turns: the Tab chain and its names come
// out as in a view whose parts were asked for, and so built, at once.
TEST_F(WindowAccessibilityTest, ColumnsBuiltTurnByTurnKeepTheTabChainOfAViewBuiltAtOnce)
{
    // This lists the Tab-focusable descendants of root in focus-chain order, as
    // class/objectName/accessibleName, so two views can be compared by value.
    const auto chain = [](QWidget* root) {
        QStringList stops;
        for (QWidget* w = root->nextInFocusChain(); w != root; w = w->nextInFocusChain()) {
            if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0)
                stops.append(QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName() + u'/' +
                             w->accessibleName());
        }
        return stops;
    };
    ASSERT_NE(view().sidebar(), nullptr);
    ASSERT_TRUE(view().isBuilt());
    // The fixture's first view is already built (checked just above), and it gives the reference
    // chain.
    const QStringList atOnce = chain(&view());
    ASSERT_GT(atOnce.size(), 10);
    closeView();

    // After closeView, view() gives a new view that is not yet built and finishes over later
    // event-loop turns.
    ContentView& turnByTurn = view();
    EXPECT_FALSE(turnByTurn.isBuilt());
    QSignalSpy built(&turnByTurn, &ContentView::built);
    // This waits up to 10 seconds for the built signal.
    ASSERT_TRUE(built.wait(10000));
    EXPECT_TRUE(turnByTurn.isBuilt());
    EXPECT_EQ(chain(&turnByTurn), atOnce);
    // As the columns stand: the sidebar's stops, then the content area's.
    bool inContent = false;
    for (QWidget* w = turnByTurn.nextInFocusChain(); w != &turnByTurn; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        // Once a stop inside the content area is seen, every later stop must stay outside the
        // sidebar.
        inContent = inContent || inside(w, turnByTurn.mainContent());
        EXPECT_FALSE(inContent && inside(w, turnByTurn.sidebar())) << qPrintable(w->accessibleName());
    }
    EXPECT_TRUE(inContent);
    // After a short wait the built signal must still have fired only once.
    QTest::qWait(20);
    EXPECT_EQ(built.count(), 1);
}

// Controls made after the rest of the window (the bulk panel's format chips, the activity
// log's, made when its section opens) take their place in the Tab chain where they show.
TEST_F(WindowAccessibilityTest, LateControlsTakeTheirPlaceInTheTabChain)
{
    // An empty string back from log is the success these tests expect.
    EXPECT_EQ(activityLog().log(QStringLiteral("Alpha"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
              QString());
    EXPECT_EQ(activityLog().log(QStringLiteral("Beta"), QStringLiteral("VST3"), ActivityLogEntry::Action::disabled),
              QString());
    // An Audio Units bundle for Alpha gives it two records, one per format, which is why two ids
    // are expected below.
    makeBundle(sys("/Library/Audio/Plug-Ins/Components/Alpha.component"));
    showWithPlugins();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    PluginManagerViewModel& vm = view().pluginManager();
    QSet<QUuid> alpha;
    for (const AudioPlugin& plugin : vm.plugins()) {
        if (plugin.name == QLatin1String("Alpha"))
            alpha.insert(plugin.id);
    }
    ASSERT_EQ(alpha.size(), 2);
    vm.setSelectedPlugins(alpha);
    vm.syncSelectionDelta(alpha, {});
    QTest::qWait(50);
    BulkActionsView* bulk = main()->bulkActionsView();
    QAbstractButton* audioUnits = bulk->formatChip(PluginFormat::au);
    QAbstractButton* vst3 = bulk->formatChip(PluginFormat::vst3);
    ASSERT_NE(audioUnits, nullptr);
    ASSERT_NE(vst3, nullptr);
    // Starting from the delete button, Tab must reach the AU chip and then the VST3 chip, both
    // made only once these two formats are selected.
    bulk->deleteButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bulk->deleteButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), audioUnits);
    QTest::keyClick(audioUnits, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), vst3);

    RecentActivitySection* recent = sidebar()->recentActivitySection();
    // Expanding the section is what makes the log view, so it exists only after this.
    recent->setExpanded(true);
    QTest::qWait(20);
    ASSERT_NE(recent->logView(), nullptr);
    recent->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(recent->header(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(recent->logView()->clearButton()));
    // From the clear button, Tab must land on the first of the two logged rows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QList<ActivityLogRow*> rows = recent->logView()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), rows.first()) << "the entries, not an empty area around them";
}

TEST_F(WindowAccessibilityTest, NoFocusableOrActionableObjectIsNamelessInAnyMainState)
{
    showWithPlugins();
    EXPECT_EQ(namelessControls(&view()), QStringList()) << "at start";

    collectFirstRow();
    ASSERT_TRUE(main()->bulkActionsView()->isVisible());
    EXPECT_EQ(namelessControls(&view()), QStringList()) << "with a selection in the bulk panel";

    // Each visible section is opened in turn, and the whole window is checked after each one. The
    // title is read first so a failure names the section.
    for (FoldingSection* section : sidebar()->findChildren<FoldingSection*>()) {
        const QString title = section->header()->accessibleName();
        if (!section->isVisible())
            continue;
        if (!section->isExpanded())
            section->header()->click();
        QTest::qWait(20);
        EXPECT_EQ(namelessControls(&view()), QStringList()) << "with " << title.toStdString() << " open";
    }

    QTest::mouseClick(main()->exportButton(), Qt::LeftButton);
    ASSERT_NE(main()->exportSheet(), nullptr);
    EXPECT_EQ(namelessControls(main()->exportSheet()), QStringList()) << "export sheet";
    main()->exportSheet()->reject();

    view().uadCleanup().startCleanup();
    QTest::qWait(20);
    // The clean-up sheet is checked only if starting the clean-up opened one.
    if (view().uadCleanupSheet()) {
        EXPECT_EQ(namelessControls(view().uadCleanupSheet()), QStringList()) << "clean-up sheet";
        view().uadCleanupSheet()->reject();
    }
}

TEST_F(WindowAccessibilityTest, TheNewPluginsSheetHasNoNamelessControls)
{
    // With a saved profile and a new bundle on disk, the start-up shows the new-plug-ins banner.
    view().profileManager().saveProfile(QStringLiteral("Live"), {});
    bundle(QStringLiteral("Alpha"));
    ASSERT_TRUE(showAndWaitForStartup());
    // This waits up to 2000 ms until the banner's maximum height is no longer capped, before its
    // controls are checked.
    RACKHAND_ASSERT_EVENTUALLY_EQ(view().newPluginsBanner()->maximumHeight(), QWIDGETSIZE_MAX, 2000);
    EXPECT_EQ(namelessControls(view().newPluginsBanner()), QStringList()) << "banner";
    QTest::mouseClick(view().newPluginsBanner()->addButton(), Qt::LeftButton);
    ASSERT_NE(view().newPluginsSheet(), nullptr);
    EXPECT_EQ(namelessControls(view().newPluginsSheet()), QStringList()) << "sheet";
    view().newPluginsSheet()->reject();
}
