/*
 * Exercises the plugin list widget, its table model, cell delegate and row context menu through
 * GoogleTest cases built on the shared plugin-list fixture. Each test seeds plugins, lazily builds
 * the view over the fixture's view model, then acts through the view model, simulated mouse and
 * key input, or directly emitted header signals. It reads results back from the model, the view's
 * widgets, the command runner's recorded commands and the workspace's list of opened URLs.
 * Toggles, searches and paging land only after queued work runs, so most checks follow settle(),
 * with a longer settle(80) after search and filter changes.
 */
#include "pluginlist/PluginListView.h"

#include "pluginlist/PluginCellDelegate.h"
#include "pluginlist/PluginListFixture.h"
#include "pluginlist/PluginTableModel.h"
#include "pluginlist/RowContextMenu.h"
#include "widgets/BusySpinner.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QUrlQuery>

#include <functional>

namespace {

// Separators become "---" so a test can assert the whole menu layout, section breaks included,
// with one list comparison.
QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Matches the exact display text and returns the first hit, or nullptr when no action carries that
// text.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Adds a lazily built list view on top of PluginListTest, which supplies vm(), seed(), settle(),
// the command runner, the workspace and the clock.
class PluginListViewTest : public PluginListTest {
protected:
    PluginListView& view()
    {
        // The view is built on first use, so a test can seed data before the view reads the model.
        // Resetting m_view forces a fresh view over the next seed, as the footer cases do. A
        // 1000x600 size gives every test the same starting geometry unless it resizes.
        if (!m_view) {
            m_view = std::make_unique<PluginListView>(vm());
            m_view->resize(1000, 600);
        }
        return *m_view;
    }
    void TearDown() override
    {
        // The view was built over vm(), so it is destroyed before the base teardown takes the view
        // model down.
        m_view.reset();
        PluginListTest::TearDown();
    }
    // The rectangle is in viewport coordinates, which is what QTest mouse calls on the viewport
    // expect.
    QRect cell(int row, int column) { return view().table()->visualRect(view().model()->index(row, column)); }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Clicking the Name cell's centre keeps away from the status switch and the manufacturer
        // link, so the click only changes the selection. Passing Qt::ControlModifier adds the row
        // to the current selection instead of replacing it.
        QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, modifiers,
                          cell(row, PluginTableModel::nameColumn).center());
    }

    std::unique_ptr<PluginListView> m_view;
};

TEST_F(PluginListViewTest, ModelPassesTheModelTesterThroughReloadsPagingAndPreview)
{
    seed(numbered(250));
    PluginTableModel model(vm());
    // Fatal mode aborts on the first model-contract violation, so every row insertion, reset and
    // column change below is checked as it happens.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Pages hold 100 rows: with 250 seeded, the first page has 100, one more page makes 200, and
    // loading all pages makes 250.
    EXPECT_EQ(model.rowCount(), 100);
    vm().loadMoreIfNeeded();
    EXPECT_EQ(model.rowCount(), 200);
    vm().setSearchText(QStringLiteral("Plugin 01"));
    settle(80);
    EXPECT_EQ(model.rowCount(), 100);
    vm().setSearchText(QString());
    settle(80);
    vm().loadAllPages();
    EXPECT_EQ(model.rowCount(), 250);
    // A descending name sort puts "Plugin 0250" first, because the zero-padded names order the
    // same way as their numbers.
    vm().setSortOrder({PluginSortComparator{PluginSortKey::name, false}});
    EXPECT_EQ(model.pluginAt(0)->name, QStringLiteral("Plugin 0250"));
    PluginProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Mix");
    // An active profile switches the model to the four-column preview; clearing it with nullopt
    // brings back all six columns.
    vm().setActiveProfile(profile);
    EXPECT_EQ(model.columnCount(), 4);
    vm().setActiveProfile(std::nullopt);
    EXPECT_EQ(model.columnCount(), 6);
}

TEST_F(PluginListViewTest, ColumnsTextsAndSortKeys)
{
    // Alpha loses its manufacturer and version to exercise the "Unknown" fallbacks. Beta is a
    // disabled Audio Units plugin with a version and a last use three days before the fixture
    // clock's now.
    AudioPlugin noVendor = plugin(QStringLiteral("Alpha"));
    noVendor.manufacturer.clear();
    noVendor.version.reset();
    AudioPlugin emptyVersion = plugin(QStringLiteral("Beta"), PluginFormat::au, false);
    emptyVersion.version = QStringLiteral("2.5");
    emptyVersion.lastUsed = m_clock->now().addDays(-3);
    seed({noVendor, emptyVersion});

    PluginTableModel& model = *view().model();
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles.append(model.headerData(c, Qt::Horizontal).toString());
    // The titles must match exactly, including "Last Used(Est.)" written without a space.
    EXPECT_EQ(titles, (QStringList{"Status", "Name", "Manufacturer", "Format", "Version", "Last Used(Est.)"}));

    auto text = [&model](int row, int column) { return model.index(row, column).data().toString(); };
    // An empty manufacturer shows "Unknown" and gets no tooltip, while a named one gets a "Visit …
    // website" tooltip.
    EXPECT_EQ(text(0, PluginTableModel::manufacturerColumn), QStringLiteral("Unknown"));
    EXPECT_FALSE(model.index(0, PluginTableModel::manufacturerColumn).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(text(1, PluginTableModel::manufacturerColumn), QStringLiteral("Acme"));
    EXPECT_EQ(model.index(1, PluginTableModel::manufacturerColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Visit Acme website"));
    EXPECT_EQ(text(0, PluginTableModel::versionColumn), QStringLiteral("Unknown"));
    EXPECT_EQ(text(1, PluginTableModel::versionColumn), QStringLiteral("2.5"));
    EXPECT_EQ(text(0, PluginTableModel::lastUsedColumn), QStringLiteral("Unknown"));
    // Last-used text is computed against m_clock, so a date three days back always renders as "3
    // days ago".
    EXPECT_EQ(text(1, PluginTableModel::lastUsedColumn), QStringLiteral("3 days ago"));
    EXPECT_EQ(text(1, PluginTableModel::formatColumn), QStringLiteral("Audio Units"));
    EXPECT_EQ(text(1, PluginTableModel::statusColumn), QStringLiteral("Disabled"));

    // Header clicks map to the view model's sort: first ascending, again reverses.
    const PluginSortKey keys[] = {PluginSortKey::statusValue,  PluginSortKey::name,
                                  PluginSortKey::manufacturer, PluginSortKey::formatRawValue,
                                  PluginSortKey::versionValue, PluginSortKey::lastUsedValue};
    QHeaderView* header = view().table()->horizontalHeader();
    // A click on a column whose key is already the primary sort key flips its direction; a click
    // on any other column sorts ascending. The second click always reverses whatever the first one
    // set.
    for (int column = 0; column < 6; ++column) {
        SCOPED_TRACE(column);
        // value(0) yields a default comparator when the sort order is empty, so these reads work
        // before any sort is set.
        const bool alreadySorted = vm().sortOrder().value(0).key == keys[column];
        const bool wasForward = vm().sortOrder().value(0).forward;
        // Emitting sectionClicked directly tests the header-to-sort mapping without depending on
        // header geometry.
        Q_EMIT header->sectionClicked(column);
        // A header click replaces the whole sort order with a single comparator rather than adding
        // a secondary key.
        ASSERT_EQ(vm().sortOrder().size(), 1);
        EXPECT_EQ(vm().sortOrder().first().key, keys[column]);
        EXPECT_EQ(vm().sortOrder().first().forward, alreadySorted ? !wasForward : true);
        EXPECT_EQ(header->sortIndicatorSection(), column);
        Q_EMIT header->sectionClicked(column);
        EXPECT_EQ(vm().sortOrder().first().forward, alreadySorted ? wasForward : false);
        EXPECT_EQ(header->sortIndicatorOrder(),
                  vm().sortOrder().first().forward ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

TEST_F(PluginListViewTest, SwitchClickSelectsTheRowAndTogglesThePlugin)
{
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    // The spies separate an in-place row update (dataChanged) from a full reset, which would drop
    // the table selection.
    QSignalSpy rowChanges(view().model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view().model(), &QAbstractItemModel::modelReset);

    const QRect status = cell(1, PluginTableModel::statusColumn);
    // switchRect gives the switch's area inside the status cell. A click on its centre both
    // selects row 1 and asks for a toggle.
    QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, {}, PluginCellDelegate::switchRect(status).center());
    EXPECT_EQ(vm().selectedPlugins(), QSet<QUuid>{view().model()->pluginAt(1)->id});
    EXPECT_TRUE(m_runner->commands().isEmpty()); // the toggle runs after the click
    settle();
    ASSERT_EQ(m_runner->commands().size(), 1);
    // The recorded command names the plugin's bundle, here Beta with the default VST3 format.
    EXPECT_TRUE(m_runner->commands().first().contains(QStringLiteral("Beta.vst3")));
    EXPECT_FALSE(view().model()->pluginAt(1)->isEnabled);
    // One row changed in place: no reset, the selection stays.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(rowChanges.count(), 1);
    EXPECT_TRUE(view().table()->selectionModel()->isRowSelected(1, {}));

    // A click beside the switch only selects.
    QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, {}, status.topLeft() + QPoint(2, 2));
    // The point two pixels inside the cell's corner lies outside the switch, so the runner must
    // still hold only one command.
    settle();
    EXPECT_EQ(m_runner->commands().size(), 1);
}

TEST_F(PluginListViewTest, SwitchIgnoresClicksWhileAnOperationRuns)
{
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    bool interactiveDuringRun = true;
    // The hook runs while the first toggle's command executes. It records whether the delegate
    // accepts input and tries to toggle row 0, which must be ignored.
    m_runner->setOnRun([&](const QString&) {
        interactiveDuringRun = view().delegate()->isInteractive();
        QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, {},
                          PluginCellDelegate::switchRect(cell(0, PluginTableModel::statusColumn)).center());
        settle();
    });
    vm().togglePlugin(*view().model()->pluginAt(1));
    settle();
    EXPECT_FALSE(interactiveDuringRun);
    // A single recorded command shows the nested switch click was dropped; the next check shows
    // input is accepted again once the run ends.
    EXPECT_EQ(m_runner->commands().size(), 1);
    EXPECT_TRUE(view().delegate()->isInteractive());
}

TEST_F(PluginListViewTest, FooterTextsAt100And101Rows)
{
    // Each case gives the seeded row count, whether Load All is clicked, the expected count label,
    // whether more pages remain (Load All button and paging indicator), and whether the keyboard
    // hint shows.
    const struct {
        int rows;
        bool loadAll;
        QString count;
        bool more;
        bool hint;
    } cases[] = {
        {0, false, {}, false, false},
        {100, false, QStringLiteral("Showing 100 of 100 plugins"), false, false},
        {101, false, QStringLiteral("Showing 100 of 101 plugins"), true, false},
        {101, true, QStringLiteral("Showing 101 of 101 plugins"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Dropping the view makes each case build a fresh view over its own seed.
        m_view.reset();
        seed(numbered(c.rows));
        if (c.loadAll)
            QTest::mouseClick(view().loadAllButton(), Qt::LeftButton);
        // isVisibleTo(&view()) checks visibility relative to the view, so it works without showing
        // the window. An empty list hides the whole footer.
        EXPECT_EQ(view().footer()->isVisibleTo(&view()), c.rows > 0);
        if (c.rows == 0)
            continue;
        EXPECT_EQ(view().countLabel()->text(), c.count);
        EXPECT_EQ(view().loadAllButton()->isVisibleTo(&view()), c.more);
        EXPECT_EQ(view().pagingIndicator()->isVisibleTo(&view()), c.more);
        EXPECT_EQ(view().keyboardHint()->isVisibleTo(&view()), c.hint);
        EXPECT_EQ(view().keyboardHint()->text(), QStringLiteral("Ctrl+Home Top · Ctrl+End Bottom"));
    }
}

TEST_F(PluginListViewTest, ScrollingToTheLastRowLoadsTheNextPage)
{
    seed(numbered(250));
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    settle();
    EXPECT_EQ(view().model()->rowCount(), 100);
    // Reaching the last loaded row requests one more page, taking 100 rows to 200 of 250. That
    // page appears only after settle.
    view().table()->scrollToBottom();
    settle();
    EXPECT_EQ(view().model()->rowCount(), 200);
    EXPECT_EQ(view().countLabel()->text(), QStringLiteral("Showing 200 of 250 plugins"));
}

TEST_F(PluginListViewTest, SelectionIsCollectedAcrossPagesAndFiltersAndSurvivesResets)
{
    seed(numbered(150));
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    const QUuid first = view().model()->pluginAt(0)->id;
    const QUuid second = view().model()->pluginAt(1)->id;
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    // The collected ids resolve to two plugins for the bulk panel.
    EXPECT_EQ(vm().persistedSelections(), (QSet<QUuid>{first, second}));
    EXPECT_EQ(vm().consolidatedBulkPlugins().size(), 2);

    // A row of the next page joins the collection.
    vm().loadAllPages();
    const int lastRow = view().model()->rowCount() - 1;
    const QUuid last = view().model()->pluginAt(lastRow)->id;
    // This selects through the selection model with no click, so selection-model changes alone are
    // enough to add the id to the collection.
    view().table()->selectionModel()->select(view().model()->index(lastRow, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(vm().persistedSelections().size(), 3);

    // Another search: the rows leave the table but stay collected.
    vm().setSearchText(QStringLiteral("Plugin 0100"));
    settle(80);
    EXPECT_EQ(view().model()->rowCount(), 1);
    EXPECT_TRUE(view().table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(vm().persistedSelections(), (QSet<QUuid>{first, second, last}));

    // Clearing the search shows the first page again with its collected rows selected.
    vm().setSearchText(QString());
    settle(80);
    EXPECT_TRUE(view().table()->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(view().table()->selectionModel()->isRowSelected(1, {}));
    EXPECT_FALSE(view().table()->selectionModel()->isRowSelected(2, {}));

    // Deselecting in the table keeps the id collected.
    clickRow(2);
    EXPECT_TRUE(vm().persistedSelections().contains(first));
    EXPECT_EQ(vm().persistedSelections().size(), 4);
}

TEST_F(PluginListViewTest, ManufacturerLinkOpensTheWebSite)
{
    // One manufacturer is expected to resolve to its own site's host. The other must fall back to
    // a search URL whose q value is the name plus " audio plugin", with "&" decoded back intact.
    AudioPlugin known = plugin(QStringLiteral("Pro-Q"), PluginFormat::vst3, true, QStringLiteral("FabFilter"));
    AudioPlugin unknown = plugin(QStringLiteral("Thing"), PluginFormat::vst3, true, QStringLiteral("Tone & Tube"));
    seed({known, unknown});
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    for (int row = 0; row < 2; ++row) {
        const QRect c = cell(row, PluginTableModel::manufacturerColumn);
        // linkRect measures the link text from the cell rectangle, the displayed text and the font
        // role, so the click lands on the link. Column 2 is the Manufacturer column.
        const QRect link =
            PluginCellDelegate::linkRect(c, view().model()->index(row, 2).data().toString(),
                                         view().model()->index(row, 2).data(Qt::FontRole).value<QFont>());
        QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, {}, link.center());
    }
    ASSERT_EQ(m_workspace->opened().size(), 2);
    // A link opens the site and selects nothing: no row, nothing collected for the bulk panel.
    EXPECT_TRUE(vm().selectedPlugins().isEmpty());
    EXPECT_TRUE(vm().persistedSelections().isEmpty());
    EXPECT_TRUE(view().table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(m_workspace->opened().at(0).host(), QStringLiteral("www.fabfilter.com"));
    EXPECT_EQ(QUrlQuery(m_workspace->opened().at(1)).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QStringLiteral("Tone & Tube audio plugin"));
}

TEST_F(PluginListViewTest, ContextMenuForOneRow)
{
    AudioPlugin withVersion = plugin(QStringLiteral("Pro-Q 3"), PluginFormat::vst3, true, QStringLiteral("FabFilter"));
    withVersion.version = QStringLiteral("3.21");
    AudioPlugin bare = plugin(QStringLiteral("Zeta"), PluginFormat::au, false, QString());
    bare.version.reset();
    seed({withVersion, bare});

    // The caller owns the returned menu, so the unique_ptr frees it. This row has a manufacturer,
    // a version and is enabled, which gives site, update search, copy-version and disable entries
    // in three sections.
    std::unique_ptr<QMenu> menu(view().createContextMenu(view().model()->index(0, 1)));
    EXPECT_EQ(actionTexts(menu.get()), (QStringList{"Visit FabFilter Website", "Search for Updates", "---",
                                                    "Copy Version (3.21)", "---", "Disable Plugin"}));
    actionNamed(menu.get(), QStringLiteral("Copy Version (3.21)"))->trigger();
    // The clipboard receives the bare version, without the label's parentheses.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3.21"));
    actionNamed(menu.get(), QStringLiteral("Search for Updates"))->trigger();
    ASSERT_EQ(m_workspace->opened().size(), 1);
    // The update query is name, manufacturer and "update latest version". The encoded URL must use
    // %20 for spaces rather than "+".
    EXPECT_EQ(QUrlQuery(m_workspace->opened().first()).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QStringLiteral("Pro-Q 3 FabFilter update latest version"));
    EXPECT_TRUE(m_workspace->opened().first().toEncoded().contains("Pro-Q%203%20FabFilter%20update"));
    actionNamed(menu.get(), QStringLiteral("Visit FabFilter Website"))->trigger();
    EXPECT_EQ(m_workspace->opened().last().host(), QStringLiteral("www.fabfilter.com"));

    // With no manufacturer the site entry uses a generic label. With no version there is no copy
    // entry and no second separator. A disabled plugin offers Enable.
    std::unique_ptr<QMenu> bareMenu(view().createContextMenu(view().model()->index(1, 1)));
    EXPECT_EQ(actionTexts(bareMenu.get()),
              (QStringList{"Visit Manufacturer Website", "Search for Updates", "---", "Enable Plugin"}));
    actionNamed(bareMenu.get(), QStringLiteral("Enable Plugin"))->trigger();
    // Triggering the entry queues the toggle, so no command runs until settle.
    EXPECT_TRUE(m_runner->commands().isEmpty());
    settle();
    EXPECT_EQ(m_runner->commands().size(), 1);

    // An invalid index gives an empty menu rather than nullptr.
    std::unique_ptr<QMenu> outside(view().createContextMenu(QModelIndex()));
    EXPECT_TRUE(outside->isEmpty());
}

TEST_F(PluginListViewTest, ContextMenuForASelectionCountsWhatItToggles)
{
    seed(numbered(5));
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    clickRow(2, Qt::ControlModifier);

    // Inside the selection: one toggle for all three.
    std::unique_ptr<QMenu> menu(view().createContextMenu(view().model()->index(1, 1)));
    // A right-click inside the three-row selection offers one bulk toggle labelled with the
    // selected count.
    EXPECT_EQ(actionTexts(menu.get()), QStringList{QStringLiteral("Toggle 3 Plugins")});
    // Outside it: the clicked row alone.
    std::unique_ptr<QMenu> single(view().createContextMenu(view().model()->index(4, 1)));
    EXPECT_EQ(actionTexts(single.get()).first(), QStringLiteral("Visit Acme Website"));

    // A secondary click neither changes the selection nor collects the clicked row.
    const QSet<QUuid> selectedBefore = vm().selectedPlugins();
    const QSet<QUuid> collectedBefore = vm().persistedSelections();
    // Right press and release on the unselected row 4 and on the selected row 1 must leave both id
    // sets and the three selected rows unchanged.
    for (int row : {4, 1}) {
        SCOPED_TRACE(row);
        const QPoint at = cell(row, PluginTableModel::nameColumn).center();
        QTest::mousePress(view().table()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view().table()->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(vm().selectedPlugins(), selectedBefore);
        EXPECT_EQ(vm().persistedSelections(), collectedBefore);
        EXPECT_EQ(view().table()->selectionModel()->selectedRows().size(), 3);
    }
    // The menu itself comes with the context-menu event that follows the click.
    const QPoint at = cell(4, PluginTableModel::nameColumn).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, view().table()->viewport()->mapToGlobal(at));
    // The view shows the popup without blocking, so it can be read back as the active popup widget
    // right after sendEvent and then closed.
    QCoreApplication::sendEvent(view().table()->viewport(), &request);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(actionTexts(popup).first(), QStringLiteral("Visit Acme Website"));
    popup->close();
    settle();

    // Filter so only one selected row is shown: the label counts that one.
    const QString shown = view().model()->pluginAt(0)->name;
    // Searching for row 0's unique name leaves one of the three selected rows visible.
    vm().setSearchText(shown);
    settle(80);
    const QSet<QUuid> three = QSet<QUuid>(vm().persistedSelections());
    // RowContextMenu::build counts only the listed rows that are in the given id set, so three
    // collected ids with one visible row give "Toggle 1 Plugins".
    std::unique_ptr<QMenu> filtered(RowContextMenu::build(vm(), view().model()->rows(), three, nullptr));
    EXPECT_EQ(actionTexts(filtered.get()), QStringList{QStringLiteral("Toggle 1 Plugins")});
    filtered->actions().first()->trigger();
    settle();
    EXPECT_FALSE(m_runner->commands().isEmpty());
}

TEST_F(PluginListViewTest, ANewListStartsAtItsTopWithoutPagingIn)
{
    // Each change of what is listed shows the new first page from its top, and the old
    // scroll position loads no second page.
    const struct {
        const char* label;
        // std::function lets each case hold a different view-model call behind one signature.
        std::function<void(PluginManagerViewModel&)> change;
    } changes[] = {
        {"sort",
         [](PluginManagerViewModel& m) {
             m.setSortOrder({PluginSortComparator{PluginSortKey::name, false}});
         }},
        {"search", [](PluginManagerViewModel& m) { m.setSearchText(QStringLiteral("Plugin 0")); }},
        {"format filter", [](PluginManagerViewModel& m) { m.setSelectedFormats({PluginFormat::vst3}); }},
        {"manufacturer filter",
         [](PluginManagerViewModel& m) { m.setSelectedManufacturers({QStringLiteral("Acme")}); }},
    };
    seed(numbered(250));
    // The smaller window guarantees a vertical scroll range for the bottom-of-list checks.
    view().resize(900, 500);
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    QScrollBar* bar = view().table()->verticalScrollBar();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        // Every case starts from all 250 rows scrolled to the bottom, so a nonzero scroll value
        // exists before the change.
        vm().loadAllPages();
        settle();
        ASSERT_EQ(view().model()->rowCount(), 250);
        view().table()->scrollToBottom();
        settle();
        ASSERT_GT(bar->value(), 0);
        c.change(vm());
        settle(80);
        // The scroll value returns to 0, and only the first page of 100 is loaded, with more still
        // available; the old bottom position does not pull in a second page.
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(view().model()->rowCount(), 100);
        EXPECT_TRUE(vm().canLoadMore());
        EXPECT_EQ(view().table()->visualRect(view().model()->index(0, 1)).top(), 0);
    }

    // A toggle reloads the same list: the reader keeps the place.
    view().table()->scrollTo(view().model()->index(60, 1), QAbstractItemView::PositionAtTop);
    settle();
    const int place = bar->value();
    ASSERT_GT(place, 0);
    vm().togglePlugin(*view().model()->pluginAt(60));
    settle();
    EXPECT_FALSE(view().model()->pluginAt(60)->isEnabled);
    // A toggle reloads the same list in place, so the scroll value must match the recorded place
    // exactly.
    EXPECT_EQ(bar->value(), place);
}

TEST_F(PluginListViewTest, ColumnsShareANarrowWidthAndStayResizable)
{
    // 150 rows overflow the 500 px height, so the vertical scroll bar takes part of the 650 px
    // width.
    seed(numbered(150)); // enough rows for a vertical scroll bar
    view().resize(650, 500);
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    settle();
    QTableView* table = view().table();
    QHeaderView* header = table->horizontalHeader();

    // Checks that there is no horizontal scrolling, that every section lies inside the viewport,
    // that no section is narrower than its size hint or its title's width, and that the sizes add
    // up to exactly the viewport width.
    auto expectAllColumnsFit = [&] {
        const int width = table->viewport()->width();
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        int total = 0;
        for (int column = 0; column < view().model()->columnCount(); ++column) {
            SCOPED_TRACE(PluginTableModel::columnTitle(column).toStdString());
            const int left = header->sectionViewportPosition(column);
            const int size = header->sectionSize(column);
            EXPECT_GE(left, 0);
            EXPECT_LE(left + size, width);
            // The title with its sort arrow is never cut.
            EXPECT_GE(size, header->sectionSizeHint(column));
            EXPECT_GE(size, header->fontMetrics().horizontalAdvance(PluginTableModel::columnTitle(column)));
            total += size;
        }
        EXPECT_EQ(total, width);
    };
    {
        SCOPED_TRACE("650 px");
        EXPECT_LT(table->viewport()->width(), 650); // the vertical scroll bar takes its part
        expectAllColumnsFit();
    }
    // Manufacturer stretches to absorb spare width, while the other five columns stay
    // user-resizable.
    EXPECT_EQ(header->sectionResizeMode(PluginTableModel::manufacturerColumn), QHeaderView::Stretch);
    for (int column : {PluginTableModel::statusColumn, PluginTableModel::nameColumn, PluginTableModel::formatColumn,
                       PluginTableModel::versionColumn, PluginTableModel::lastUsedColumn})
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << column;

    // A wider window widens Name and Manufacturer only.
    const int format = header->sectionSize(PluginTableModel::formatColumn);
    const int name = header->sectionSize(PluginTableModel::nameColumn);
    view().resize(1200, 500);
    settle();
    {
        SCOPED_TRACE("1200 px");
        expectAllColumnsFit();
    }
    EXPECT_EQ(header->sectionSize(PluginTableModel::formatColumn), format);
    EXPECT_GT(header->sectionSize(PluginTableModel::nameColumn), name);

    // A hand-widened Name keeps its larger share when the window narrows again.
    const int before = header->sectionSize(PluginTableModel::nameColumn);
    // Name is widened by 100 px by hand. After narrowing to 800 px, Name's share of Name plus
    // Manufacturer must stay within 0.02 of its share before.
    header->resizeSection(PluginTableModel::nameColumn, before + 100);
    settle();
    EXPECT_EQ(header->sectionSize(PluginTableModel::nameColumn), before + 100);
    const double share =
        double(header->sectionSize(PluginTableModel::nameColumn)) /
        (header->sectionSize(PluginTableModel::nameColumn) + header->sectionSize(PluginTableModel::manufacturerColumn));
    view().resize(800, 500);
    settle();
    {
        SCOPED_TRACE("800 px after a hand resize");
        expectAllColumnsFit();
    }
    const double shareAfter =
        double(header->sectionSize(PluginTableModel::nameColumn)) /
        (header->sectionSize(PluginTableModel::nameColumn) + header->sectionSize(PluginTableModel::manufacturerColumn));
    EXPECT_NEAR(shareAfter, share, 0.02);

    // The preview's four columns fit the same way.
    PluginProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Mix");
    // The width goes back to 650 px before the profile switches, so the four preview columns are
    // checked at the narrow width.
    view().resize(650, 500);
    vm().setActiveProfile(profile);
    settle();
    ASSERT_EQ(view().model()->columnCount(), 4);
    {
        SCOPED_TRACE("preview");
        expectAllColumnsFit();
    }
}

TEST_F(PluginListViewTest, CtrlHomeAndCtrlEndReachTheFirstAndLastLoadedRow)
{
    seed(numbered(150));
    vm().loadAllPages();
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    settle();
    EXPECT_EQ(view().keyboardHint()->text(), QStringLiteral("Ctrl+Home Top · Ctrl+End Bottom"));
    // The hint shows here because all 150 rows, more than one page, are loaded.
    EXPECT_TRUE(view().keyboardHint()->isVisibleTo(&view())); // all 150 rows are loaded
    QTableView* table = view().table();
    table->setFocus();
    // The click gives the table a current index for the keys to move from.
    clickRow(3);

    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    settle();
    // Ctrl+End moves to row 149, the last loaded row, and scrolls it into view without changing
    // the row count.
    EXPECT_EQ(table->currentIndex().row(), 149);
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->currentIndex()).center()));
    EXPECT_EQ(view().model()->rowCount(), 150);

    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    settle();
    // Ctrl+Home moves back to row 0 with the scroll bar at its top.
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}
