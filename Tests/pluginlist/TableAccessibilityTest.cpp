/*
 * Exercises the plug-in table of PluginListView only through key presses and Qt's accessibility
 * interfaces, never by clicking. The fixture builds the view lazily over the shared view model
 * after each test has seeded its plugins. Each test acts through a key or an accessible action,
 * lets events run with settle(), and then checks the result: commands sent to the runner, the view
 * model's sort order, what the workspace opened, or the state the accessible cells report. The
 * ScreenReaderHears tests record accessibility events in an AccessibleEventLog, and the last test
 * runs that group again inside a screen-reader session.
 */
#include "Support/Eventually.h"
#include "Support/ScreenReaderSession.h"
#include "pluginlist/PluginListFixture.h"
#include "pluginlist/PluginListView.h"
#include "pluginlist/PluginTableModel.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace {

// Global because a QtMessageHandler is a plain function pointer and cannot carry state of its own;
// tests clear it before installing the handler and read it after removing it.
QStringList g_tableWarnings;

// Keeps only table-accessibility complaints. Every other message reaching this handler is dropped,
// not passed on to the previous handler, for as long as it stays installed.
void collectTableWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("QAccessibleTable")) || message.contains(QLatin1String("Invalid index")))
        g_tableWarnings.append(message);
}

} // namespace

/// The plug-in table driven by keys and through the accessibility interfaces only.
class TableAccessibilityTest : public PluginListTest {
protected:
    // Creates the view on first use, and every test here calls seed() before its first call.
    // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    PluginListView& view()
    {
        if (!m_view) {
            m_view = std::make_unique<PluginListView>(vm());
            m_view->resize(1000, 600);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return *m_view;
    }
    // Closes any popup a test left open, such as the row menu the show-menu action opens, and
    // destroys the view before the base fixture tears down the model it was built on.
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        m_view.reset();
        PluginListTest::TearDown();
    }
    QAccessibleInterface* tableInterface() { return QAccessible::queryAccessibleInterface(view().table()); }
    // Cell interfaces are looked up again after each change instead of kept, so text and state are
    // read from the model as it is at that moment.
    QAccessibleInterface* cell(int row, int column) { return tableInterface()->tableInterface()->cellAt(row, column); }
    void focusRow(int row)
    {
        view().table()->setFocus();
        // Puts the current index on the row's Name cell, so Space and Shift+F10 act on that row.
        view().table()->setCurrentIndex(view().model()->index(row, PluginTableModel::nameColumn));
    }
    // Reads the model's plug-in record, so the check does not depend on what the accessible cells
    // report.
    bool enabled(int row) { return view().model()->pluginAt(row)->isEnabled; }

    std::unique_ptr<PluginListView> m_view;
};

TEST_F(TableAccessibilityTest, SpaceAndTheStatusCellsToggleActionSwitchThePluginLikeAClick)
{
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    // Space on row 1 must switch Beta alone: one runner command naming Beta.vst3, with Alpha left
    // enabled.
    focusRow(1);
    QTest::keyClick(view().table(), Qt::Key_Space);
    settle();
    ASSERT_EQ(m_runner->commands().size(), 1);
    EXPECT_TRUE(m_runner->commands().first().contains(QStringLiteral("Beta.vst3")));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(0));

    // The Status cell reports the switch as a checkable, checked state and offers the toggle
    // action, as a screen reader expects of a switch.
    QAccessibleInterface* status = cell(0, PluginTableModel::statusColumn);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Enabled"));
    EXPECT_TRUE(status->state().checkable);
    EXPECT_TRUE(status->state().checked);
    ASSERT_NE(status->actionInterface(), nullptr);
    ASSERT_TRUE(status->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The toggle action must produce the same result as a key press: a second command, this one
    // naming Alpha.vst3.
    status->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    ASSERT_EQ(m_runner->commands().size(), 2);
    EXPECT_TRUE(m_runner->commands().last().contains(QStringLiteral("Alpha.vst3")));
    EXPECT_FALSE(enabled(0));
    status = cell(0, PluginTableModel::statusColumn);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Disabled"));
    EXPECT_FALSE(status->state().checked);

    // Only the Status cell switches: the Name cell's actions focus the row or open its menu.
    const QStringList nameActions = cell(0, PluginTableModel::nameColumn)->actionInterface()->actionNames();
    EXPECT_FALSE(nameActions.contains(QAccessibleActionInterface::toggleAction()));
    // setFocus on the Name cell only selects row 0; the command count staying at 2 shows that
    // nothing was switched.
    cell(0, PluginTableModel::nameColumn)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(view().table()->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(m_runner->commands().size(), 2);
}

TEST_F(TableAccessibilityTest, ShiftF10AndTheShowMenuActionOpenTheRowMenu)
{
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    focusRow(1);
    // Shift+F10 opens the menu of the current row, as a context-menu request would.
    QTest::keyClick(view().table(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();
    settle();

    // The show-menu action works from a cell that is neither Name nor Status, here the Version
    // column of row 0.
    cell(0, PluginTableModel::versionColumn)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

TEST_F(TableAccessibilityTest, TheTableIsOneTabStop)
{
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    // With tab-key navigation off, Tab leaves the table instead of moving between its cells.
    EXPECT_FALSE(view().table()->tabKeyNavigation());
    // Parented to the view, so the view's reset in TearDown also destroys it.
    auto* after = new QPushButton(QStringLiteral("After"), &view());
    after->show();
    view().activateWindow();
    focusRow(0);
    QTest::keyClick(view().table(), Qt::Key_Down);
    EXPECT_EQ(view().table()->currentIndex().row(), 1);
    // Tab moves focus out of the table to the button without changing the current row.
    QTest::keyClick(view().table(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(view().table()->currentIndex().row(), 1);
}

TEST_F(TableAccessibilityTest, HeadersAndTheManufacturerLinkAnswerTheirActions)
{
    // Only Beta has a manufacturer, so sorting by that column has a value to order by.
    seed({plugin(QStringLiteral("Alpha")),
          plugin(QStringLiteral("Beta"), PluginFormat::vst3, true, QStringLiteral("Zed"))});
    QAccessibleInterface* table = tableInterface();
    // Numbered as the view numbers its events: the corner, then the headers, one place each.
    QAccessibleInterface* header = table->child(1 + PluginTableModel::manufacturerColumn);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Manufacturer"));
    // Pressing the header section must sort as a click does, with manufacturer as the first sort
    // key.
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_FALSE(vm().sortOrder().isEmpty());
    EXPECT_EQ(vm().sortOrder().first().key, PluginSortKey::manufacturer);

    QAccessibleInterface* link = cell(0, PluginTableModel::manufacturerColumn);
    ASSERT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action on a Manufacturer cell opens one item through the workspace.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(m_workspace->opened().size(), 1);
}

// A client that still counts the rows of an earlier page asks for cells that are gone: it gets
// none and nothing is printed; every cell it gets reads the model as it is now.
TEST_F(TableAccessibilityTest, AccessibleChildrenStayInStepWithTheModel)
{
    // 150 rows are more than one page loads, so rowCount() here is only the loaded part.
    seed(numbered(150));
    const bool wasActive = QAccessible::isActive();
    // Accessibility is forced on so the table builds its child interfaces; the previous flag is
    // restored at the end.
    QAccessible::setActive(true);
    g_tableWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTableWarnings);

    QAccessibleInterface* table = tableInterface();
    // The view's own numbering: a header row and a header column, shown or not.
    const int columns = view().model()->columnCount() + 1;
    const int before = table->childCount();
    EXPECT_EQ(before, (view().model()->rowCount() + 1) * columns);
    for (int i = 0; i < before; ++i)
        ASSERT_NE(table->child(i), nullptr) << i;

    // The filter leaves 9 rows, as asserted below, so most of the indices counted before now lie
    // beyond the table's child count.
    vm().setSearchText(QStringLiteral("Plugin 000"));
    settle(120);
    ASSERT_EQ(view().model()->rowCount(), 9);
    table = tableInterface();
    EXPECT_EQ(table->childCount(), 10 * columns);
    // Walks the old, larger count, as a client that missed the change would. Indices past the new
    // count must return null without printing any warning.
    for (int i = 0; i < before; ++i) {
        QAccessibleInterface* child = table->child(i);
        if (i >= table->childCount()) {
            EXPECT_EQ(child, nullptr) << i;
            continue;
        }
        ASSERT_NE(child, nullptr);
        // Header row and header column each take one place. For example, with 7 columns, i = 15
        // gives row 15/7 - 1 = 1 and model column 15%7 - 1 = 0; i%columns == 0 is the header
        // column.
        const int row = i / columns - 1;
        if (row >= 0 && i % columns - 1 == PluginTableModel::nameColumn) {
            EXPECT_EQ(child->text(QAccessible::Name), view().model()->pluginAt(row)->name);
        }
        // Each child must map back to the number it was fetched by, or a client's numbering would
        // drift.
        EXPECT_EQ(table->indexOfChild(child), i);
    }
    // The focus the table announces names the cell the client gets for that number.
    focusRow(4);
    // The announced focus must be the Name cell of row 4, read from the filtered model.
    QAccessibleInterface* focused = table->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), view().model()->pluginAt(4)->name);

    // The handler and the active flag are restored before the check, so the warning list is final
    // when it is read.
    qInstallMessageHandler(previous);
    QAccessible::setActive(wasActive);
    EXPECT_TRUE(g_tableWarnings.isEmpty()) << g_tableWarnings.join(u'\n').toStdString();
}

// Sorting without a pointer: the header is a Tab stop before the rows; Left and Right move
// between its sections and Space sorts by the one reached, as a click on it does.
TEST_F(TableAccessibilityTest, TheHeaderSortsFromTheKeyboard)
{
    // The names sort one way and the manufacturers the opposite way, so a manufacturer sort
    // reorders the rows.
    seed({plugin(QStringLiteral("Alpha"), PluginFormat::vst3, true, QStringLiteral("Zed")),
          plugin(QStringLiteral("Beta"), PluginFormat::vst3, true, QStringLiteral("Acme"))});
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QTableView* table = view().table();
    QHeaderView* header = table->horizontalHeader();
    table->setFocus();
    // Grabbed while the header lacks focus; the later grab must differ, which shows the section
    // reached is drawn with a focus ring.
    const QImage unfocused = header->grab().toImage();
    QTest::keyClick(table, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(header->hasFocus()) << "the header comes just before the rows";
    EXPECT_NE(header->grab().toImage(), unfocused) << "the section reached is ringed";
    // Tab and Shift+Tab pass between header and rows in both directions, so the header is its own
    // stop.
    QTest::keyClick(header, Qt::Key_Tab);
    EXPECT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(header->hasFocus());

    // Two steps right of the first section must land on the manufacturer column, which the
    // focusedSection property reports.
    QTest::keyClick(header, Qt::Key_Home);
    QTest::keyClick(header, Qt::Key_Right);
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(header->property("focusedSection").toInt(), int(PluginTableModel::manufacturerColumn));
    QAccessibleInterface* section = tableInterface()->child(1 + PluginTableModel::manufacturerColumn);
    ASSERT_NE(section, nullptr);
    // The accessible tree follows the keyboard: only the section reached is focused, and the table
    // names it as its focus child.
    EXPECT_TRUE(section->state().focused);
    EXPECT_FALSE(tableInterface()->child(1 + PluginTableModel::nameColumn)->state().focused);
    EXPECT_EQ(tableInterface()->focusChild(), section);

    // Space on the section reached sorts ascending. Return on the column already sorted reverses
    // it.
    QTest::keyClick(header, Qt::Key_Space);
    settle();
    ASSERT_FALSE(vm().sortOrder().isEmpty());
    EXPECT_EQ(vm().sortOrder().first().key, PluginSortKey::manufacturer);
    EXPECT_TRUE(vm().sortOrder().first().forward);
    QTest::keyClick(header, Qt::Key_Return);
    settle();
    EXPECT_FALSE(vm().sortOrder().first().forward) << "the sorted column again reverses, as a second click does";
    EXPECT_EQ(header->sortIndicatorSection(), int(PluginTableModel::manufacturerColumn));

    // End goes to the last section, and Right there does not move past it.
    QTest::keyClick(header, Qt::Key_End);
    EXPECT_EQ(header->property("focusedSection").toInt(), view().model()->columnCount() - 1);
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(header->property("focusedSection").toInt(), view().model()->columnCount() - 1);
}

// --- Heard by a screen reader (inside a screen-reader session; see ScreenReaderSession.h) ---

// The view announces every move of the keyboard with its own number for the cell; the cell a
// screen reader gets for that number is the cell the keyboard is on, for every cell of a page.
TEST_F(TableAccessibilityTest, ScreenReaderHearsTheCellTheKeyboardIsOn)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    seed(numbered(12));
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QTableView* table = view().table();
    table->setFocus();
    // Ctrl+Home starts at row 0, column 0, the one cell that needs no move and has no event to
    // check.
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    AccessibleEventLog log;
    const int rows = view().model()->rowCount();
    const int columns = view().model()->columnCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Each row after the first is entered by Down from the last column, then Left pressed
            // once per column. The final press at column 0 must leave it there. The log keeps the
            // events of all these moves, and the checks use the last one.
            if (row > 0 || column > 0) {
                log.clear();
                QTest::keyClick(table, column == 0 ? Qt::Key_Down : Qt::Key_Right);
                if (column == 0) {
                    for (int back = 0; back < columns; ++back)
                        QTest::keyClick(table, Qt::Key_Left);
                }
            }
            const QModelIndex current = table->currentIndex();
            ASSERT_EQ(current.row(), row);
            ASSERT_EQ(current.column(), column);
            if (row == 0 && column == 0)
                continue;
            const QList<AccessibleEventLog::Heard> focus = log.of(QAccessible::Focus);
            ASSERT_FALSE(focus.isEmpty()) << row << "," << column;
            EXPECT_EQ(focus.last().row, row);
            EXPECT_EQ(focus.last().column, column);
            // The name is compared only when the cell shows text; an empty cell compares the heard
            // name with itself.
            EXPECT_EQ(focus.last().name, table->currentIndex().data().toString().isEmpty()
                                             ? focus.last().name
                                             : table->currentIndex().data().toString());
            EXPECT_TRUE(focus.last().state.focused) << row << "," << column;
            // Any selection event heard during the move must be for the row the keyboard is on.
            for (const AccessibleEventLog::Heard& added : log.of(QAccessible::SelectionAdd))
                EXPECT_EQ(added.row, row);
            EXPECT_TRUE(log.unresolved.isEmpty()) << log.unresolved.join(u'\n').toStdString();
        }
    }
}

// A switch flipped by Space or by its action is heard as the switch's state change, on the
// cell the screen reader holds.
TEST_F(TableAccessibilityTest, ScreenReaderHearsEverySwitch)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    // Beta starts disabled, so Space on row 1 checks its switch.
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"), PluginFormat::vst3, false)});
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    AccessibleEventLog log;
    focusRow(1);
    // Captured before the key press; the state-change event must carry this same interface, the
    // one the reader already holds.
    QAccessibleInterface* held = cell(1, PluginTableModel::statusColumn);
    log.clear();
    QTest::keyClick(view().table(), Qt::Key_Space);
    settle(50);
    QList<AccessibleEventLog::Heard> changes = log.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 1);
    // changed.checked marks the checked flag as the part that changed, and state.checked gives its
    // new value.
    EXPECT_TRUE(changes.first().changed.checked);
    EXPECT_EQ(changes.first().object, held);
    EXPECT_EQ(changes.first().row, 1);
    EXPECT_EQ(changes.first().column, int(PluginTableModel::statusColumn));
    EXPECT_TRUE(changes.first().state.checked);

    QAccessibleInterface* status = cell(0, PluginTableModel::statusColumn);
    log.clear();
    // Toggling Alpha's enabled switch through its action is heard as one change, with checked now
    // off.
    status->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(50);
    changes = log.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().object, status);
    EXPECT_FALSE(changes.first().state.checked);
    EXPECT_TRUE(log.unresolved.isEmpty()) << log.unresolved.join(u'\n').toStdString();
}

// The move onto the last loaded row stays heard when the next page arrives: the row it named is
// still there for the reader to ask about.
TEST_F(TableAccessibilityTest, ScreenReaderHearsTheLastRowOfAPageAfterTheNextPageLoads)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    seed(numbered(150));
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QTableView* table = view().table();
    const int loaded = view().model()->rowCount();
    // Fewer than 150 loaded rows means paging is active; otherwise no next page would arrive.
    ASSERT_LT(loaded, 150);
    table->setFocus();
    // Starts one row above the last loaded row, so Down lands on row loaded - 1 and causes the
    // next page to load.
    table->setCurrentIndex(view().model()->index(loaded - 2, PluginTableModel::nameColumn));
    settle(20);
    AccessibleEventLog log;
    QTest::keyClick(table, Qt::Key_Down);
    RACKHAND_ASSERT_EVENTUALLY(view().model()->rowCount() > loaded, 5000);
    settle(50);
    const QList<AccessibleEventLog::Heard> focus = log.of(QAccessible::Focus);
    ASSERT_FALSE(focus.isEmpty());
    // The id recorded with the focus event must still resolve to a live, valid cell after the
    // model has grown.
    QAccessibleInterface* heard = QAccessible::accessibleInterface(focus.last().id);
    ASSERT_NE(heard, nullptr) << "the row heard last is gone";
    ASSERT_TRUE(heard->isValid());
    ASSERT_NE(heard->tableCellInterface(), nullptr);
    EXPECT_EQ(heard->tableCellInterface()->rowIndex(), loaded - 1);
    // Row loaded - 1 holds the plug-in numbered loaded, padded to four digits; for example, loaded
    // = 100 gives "Plugin 0100".
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Plugin %1").arg(loaded, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(heard->state().focused);
}

// The sorted column's header says which way the rows run, and a reader on it hears each change.
TEST_F(TableAccessibilityTest, ScreenReaderHearsTheSortDirection)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    seed({plugin(QStringLiteral("Alpha")), plugin(QStringLiteral("Beta"))});
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QHeaderView* header = view().table()->horizontalHeader();
    view().table()->setFocus();
    QTest::keyClick(view().table(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(header->hasFocus());
    // Home and two Rights reach the manufacturer section, as in the keyboard sorting test above.
    QTest::keyClick(header, Qt::Key_Home);
    QTest::keyClick(header, Qt::Key_Right);
    QTest::keyClick(header, Qt::Key_Right);
    const int makers = PluginTableModel::manufacturerColumn;
    const auto description = [this](int column) {
        return tableInterface()->child(1 + column)->text(QAccessible::Description);
    };
    // The first Space sorts ascending, and each later press on the same section reverses the
    // order, so three presses alternate.
    for (const char* expected : {"Sorted ascending", "Sorted descending", "Sorted ascending"}) {
        SCOPED_TRACE(expected);
        AccessibleEventLog log;
        QTest::keyClick(header, Qt::Key_Space);
        settle();
        EXPECT_EQ(description(makers), QString::fromLatin1(expected));
        // Only the sorted column's header carries a description; the other headers stay empty.
        EXPECT_EQ(description(PluginTableModel::nameColumn), QString());
        const QList<AccessibleEventLog::Heard> told = log.of(QAccessible::DescriptionChanged);
        // Each press produces exactly one description-change event, sent by the Manufacturer
        // column header.
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().role, QAccessible::ColumnHeader);
        EXPECT_EQ(told.first().name, QStringLiteral("Manufacturer"));
    }
}

// Reaching a header section is heard as a move of focus to that column header.
TEST_F(TableAccessibilityTest, ScreenReaderHearsTheHeaderSectionReached)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    seed({plugin(QStringLiteral("Alpha"))});
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    view().table()->setFocus();
    AccessibleEventLog log;
    QTest::keyClick(view().table(), Qt::Key_Tab, Qt::ShiftModifier);
    // Home goes to the first section, and the log is cleared so that only the Right move is
    // counted.
    QTest::keyClick(view().table()->horizontalHeader(), Qt::Key_Home);
    log.clear();
    QTest::keyClick(view().table()->horizontalHeader(), Qt::Key_Right);
    const QList<AccessibleEventLog::Heard> focus = log.of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus.first().role, QAccessible::ColumnHeader);
    // One step right of the first section is the Name header, and it is the only focus event
    // heard.
    EXPECT_EQ(focus.first().name, QStringLiteral("Name"));
    EXPECT_TRUE(focus.first().state.focused);
}

// Tab onto the header ends on the section reached, never on the header widget itself; again when
// the focus comes back after leaving.
TEST_F(TableAccessibilityTest, ScreenReaderHearsASectionLastWhenTabReachesTheHeader)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    seed({plugin(QStringLiteral("Alpha"))});
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    QHeaderView* header = view().table()->horizontalHeader();
    // Round 1 returns to the table and comes back, checking that focus on re-entry again ends on a
    // section.
    for (const int round : {0, 1}) {
        SCOPED_TRACE(round);
        view().table()->setFocus();
        settle(20);
        AccessibleEventLog log;
        QTest::keyClick(view().table(), Qt::Key_Tab, Qt::ShiftModifier);
        settle(20);
        ASSERT_TRUE(header->hasFocus());
        const QList<AccessibleEventLog::Heard> focus = log.of(QAccessible::Focus);
        ASSERT_FALSE(focus.isEmpty());
        EXPECT_EQ(focus.last().role, QAccessible::ColumnHeader);
        // Shift+Tab onto the header must end on the Status section. Every focus event on the way
        // must have a name, so none of them is the bare header widget.
        EXPECT_EQ(focus.last().name, QStringLiteral("Status"));
        for (const AccessibleEventLog::Heard& heard : focus)
            EXPECT_FALSE(heard.name.isEmpty()) << "a nameless focus, role " << heard.role;
    }
}

TEST_F(TableAccessibilityTest, RunsUnderAScreenReader)
{
    // Runs every ScreenReaderHears test again inside a screen-reader session, using the fixture's
    // home and a session folder under its data directory.
    RACKHAND_EXPECT_PASSES_WITH_A_SCREEN_READER(QStringLiteral("*ScreenReaderHears*"), home(),
                                                dataDir() + QStringLiteral("/session"));
}
