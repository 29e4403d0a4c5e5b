/*
 * Tests the Recent Activity section and its log view, all fed through the activity log manager.
 * Entries are logged with a fake clock. The section's header count, its rows and their texts,
 * clearing with confirmation, and what happens when the cleared log cannot be written are read
 * back from the section, the view and the save file. The keyboard and accessibility tests check
 * that the rows form one Tab stop walked with the arrow keys, and that a screen reader finds only
 * named rows inside the scroll area.
 */
#include "sidebar/ActivityLogView.h"

#include "Support/TabStops.h"
#include "sidebar/ActivityLogRow.h"
#include "sidebar/RecentActivitySection.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarFixture.h"
#include "widgets/SectionHeaderButton.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

class ActivityLogViewTest : public SidebarTest {};

TEST_F(ActivityLogViewTest, HeaderCountsEntriesUpToNinetyNine)
{
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    // With no entries the header shows no count at all, not "0".
    EXPECT_EQ(recent.countText(), QString());
    EXPECT_EQ(activityLog().log(QStringLiteral("Pro-Q"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
              QString());
    EXPECT_EQ(recent.countText(), QStringLiteral("1"));
    for (int i = 0; i < 149; ++i)
        EXPECT_EQ(
            activityLog().log(QStringLiteral("P%1").arg(i), QStringLiteral("AU"), ActivityLogEntry::Action::disabled),
            QString());
    // After 150 entries the header count stops at "99".
    EXPECT_EQ(recent.countText(), QStringLiteral("99"));

    // At the log's cap: 200 rows, nothing more, newest first.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(
            activityLog().log(QStringLiteral("Q%1").arg(i), QStringLiteral("AU"), ActivityLogEntry::Action::deleted),
            QString());
    // Clicking the header opens the section, and this is when the log view is made.
    recent.header()->click();
    ASSERT_NE(recent.logView(), nullptr);
    const QList<ActivityLogRow*> rows = recent.logView()->rows();
    // 230 entries were logged, but the log keeps only maxEntries. The newest, Q79, is at the top.
    ASSERT_EQ(rows.size(), ActivityLogManager::maxEntries);
    EXPECT_EQ(rows.first()->nameText(), QStringLiteral("Q79"));
    EXPECT_LE(recent.logView()->maximumHeight(), RecentActivitySection::kLogMaxHeight);
}

TEST_F(ActivityLogViewTest, RowsShowActionAndAge)
{
    struct Step {
        const char* name;
        ActivityLogEntry::Action action;
        qint64 ageSeconds;
        QString timeText;
        QString actionText;
        QString symbol;
    };
    // The ages map to texts: 59 s is "just now", 300 s is "5m ago", 3 h 5 s is "3h ago", 90000 s
    // (25 h) is "yesterday", and 4 days plus 10 s is "4d ago".
    const QList<Step> steps{
        {"Old", ActivityLogEntry::Action::deleted, 4 * 86400 + 10, QStringLiteral("4d ago"), QStringLiteral("Deleted"),
         QStringLiteral("trash.fill")},
        {"Yesterday", ActivityLogEntry::Action::disabled, 90000, QStringLiteral("yesterday"),
         QStringLiteral("Disabled"), QStringLiteral("xmark.circle.fill")},
        {"Hours", ActivityLogEntry::Action::enabled, 3 * 3600 + 5, QStringLiteral("3h ago"), QStringLiteral("Enabled"),
         QStringLiteral("checkmark.circle.fill")},
        {"Minutes", ActivityLogEntry::Action::enabled, 5 * 60, QStringLiteral("5m ago"), QStringLiteral("Enabled"),
         QStringLiteral("checkmark.circle.fill")},
        {"Now", ActivityLogEntry::Action::disabled, 59, QStringLiteral("just now"), QStringLiteral("Disabled"),
         QStringLiteral("xmark.circle.fill")},
    };
    // Log oldest first; the clock then stands at the newest entry's time plus its age.
    const QDateTime now = m_clock->now();
    for (const Step& s : steps) {
        // The clock is set back by each step's age before logging, so every entry is stamped that
        // long before now.
        m_clock->set(now.addSecs(-s.ageSeconds));
        EXPECT_EQ(activityLog().log(QString::fromUtf8(s.name), QStringLiteral("VST3"), s.action), QString());
    }
    // The clock comes back to now, so the row texts measure each age from here.
    m_clock->set(now);
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    recent.header()->click();
    const QList<ActivityLogRow*> rows = recent.logView()->rows();
    ASSERT_EQ(rows.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        // Rows run newest first, so row 0 is the last step ("Now") and row 4 is "Old".
        const Step& s = steps[steps.size() - 1 - i]; // newest at the top
        SCOPED_TRACE(s.name);
        EXPECT_EQ(rows[i]->nameText(), QString::fromUtf8(s.name));
        EXPECT_EQ(rows[i]->formatText(), QStringLiteral("VST3"));
        EXPECT_EQ(rows[i]->actionText(), s.actionText);
        EXPECT_EQ(rows[i]->timeText(), s.timeText);
        EXPECT_EQ(rows[i]->symbolName(), s.symbol);
    }
}

TEST_F(ActivityLogViewTest, ClearAsksFirstAndEmptiesLogAndFile)
{
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    recent.header()->click();
    EXPECT_TRUE(recent.logView()->isShowingEmptyState());
    EXPECT_TRUE(recent.logView()->clearButton()->isHidden());

    EXPECT_EQ(activityLog().log(QStringLiteral("Pro-Q"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
              QString());
    EXPECT_EQ(activityLog().log(QStringLiteral("Serum"), QStringLiteral("AU"), ActivityLogEntry::Action::disabled),
              QString());
    // Entries logged while the view is open show up without reopening it.
    ASSERT_EQ(recent.logView()->rows().size(), 2); // added while shown
    EXPECT_FALSE(recent.logView()->isShowingEmptyState());
    const QByteArray before = readFile(activityLog().savePath());

    // Answer 0 cancels. The entries and the file's bytes must stay as they were.
    m_prompter->nextAnswers = {0};
    recent.logView()->clearButton()->click();
    ASSERT_EQ(m_prompter->alerts.size(), 1);
    const Prompter::Alert& alert = m_prompter->alerts.first();
    EXPECT_EQ(alert.title, QStringLiteral("Clear activity log?"));
    EXPECT_EQ(alert.buttons.value(1).text, QStringLiteral("Clear Log"));
    EXPECT_EQ(alert.buttons.value(1).role, Prompter::Role::destructive);
    EXPECT_EQ(activityLog().entries().size(), 2);
    EXPECT_EQ(readFile(activityLog().savePath()), before);

    m_prompter->nextAnswers = {1};
    recent.logView()->clearButton()->click();
    // A confirmed clear that saves adds no second alert, so the total stays at one per click.
    EXPECT_EQ(m_prompter->alerts.size(), 2); // saved: nothing more to say
    EXPECT_TRUE(activityLog().entries().isEmpty());
    EXPECT_TRUE(recent.logView()->rows().isEmpty());
    EXPECT_TRUE(recent.logView()->isShowingEmptyState());
    EXPECT_EQ(recent.countText(), QString());
    // The saved file must be an empty JSON array, not an empty or missing file.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(activityLog().savePath())).array().size(), 0);
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(activityLog().savePath())).isArray());

    // Folding drops the view; unfolding builds a fresh one.
    recent.header()->click();
    EXPECT_EQ(recent.logView(), nullptr);
}

// A clear whose file cannot be written empties the list, and says that the entries come back.
TEST_F(ActivityLogViewTest, AClearThatCannotBeSavedSaysSo)
{
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    recent.header()->click();
    ASSERT_EQ(activityLog().log(QStringLiteral("Pro-Q"), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
              QString());
    QFile::remove(activityLog().savePath());
    // A folder takes the file's place, so writing the cleared log fails.
    makeDir(activityLog().savePath()); // a folder where the file goes

    m_prompter->nextAnswers = {1};
    recent.logView()->clearButton()->click();
    // The rows empty even though the save failed.
    EXPECT_TRUE(recent.logView()->rows().isEmpty());
    ASSERT_EQ(m_prompter->alerts.size(), 2);
    const Prompter::Alert& told = m_prompter->alerts.last();
    EXPECT_EQ(told.title, QStringLiteral("Couldn't Clear the Activity Log"));
    EXPECT_TRUE(told.message.startsWith(QStringLiteral("The cleared log could not be saved (")))
        << told.message.toStdString();
    EXPECT_TRUE(told.message.endsWith(QStringLiteral("), so its entries come back the next time Rackhand starts.")));
    ASSERT_EQ(told.buttons.size(), 1);
    EXPECT_EQ(told.buttons.first().text, QStringLiteral("OK"));
}

TEST_F(ActivityLogViewTest, TextsAndOneLineNames)
{
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    recent.header()->click();
    const QStringList empty = labelTexts(recent.logView());
    EXPECT_TRUE(empty.contains(QStringLiteral("Recent Activity")));
    EXPECT_TRUE(empty.contains(QStringLiteral("No activity yet")));
    EXPECT_EQ(recent.logView()->clearButton()->accessibleName(), QStringLiteral("Clear"));

    // A newline in a name shows as a space, so each row stays on one line.
    EXPECT_EQ(activityLog().log(QStringLiteral("Odd\nName"), QStringLiteral("Audio Units"),
                                ActivityLogEntry::Action::deleted),
              QString());
    ASSERT_EQ(recent.logView()->rows().size(), 1);
    ActivityLogRow* row = recent.logView()->rows().first();
    EXPECT_EQ(row->nameText(), QStringLiteral("Odd Name"));
    EXPECT_EQ(row->formatText(), QStringLiteral("Audio Units"));
    EXPECT_EQ(row->actionText(), QStringLiteral("Deleted"));
    EXPECT_EQ(row->timeText(), QStringLiteral("just now"));
    EXPECT_FALSE(recent.logView()->clearButton()->isHidden());
}

// The entries are one Tab stop the arrows move through (the list scrolls along), and the
// keyboard comes back to the entry it left.
TEST_F(ActivityLogViewTest, TheEntriesAreOneTabStopTheArrowsWalk)
{
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(
            activityLog().log(QStringLiteral("P%1").arg(i), QStringLiteral("AU"), ActivityLogEntry::Action::enabled),
            QString());
    // A bare window puts the log between two buttons, so the Tab order around it can be seen
    // exactly.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    layout->addWidget(before);
    auto* log = new ActivityLogView(activityLog(), prompter());
    // At a fixed 200 px height not all 30 rows fit, so reaching the last row needs scrolling.
    log->setFixedHeight(200);
    layout->addWidget(log);
    auto* after = new QPushButton(QStringLiteral("After"));
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<ActivityLogRow*> rows = log->rows();
    ASSERT_EQ(rows.size(), 30);

    // All 30 rows together make one Tab stop (the first row), after the clear button.
    EXPECT_EQ(tabStops(&window),
              (QList<QWidget*>{before, static_cast<QWidget*>(log->clearButton()), rows.first(), after}));

    rows.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows.first(), Qt::Key_Down);
    EXPECT_TRUE(rows.at(1)->hasFocus());
    QTest::keyClick(rows.at(1), Qt::Key_End);
    EXPECT_TRUE(rows.last()->hasFocus());
    EXPECT_FALSE(rows.last()->visibleRegion().isEmpty()) << "the list scrolls to the entry reached";
    // P0 was logged first, so it is the oldest and comes last. Its accessible name joins name,
    // format, action and age.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows.last())->text(QAccessible::Name),
              QStringLiteral("P0, AU, Enabled, just now"));
    QTest::keyClick(rows.last(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Shift-Tab from After returns to the row last focused, not to the first row.
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(rows.last()->hasFocus()) << "back to the entry it left";
}

// Where the rows are, a reader finds the rows and nothing nameless between or around them.
TEST_F(ActivityLogViewTest, TheRowsStandAloneForAReader)
{
    for (const char* name : {"Pro-Q", "Decapitator", "Valhalla"})
        EXPECT_EQ(
            activityLog().log(QString::fromLatin1(name), QStringLiteral("VST3"), ActivityLogEntry::Action::enabled),
            QString());
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    // The sidebar is shown so the accessibility nodes are not marked invisible, which would make
    // the walk skip them.
    sidebar().show();
    recent.header()->click();
    ActivityLogView* view = recent.logView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rows().size(), 3);
    QStringList nameless;
    int rowsFound = 0;
    std::function<void(QAccessibleInterface*, const QString&)> walk = [&](QAccessibleInterface* node,
                                                                          const QString& path) {
        // Invisible nodes and their subtrees are skipped.
        if (!node || node->state().invisible)
            return;
        const QString name = node->text(QAccessible::Name);
        // A nameless node is shown in the path by its role number, so a failure shows where it
        // sits.
        const QString here = path + u'/' + (name.isEmpty() ? QStringLiteral("<role %1>").arg(int(node->role())) : name);
        // Rows are counted and not walked into. Their own parts are not checked here.
        if (qobject_cast<ActivityLogRow*>(node->object())) {
            ++rowsFound;
            return;
        }
        const bool holdsRows = [&] {
            for (ActivityLogRow* row : view->rows()) {
                if (node->object() && node->object()->isWidgetType() &&
                    static_cast<QWidget*>(node->object())->isAncestorOf(row))
                    return true;
            }
            return false;
        }();
        // Scroll bars may be nameless. Every other node reached, row holder or not, must have a
        // name.
        if (name.trimmed().isEmpty() && node->role() != QAccessible::ScrollBar)
            nameless << here;
        // The walk goes down only through nodes whose widget holds a row, so controls beside the
        // list are named-checked but not entered.
        if (holdsRows) {
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), here);
        }
    };
    // The walk starts from the children of the view's scroll area, with the area's name as the
    // start of each path.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->findChild<QScrollArea*>());
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->childCount(); ++i)
        walk(list->child(i), list->text(QAccessible::Name));
    EXPECT_EQ(rowsFound, 3);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
}
