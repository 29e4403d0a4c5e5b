/*
 * Checks the sidebar's fold, scroll and hover motion against a SteppedMotion that the test
 * advances by hand, in milliseconds. The fixture seeds three plugins across two formats and three
 * makers; showSidebar sizes the window, activates it, waits until it is exposed and advances the
 * motion by zero. The tests then click headers, reset the view or send enter and leave events.
 * They step the motion by fractions of the fold, scroll and hover times and read openness,
 * positions, focus and accessible visibility at each step. The last test turns widget effects off
 * and expects every change to land at once.
 */
#include "Support/Eventually.h"
#include "sidebar/ActionsSection.h"
#include "sidebar/FormatFilterSection.h"
#include "sidebar/ManufacturerFilterSection.h"
#include "sidebar/ProfilesSection.h"
#include "sidebar/RecentActivitySection.h"
#include "sidebar/SidebarFixture.h"
#include "sidebar/StatisticsSection.h"
#include "widgets/GlassStyle.h"
#include "widgets/HoverScale.h"
#include "widgets/RevealSlot.h"
#include "widgets/SectionHeaderButton.h"
#include "widgets/SteppedMotion.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

class SidebarMotionTest : public SidebarTest {
protected:
    void SetUp() override
    {
        SidebarTest::SetUp();
        seed({plugin(QStringLiteral("Pro-Q"), PluginFormat::vst3, true, QStringLiteral("FabFilter")),
              plugin(QStringLiteral("Decapitator"), PluginFormat::au, true, QStringLiteral("Soundtoys")),
              plugin(QStringLiteral("Serum"), PluginFormat::vst3, false, QStringLiteral("Xfer Records"))});
    }
    // The height is a parameter so one test can make the sidebar short enough that Actions starts
    // beyond the scroll range.
    void showSidebar(int height = 900)
    {
        sidebar().resize(300, height);
        sidebar().show();
        QApplication::setActiveWindow(&sidebar());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar()));
        motion.advance(0);
    }
    // A widget counts as seen when its accessible state lacks the invisible flag.
    static bool screenReadersSee(QWidget* widget)
    {
        return !QAccessible::queryAccessibleInterface(widget)->state().invisible;
    }
    // The y of the widget's origin in sidebar coordinates, used to measure how far later sections
    // are pushed down.
    int topOf(QWidget* widget) { return widget->mapTo(&sidebar(), QPoint(0, 0)).y(); }

    SteppedMotion motion;
};

TEST_F(SidebarMotionTest, ASectionUnfoldsOverTheFoldTimeWithItsRowsReachableAtOnce)
{
    showSidebar();
    FormatFilterSection& formats = *sidebar().formatsSection();
    QWidget* makers = sidebar().manufacturersSection();
    RevealSlot* slot = formats.bodySlot();
    // Taken before unfolding, as the baseline for the later moves.
    const int makersAt = topOf(makers);

    formats.header()->click();
    EXPECT_TRUE(formats.isExpanded());
    EXPECT_EQ(formats.header()->accessibleDescription(), QStringLiteral("expanded"));
    SidebarItemButton* vst3 = formats.row(PluginFormat::vst3);
    EXPECT_TRUE(vst3->isVisible());
    EXPECT_TRUE(screenReadersSee(vst3));
    vst3->setFocus();
    EXPECT_TRUE(vst3->hasFocus());
    // Right after the click the rows are visible and focusable, yet the slot has not opened and
    // nothing below has moved.
    EXPECT_EQ(slot->openness(), 0.0);
    EXPECT_EQ(topOf(makers), makersAt);

    motion.advance(FoldingSection::kFoldMs / 2);
    EXPECT_DOUBLE_EQ(slot->openness(), 0.5); // ease-in-out: half way at half time
    const int body = formats.bodySlot()->content()->height();
    // The following section moves by half the body height; for example, a 120 pixel body puts it
    // 60 pixels lower, with one pixel allowed for rounding.
    EXPECT_NEAR(topOf(makers), makersAt + body / 2, 1); // what follows moves with it

    motion.advance(FoldingSection::kFoldMs / 2);
    EXPECT_FALSE(slot->isMoving());
    EXPECT_EQ(topOf(makers), makersAt + body);
}

TEST_F(SidebarMotionTest, ResetFoldsEverySectionAtOnceForTheKeyboardAndOverTimeOnScreen)
{
    showSidebar();
    ProfilesSection& profiles = *sidebar().profilesSection();
    FormatFilterSection& formats = *sidebar().formatsSection();
    profiles.header()->click();
    formats.header()->click();
    motion.advance(FoldingSection::kFoldMs);
    SidebarItemButton* vst3 = formats.row(PluginFormat::vst3);
    vst3->setFocus();
    ASSERT_TRUE(vst3->hasFocus());

    vm().resetView();
    const QList<FoldingSection*> sections{&profiles, &formats, sidebar().statisticsSection()};
    for (FoldingSection* section : sections) {
        SCOPED_TRACE(section->objectName().toStdString());
        EXPECT_FALSE(section->isExpanded());
        EXPECT_FALSE(section->bodySlot()->content()->isVisible());
        // While folding, the slot stays visible drawing a picture although its content is already
        // hidden.
        EXPECT_TRUE(section->bodySlot()->isDrawingPicture());
        EXPECT_TRUE(section->bodySlot()->isVisible());
    }
    EXPECT_FALSE(vst3->hasFocus()); // focus left the folded rows at once
    EXPECT_FALSE(screenReadersSee(vst3));

    motion.advance(FoldingSection::kFoldMs / 2);
    // The fold back runs over the same time: half open at half time.
    EXPECT_DOUBLE_EQ(formats.bodySlot()->openness(), 0.5);
    motion.advance(FoldingSection::kFoldMs / 2);
    // Once the full fold time has passed, every slot is hidden.
    for (FoldingSection* section : sections)
        EXPECT_FALSE(section->bodySlot()->isVisible()) << section->objectName().toStdString();
}

TEST_F(SidebarMotionTest, ClickingTheHeaderAgainMidFoldTurnsItBack)
{
    showSidebar();
    RecentActivitySection& recent = *sidebar().recentActivitySection();
    recent.header()->click();
    // 120 ms into the unfold; the reached openness is kept to check that reversing starts from it.
    motion.advance(120);
    const qreal opened = recent.bodySlot()->openness();
    recent.header()->click();
    EXPECT_FALSE(recent.isExpanded());
    // Reversing keeps the current openness; it does not jump.
    EXPECT_EQ(recent.bodySlot()->openness(), opened);
    EXPECT_TRUE(recent.bodySlot()->isDrawingPicture()); // the log view itself is gone already
    motion.advance(60);
    EXPECT_LT(recent.bodySlot()->openness(), opened);
    recent.header()->click(); // and open again from there
    EXPECT_TRUE(recent.isExpanded());
    EXPECT_FALSE(recent.bodySlot()->isDrawingPicture());
    // A further 140 ms is enough for the reopen to finish fully open.
    motion.advance(140);
    EXPECT_FALSE(recent.bodySlot()->isMoving());
    EXPECT_EQ(recent.bodySlot()->openness(), 1.0);
}

TEST_F(SidebarMotionTest, TheScrollToActionsEndsWhereActionsEndUpOnceUnfolded)
{
    // Short enough that Actions lies beyond the room to scroll until it has unfolded.
    showSidebar(560);
    sidebar().profilesSection()->header()->click();
    motion.advance(FoldingSection::kFoldMs);
    QScrollBar* bar = sidebar().scrollArea()->verticalScrollBar();
    // The scroll is an animation of the sidebar's own; a loaded machine may fire its timer late.
    const auto scrolls = [this] {
        // Only direct QVariantAnimation children of the sidebar are counted; a new one means the
        // scroll has started.
        return sidebar().findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    const qsizetype scrollsBefore = scrolls();
    sidebar().allPluginsRow()->click(); // opens Actions and scrolls to it 0.05 s later
    ASSERT_TRUE(sidebar().actionsSection()->isExpanded());
    QTest::qWait(SidebarView::kScrollDelayMs);
    RACKHAND_ASSERT_EVENTUALLY(scrolls() > scrollsBefore, 5000);
    // The scroll range before Actions unfolds; the assertions below need Actions to lie beyond it.
    const int roomAtStart = bar->maximum();

    motion.advance(SidebarView::kScrollMs);
    const int actionsTop = sidebar().actionsBlock()->mapTo(sidebar().scrollArea()->widget(), QPoint(0, 0)).y();
    ASSERT_GT(actionsTop, roomAtStart) << "the case needs Actions out of reach at the start";
    EXPECT_GT(bar->maximum(), roomAtStart);
    // The scroll ends at the top of Actions, clamped to the range; for example, with Actions at
    // 700 and a maximum of 640, the value is 640.
    EXPECT_EQ(bar->value(), std::min(actionsTop, bar->maximum()));
}

TEST_F(SidebarMotionTest, AllPluginsGrowsUnderThePointerWithoutMovingAnything)
{
    showSidebar();
    SidebarItemButton* row = sidebar().allPluginsRow();
    // Kept to check that the hover grows the row by scale alone, without touching its geometry.
    const QRect geometry = row->geometry();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    motion.advance(SidebarView::kAllPluginsHoverMs / 2);
    // At half the hover time the scale sits midway between 1.0 and 1.02.
    EXPECT_DOUBLE_EQ(sidebar().allPluginsHover().scale(), 1.01);
    motion.advance(SidebarView::kAllPluginsHoverMs / 2);
    EXPECT_DOUBLE_EQ(sidebar().allPluginsHover().scale(), 1.02);
    EXPECT_EQ(row->geometry(), geometry);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    // After leave, one full hover time brings the scale back to 1.0.
    motion.advance(SidebarView::kAllPluginsHoverMs);
    EXPECT_EQ(sidebar().allPluginsHover().scale(), 1.0);
}

TEST_F(SidebarMotionTest, WithWidgetAnimationsOffEveryChangeIsInstant)
{
    showSidebar();
    QApplication::setEffectEnabled(Qt::UI_General, false);
    FormatFilterSection& formats = *sidebar().formatsSection();
    formats.header()->click();
    EXPECT_FALSE(formats.bodySlot()->isMoving());
    EXPECT_EQ(formats.bodySlot()->openness(), 1.0);
    vm().resetView();
    // With effects off, a reset hides the slot at once rather than drawing a fold.
    EXPECT_TRUE(formats.bodySlot()->isHidden());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(sidebar().allPluginsRow(), &enter);
    EXPECT_EQ(sidebar().allPluginsHover().scale(), 1.02);

    sidebar().allPluginsRow()->click(); // the scroll to Actions jumps
    // The wait runs 30 ms past the scroll delay, so the scroll has fired by the time no stepped
    // motion must be moving.
    QTest::qWait(SidebarView::kScrollDelayMs + 30);
    EXPECT_EQ(motion.moving(), 0);
}
