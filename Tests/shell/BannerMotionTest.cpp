/*
 * Drives the window's update and new-plugins banners with a SteppedMotion clock and checks each
 * frame of their slide and fade. Each banner sits in a RevealSlot. The tests read that slot's
 * height, content offset and opacity after advancing the clock by hand, along with where the main
 * content starts below the banners. The fixture has the update server report a newer version, so
 * the start-up check brings in the update banner. Other tests turn a banner back mid-way, and
 * switch widget animations off so that banners come and go at once.
 */
#include "Support/Eventually.h"
#include "shell/NewPluginsBanner.h"
#include "shell/NewPluginsOffer.h"
#include "shell/ShellFixture.h"
#include "shell/UpdateBanner.h"
#include "widgets/RevealSlot.h"
#include "widgets/SteppedMotion.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Length of one banner motion in milliseconds. The tests expect the frame at half of it (150 ms)
// to show half the height, half the offset and 0.5 opacity.
constexpr int kBannerMs = 300;

/// The window's banners over stepped motion; the update server reports a newer version.
class BannerMotionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Set in SetUp, before any test shows the window, so the first start-up check gets this
        // answer and raises the update banner.
        server.body = R"({"latest_version": "2.5.0", "update_available": true})";
    }

    /// Shows the window and waits until the start-up check has brought the update banner.
    void showWindowWithUpdate()
    {
        ASSERT_TRUE(showAndWaitForStartup());
        QApplication::setActiveWindow(&view());
        // The check is asynchronous, so this waits up to 5000 ms. advance(0) then ticks the clock
        // without moving time, which leaves the slot at the first frame of its motion.
        RACKHAND_ASSERT_EVENTUALLY(checker.updateAvailable(), 5000);
        motion.advance(0);
    }
    // Assumes the banner's parent widget is its RevealSlot; every test reaches the slot this way.
    static RevealSlot& slotOf(QWidget* banner) { return *qobject_cast<RevealSlot*>(banner->parentWidget()); }
    /// Where the main content area starts, below the banners.
    int contentTop() { return view().mainContent()->y(); }

    // Manual clock for the banners' slots: nothing moves until a test calls advance, so each frame
    // can be checked at an exact time.
    SteppedMotion motion;
};

} // namespace

TEST_F(BannerMotionTest, TheUpdateBannerMovesInFromTheTopFadingAndLeavesTheSameWay)
{
    showWindowWithUpdate();
    UpdateBanner* banner = view().updateBanner();
    RevealSlot& slot = slotOf(banner);
    // In the accessible tree and reachable from the first moment; on screen still above.
    EXPECT_TRUE(banner->isVisible());
    // The dismiss button is already reachable through accessibility while the slot still has zero
    // height.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(banner->dismissButton())->state().invisible);
    EXPECT_TRUE(slot.isMoving());
    EXPECT_EQ(slot.height(), 0);
    // At time zero the banner's content is drawn one full banner height above the slot, so none of
    // it shows.
    EXPECT_EQ(slot.contentTop(), -banner->height());
    EXPECT_EQ(contentTop(), 0);

    motion.advance(kBannerMs / 2);
    const int full = banner->height();
    // At 150 ms half the height is revealed. The tolerance of 1 allows for rounding when the
    // banner's height is odd.
    EXPECT_NEAR(slot.height(), full / 2, 1);
    EXPECT_NEAR(slot.contentTop(), -full / 2, 1); // its lower half is in
    EXPECT_NEAR(slot.contentOpacity(), 0.5, 0.01);
    // The main content's top follows the slot's height frame by frame.
    EXPECT_EQ(contentTop(), slot.height()); // the content below gives way

    motion.advance(kBannerMs / 2);
    EXPECT_FALSE(slot.isMoving());
    EXPECT_EQ(slot.contentTop(), 0);
    EXPECT_EQ(slot.contentOpacity(), 1.0);
    EXPECT_EQ(contentTop(), full);

    // Parented to the main content so that focus has a widget to move to when the dismiss button
    // is hidden.
    auto* search = new QLineEdit(view().mainContent()); // somewhere for the focus to go (the stand-in has nothing)
    search->show();
    banner->dismissButton()->setFocus();
    QTest::keyClick(banner->dismissButton(), Qt::Key_Space);
    EXPECT_FALSE(checker.updateAvailable());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), search); // focus has left the band at once
    // The banner itself is hidden at once, and the slot reports drawing a picture while it closes
    // over the next 300 ms.
    EXPECT_TRUE(slot.isDrawingPicture());
    motion.advance(kBannerMs / 2);
    EXPECT_NEAR(slot.height(), full / 2, 1);
    EXPECT_NEAR(slot.contentOpacity(), 0.5, 0.01);
    motion.advance(kBannerMs / 2);
    EXPECT_FALSE(slot.isVisible());
    EXPECT_EQ(contentTop(), 0);
}

TEST_F(BannerMotionTest, ABannerAskedBackMidWayTurnsFromWhereItIs)
{
    showWindowWithUpdate();
    UpdateBanner* banner = view().updateBanner();
    RevealSlot& slot = slotOf(banner);
    // Stops one third of the way in (100 of 300 ms) and notes the height reached.
    motion.advance(100);
    const int shown = slot.height();
    banner->dismiss();
    // Dismissing does not jump: the height holds until the clock moves.
    EXPECT_EQ(slot.height(), shown);
    motion.advance(50);
    EXPECT_LT(slot.height(), shown);
    checker.setUpdateAvailable(true); // a later check reports it again
    EXPECT_TRUE(banner->isVisible());
    // After 50 ms of retreat, 50 ms forward brings it back to exactly the height at 100 ms, so the
    // turn starts from where the slot was.
    motion.advance(50);
    EXPECT_EQ(slot.height(), shown);
    // The remaining 200 ms (100 + 200 = 300) completes the reveal to the banner's full height.
    motion.advance(kBannerMs - 100);
    EXPECT_FALSE(slot.isMoving());
    EXPECT_EQ(slot.height(), banner->height());
}

TEST_F(BannerMotionTest, TheNewPluginsBannerSlidesAndFadesBelowTheUpdateBanner)
{
    showWindowWithUpdate();
    motion.advance(kBannerMs);
    NewPluginsBanner* banner = view().newPluginsBanner();
    RevealSlot& slot = slotOf(banner);
    const int below = view().updateBanner()->height();
    view().newPlugins().offer({pluginRecord({.name = "Alpha", .originalPath = QStringLiteral("/a.vst3")})});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->addButton()->isVisible());
    motion.advance(kBannerMs / 2);
    // The second slot sits directly below the fully shown update banner while it moves.
    EXPECT_EQ(slot.y(), below);
    EXPECT_NEAR(slot.contentTop(), -banner->height() / 2, 1);
    EXPECT_NEAR(slot.contentOpacity(), 0.5, 0.01);
    motion.advance(kBannerMs / 2);
    // Once both are in, the content starts below the sum of the two banner heights.
    EXPECT_EQ(contentTop(), below + banner->height());

    view().newPlugins().dismissBanner();
    EXPECT_FALSE(banner->isVisible());
    motion.advance(kBannerMs / 2);
    EXPECT_NEAR(slot.contentOpacity(), 0.5, 0.01);
    motion.advance(kBannerMs / 2);
    EXPECT_EQ(contentTop(), below);
}

TEST_F(BannerMotionTest, WithWidgetAnimationsOffTheBannersComeAndGoAtOnce)
{
    // With Qt's general UI effects off, the slots skip their motion.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    server.answer = false; // the start-up check stays out of the way
    ASSERT_TRUE(showAndWaitForStartup());
    checker.setUpdateAvailable(true);
    RevealSlot& slot = slotOf(view().updateBanner());
    EXPECT_FALSE(slot.isMoving());
    motion.advance(0);
    // The banner appears at its full height on the first tick, with no frames in between.
    EXPECT_EQ(contentTop(), view().updateBanner()->height());
    view().updateBanner()->dismiss();
    EXPECT_TRUE(slot.isHidden());
    // Nothing is left on the clock: the dismissal hid the slot at once.
    EXPECT_EQ(motion.moving(), 0);
}
