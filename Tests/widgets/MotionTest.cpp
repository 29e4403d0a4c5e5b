/*
 * Tests the motion layer the widgets share, timed by a SteppedMotion that the tests advance by a
 * given number of milliseconds. It covers when Motion::enabled lets animations run, through the
 * application's UI_General effect and a style's animation duration, and the desktop default for
 * effects. It also covers the spring's maths, SpringValue retargeting, RevealSlot opening and
 * closing with a picture drawn while it closes, and HoverScale's growth under the pointer. Pixels
 * are read from grabbed windows and classed only as reddish or bluish, so checks hold across
 * blending at edges and fades.
 */
#include "widgets/Motion.h"

#include "widgets/GlassStyle.h"
#include "widgets/HoverScale.h"
#include "widgets/RevealSlot.h"
#include "widgets/SpringValue.h"
#include "widgets/SteppedMotion.h"
#include "widgets/ToggleMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

namespace {

/// A style that turns widget animations off the way desktops do: a zero animation duration.
class StillStyle final : public QProxyStyle {
public:
    // Only the animation-duration hint is answered with zero; every other hint goes to the base
    // style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

/// A painted patch of colour (painted, so Qt never takes it for an opaque child).
class Swatch final : public QWidget {
public:
    explicit Swatch(const QColor& colour) : m_colour(colour) {}

protected:
    // Fills its whole rect in its colour on each paint.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Only the height is fixed; the width comes from the layout the block is placed in.
QWidget* block(const QColor& colour, int height)
{
    auto* widget = new Swatch(colour);
    widget->setFixedHeight(height);
    return widget;
}

bool reddish(const QColor& c)
{
    // Red must exceed blue by more than 40: pure red passes, white (255,255,255) fails, and red
    // faded halfway over white (255,128,128) passes, since 255 > 168.
    return c.red() > c.blue() + 40;
}
bool bluish(const QColor& c)
{
    // The mirror of reddish, so blue faded halfway over white also passes.
    return c.blue() > c.red() + 40;
}

} // namespace

// --- Switches and springs ---

TEST(MotionTest, EffectsOffOrAZeroDurationStyleStopEveryAnimation)
{
    SteppedMotion motion; // effects on
    QWidget plain;
    QWidget still;
    StillStyle style;
    // The style is set on this one widget, so only queries about it see the zero duration.
    still.setStyle(&style);
    EXPECT_TRUE(Motion::enabled(&plain));
    // Without a widget only the application setting counts, which is why this holds while the
    // still widget reads false.
    EXPECT_TRUE(Motion::enabled());
    EXPECT_FALSE(Motion::enabled(&still));
    // With the general effect off, every query reads false, with or without a widget.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    EXPECT_FALSE(Motion::enabled(&plain));
    EXPECT_FALSE(Motion::enabled());
}

// A pressed glass button shrinks over its animation with motion, at once without it.
TEST(MotionTest, ThePressScaleTakesTheInstantRoad)
{
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "with motion" : "without motion");
        // A fresh SteppedMotion for each round restores the effects that the round changes.
        SteppedMotion motion;
        QApplication::setEffectEnabled(Qt::UI_General, moving);
        SidebarItemButton button(QStringLiteral("All Plugins"));
        button.resize(200, 40);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        const QImage rest = button.grab().toImage();
        QTest::mousePress(&button, Qt::LeftButton);
        // With motion, the press starts one animation; without it, none.
        EXPECT_EQ(motion.moving(), moving ? 1 : 0);
        // With motion the first frame is still the rest picture, since no time has passed; without
        // it the smaller picture is there at once.
        EXPECT_EQ(button.grab().toImage() != rest, !moving) << "drawn smaller at once";
        motion.advance(200);
        EXPECT_NE(button.grab().toImage(), rest);
        QTest::mouseRelease(&button, Qt::LeftButton);
        motion.advance(200);
        // After release and 200 ms the button is drawn exactly as at rest, pixel for pixel.
        EXPECT_EQ(button.grab().toImage(), rest);
    }
}

TEST(MotionTest, TheProgramTurnsEffectsOnUnlessTheDesktopHasSaidOtherwise)
{
    SteppedMotion motion; // puts the effects back as they were
    // Saved to put the variable back afterwards; isNull distinguishes an unset variable from an
    // empty one.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    struct Row {
        const char* desktop;
        bool effectsBefore;
        bool effectsAfter;
    };
    const Row rows[] = {
        {"GNOME", false, true},       // Qt heard nothing from the desktop
        {"", false, true},            // nor here
        {"KDE", false, false},        // KDE's theme carries the user's setting
        {"ubuntu:KDE", false, false}, // wherever it stands in the list
        {"GNOME", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktop);
        // An empty string sets the variable to empty rather than unsetting it.
        qputenv("XDG_CURRENT_DESKTOP", row.desktop);
        QApplication::setEffectEnabled(Qt::UI_General, row.effectsBefore);
        // Per the rows, a KDE anywhere in the colon-separated list leaves effects as found;
        // otherwise effects end up on.
        Motion::adoptDesktopDefault();
        EXPECT_EQ(QApplication::isEffectEnabled(Qt::UI_General), row.effectsAfter);
    }
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
}

TEST(MotionTest, SpringsStartWhereTheyAreAndSettleInTheirTime)
{
    struct Row {
        const char* name;
        Motion::Spring spring;
        bool overshoots;
    };
    // Each spring is paired with whether it should dip below zero on its way to rest.
    const Row rows[] = {{"bouncy", {0.25, 0.6}, true}, {"critical", {0.5, 1.0}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Motion::Spring& s = row.spring;
        // At time zero the displacement is the given start and the velocity the given start
        // velocity, whatever the spring.
        EXPECT_DOUBLE_EQ(s.displacementAt(0, 1, 0), 1);
        EXPECT_DOUBLE_EQ(s.velocityAt(0, 1, 0), 0);
        EXPECT_DOUBLE_EQ(s.velocityAt(0, 0.5, -3), -3);
        // The velocity is the displacement's slope, also from a moving start.
        for (double t : {0.03, 0.1, 0.2}) {
            const double h = 1e-6;
            // A central difference with h = 1e-6 has an error far below the 1e-4 allowed, so a
            // mismatch means a wrong formula.
            const double slope = (s.displacementAt(t + h, 0.5, -3) - s.displacementAt(t - h, 0.5, -3)) / (2 * h);
            EXPECT_NEAR(s.velocityAt(t, 0.5, -3), slope, 1e-4) << t;
        }
        double lowest = 1;
        // Scans every millisecond from release at displacement 1 with no velocity up to settleMs;
        // dipping under -0.05 counts as an overshoot.
        for (int ms = 0; ms <= s.settleMs(); ++ms)
            lowest = std::min(lowest, s.displacementAt(ms / 1000.0, 1, 0));
        EXPECT_EQ(lowest < -0.05, row.overshoots) << lowest;
        // By settleMs the spring must be within 0.001 of rest.
        EXPECT_LE(std::abs(s.displacementAt(s.settleMs() / 1000.0, 1, 0)), 0.001);
    }
}

TEST(MotionTest, ASpringValueRetargetsFromWhereItIsAndJumpsWithoutMotion)
{
    SteppedMotion motion;
    SpringValue value(1.0, {0.25, 0.6});
    // true asks for an animated move; the value holds at 1.0 until time advances.
    value.setTarget(2.0, true);
    EXPECT_TRUE(value.isMoving());
    EXPECT_EQ(value.value(), 1.0);
    motion.advance(100);
    const qreal halfway = value.value();
    EXPECT_GT(halfway, 1.5);
    value.setTarget(1.0, true); // back, from where it is
    // Retargeting keeps the current value rather than restarting from either end.
    EXPECT_EQ(value.value(), halfway);
    motion.advance(1);
    // The velocity carried from the outward move keeps it near where it was after 1 ms, instead of
    // snapping back.
    EXPECT_NEAR(value.value(), halfway, 0.05); // still moving on at first: no jump
    // After a full settle time the value sits exactly on the target and the animation has stopped.
    motion.advance(Motion::Spring{0.25, 0.6}.settleMs());
    EXPECT_FALSE(value.isMoving());
    EXPECT_EQ(value.value(), 1.0);

    // false jumps straight to the target with no animation.
    value.setTarget(3.0, false);
    EXPECT_FALSE(value.isMoving());
    EXPECT_EQ(value.value(), 3.0);
}

// --- RevealSlot ---

namespace {

/// A window holding a slot over a line edit: the slot's content is 100 px, a red half
/// (with a field to focus) over a blue half.
class RevealSlotTest : public ::testing::Test {
protected:
    static constexpr int kHeight = 100;

    // Margins and spacing are zero, so the slot starts at y 0 and the line edit below sits exactly
    // at the slot's height; the white background shows wherever the slot draws nothing. The
    // content's visibility drives the slot: showing it opens and hiding it closes, here over the
    // 200 ms that the tests below step through.
    void build(RevealSlot::Entrance entrance, bool open)
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        window->setPalette(QPalette(Qt::white));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        content = new QWidget;
        halves = new QVBoxLayout(content);
        halves->setContentsMargins(0, 0, 0, 0);
        halves->setSpacing(0);
        QWidget* red = block(Qt::red, kHeight / 2);
        auto* redRow = new QHBoxLayout(red);
        redRow->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        field->setFixedWidth(80);
        redRow->addWidget(field);
        redRow->addStretch(1);
        halves->addWidget(red);
        halves->addWidget(block(Qt::blue, kHeight / 2));
        content->setVisible(open);
        slot = new RevealSlot(content, entrance, 200, window.get());
        layout->addWidget(slot);
        below = new QLineEdit;
        layout->addWidget(below);
        layout->addStretch(1);
        window->resize(300, 400);
        window->show();
        // Activating the window lets focus land on the field in the tests.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Lets any start set off during building take effect before the test looks.
        motion.advance(0);
    }

    /// The colour drawn in the slot's band, `y` pixels from its top (right of the field).
    QColor colourAt(int y) const { return window->grab().toImage().pixelColor(250, y); }
    static bool invisibleToScreenReaders(QWidget* widget)
    {
        // Reads the accessible state's invisible flag for the widget.
        return QAccessible::queryAccessibleInterface(widget)->state().invisible;
    }

    SteppedMotion motion; // first, so it outlives the window
    std::unique_ptr<QWidget> window;
    RevealSlot* slot = nullptr;
    QWidget* content = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* below = nullptr;
    // Kept so a test can add a block to the content while the slot is open.
    QVBoxLayout* halves = nullptr;
};

} // namespace

TEST_F(RevealSlotTest, UnfoldsFromItsTopEdgeWithTheContentLiveAtOnce)
{
    build(RevealSlot::Entrance::unfold, false);
    // With the content hidden, the slot itself is hidden.
    EXPECT_FALSE(slot->isVisible());
    content->show();
    // The content is there for the keyboard and screen readers from the first moment.
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(invisibleToScreenReaders(field));
    field->setFocus();
    EXPECT_TRUE(field->hasFocus());
    motion.advance(0);
    EXPECT_TRUE(slot->isOpen());
    EXPECT_TRUE(slot->isMoving());
    // Open but not yet moved: height 0, so the widget below still sits at y 0.
    EXPECT_EQ(slot->height(), 0);
    EXPECT_EQ(below->y(), 0);

    motion.advance(100);
    // At 100 of 200 ms: openness 0.5 and height 0.5 × 100 = 50.
    EXPECT_DOUBLE_EQ(slot->openness(), 0.5);
    EXPECT_EQ(slot->height(), 50);
    EXPECT_EQ(below->y(), 50); // what follows moves down with it
    // Unfolding keeps the content at the top and shows less of its bottom, so y 40 falls in the
    // red upper half.
    EXPECT_EQ(slot->contentTop(), 0);
    EXPECT_EQ(content->height(), kHeight); // laid out whole, shown in part
    // The content's opacity follows openness.
    EXPECT_NEAR(slot->contentOpacity(), 0.5, 0.01);
    EXPECT_TRUE(reddish(colourAt(40))); // the top half shows first

    motion.advance(100);
    EXPECT_FALSE(slot->isMoving());
    EXPECT_EQ(slot->height(), kHeight);
    EXPECT_EQ(below->y(), kHeight);
    EXPECT_EQ(slot->contentOpacity(), 1.0);
    EXPECT_EQ(content->graphicsEffect(), nullptr); // drawn as it is at rest
    EXPECT_EQ(content->geometry(), slot->rect());
    EXPECT_TRUE(bluish(colourAt(75)));
}

TEST_F(RevealSlotTest, FoldsOverAPictureWhileFocusAndScreenReadersHaveMovedOn)
{
    build(RevealSlot::Entrance::unfold, true);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Hiding moves focus and screen-reader state away at once; only the picture stays on screen.
    content->hide();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(invisibleToScreenReaders(field));
    motion.advance(0);
    EXPECT_FALSE(slot->isOpen());
    EXPECT_TRUE(slot->isDrawingPicture());
    // The slot keeps its full height at the start of closing while it draws the picture.
    EXPECT_EQ(slot->height(), kHeight);
    EXPECT_TRUE(bluish(colourAt(75)));

    motion.advance(100);
    EXPECT_EQ(slot->height(), 50);
    EXPECT_EQ(below->y(), 50);
    EXPECT_NEAR(slot->contentOpacity(), 0.5, 0.01);
    EXPECT_TRUE(reddish(colourAt(40))); // the picture's top half, fading

    motion.advance(100);
    EXPECT_FALSE(slot->isVisible());
    // Once closed, the picture is dropped and the widget below returns to y 0.
    EXPECT_FALSE(slot->isDrawingPicture());
    EXPECT_EQ(below->y(), 0);
}

TEST_F(RevealSlotTest, SlidesInFromAboveAndOutTheSameWay)
{
    build(RevealSlot::Entrance::slideFromTop, false);
    content->show();
    motion.advance(100);
    EXPECT_EQ(slot->height(), 50);
    // Sliding keeps contentTop at height minus 100: at height 50 it is -50, so slot row 25 shows
    // content row 75, which is blue.
    EXPECT_EQ(slot->contentTop(), -50); // its lower half has moved in
    EXPECT_TRUE(bluish(colourAt(25)));
    motion.advance(100);
    EXPECT_EQ(slot->contentTop(), 0);
    EXPECT_TRUE(reddish(colourAt(25)));

    content->hide();
    motion.advance(100);
    EXPECT_EQ(slot->height(), 50);
    // Closing runs the same slide backwards, so at height 50 row 25 again shows the blue lower
    // half.
    EXPECT_TRUE(bluish(colourAt(25))); // the picture moves up and out
    motion.advance(100);
    EXPECT_FALSE(slot->isVisible());
}

TEST_F(RevealSlotTest, AskedBackMidWayItTurnsFromWhereItIs)
{
    build(RevealSlot::Entrance::unfold, false);
    content->show();
    motion.advance(30);
    const qreal at30 = slot->openness();
    motion.advance(50);
    const qreal at80 = slot->openness();
    ASSERT_GT(at80, at30);

    content->hide();
    // Reversing starts from the current openness, not from fully open.
    EXPECT_EQ(slot->openness(), at80); // no jump
    EXPECT_TRUE(slot->isDrawingPicture());
    motion.advance(50);
    // Closing retraces the opening: 50 ms back from the 80 ms point lands on the 30 ms openness.
    EXPECT_DOUBLE_EQ(slot->openness(), at30); // back the way it came
    motion.advance(29);
    // It opened for 80 ms, so closing takes 80 ms: visible after 50 + 29, hidden after one more.
    EXPECT_TRUE(slot->isVisible()); // as long as it took to open so far, no longer
    motion.advance(1);
    EXPECT_FALSE(slot->isVisible());

    // And the other way: closing, asked to open again.
    content->show();
    motion.advance(200);
    content->hide();
    // 120 ms of closing leaves the position the opening reached at 80 ms, so 120 more ms of
    // opening finish it.
    motion.advance(120);
    const qreal closing = slot->openness();
    content->show();
    // Reopening drops the picture and uses the live content again.
    EXPECT_FALSE(slot->isDrawingPicture());
    EXPECT_EQ(slot->openness(), closing);
    motion.advance(120);
    EXPECT_FALSE(slot->isMoving());
    EXPECT_EQ(slot->height(), kHeight);
}

TEST_F(RevealSlotTest, WithoutMotionOrOffScreenItOpensAndClosesAtOnce)
{
    enum class Still { effectsOff, zeroDurationStyle, windowHidden };
    const std::pair<const char*, Still> rows[] = {{"effects off", Still::effectsOff},
                                                  {"zero-duration style", Still::zeroDurationStyle},
                                                  {"window hidden", Still::windowHidden}};
    // Each row builds a new window, and the style is declared after it, so the style outlives the
    // slot until window.reset runs.
    for (const auto& [name, still] : rows) {
        SCOPED_TRACE(name);
        build(RevealSlot::Entrance::slideFromTop, false);
        StillStyle style;
        if (still == Still::effectsOff)
            QApplication::setEffectEnabled(Qt::UI_General, false);
        if (still == Still::zeroDurationStyle)
            slot->setStyle(&style);
        if (still == Still::windowHidden)
            window->hide();
        content->show();
        EXPECT_FALSE(slot->isMoving());
        EXPECT_EQ(slot->openness(), 1.0);
        // Nothing is left running on the stepped clock.
        EXPECT_EQ(motion.moving(), 0);
        content->hide();
        EXPECT_FALSE(slot->isMoving());
        EXPECT_TRUE(slot->isHidden());
        EXPECT_FALSE(slot->isDrawingPicture());
        // Effects are turned back on so the next row starts from the default.
        QApplication::setEffectEnabled(Qt::UI_General, true);
        window.reset();
    }
}

TEST_F(RevealSlotTest, ContentThatGrowsWhileOpenTakesTheRoomAtOnce)
{
    build(RevealSlot::Entrance::unfold, true);
    EXPECT_EQ(below->y(), kHeight);
    halves->addWidget(block(Qt::green, 40));
    // A growing content changes the slot's height with no animation, and the widget below moves
    // with it.
    motion.advance(0);
    EXPECT_EQ(slot->height(), kHeight + 40);
    EXPECT_EQ(below->y(), kHeight + 40);
    EXPECT_EQ(motion.moving(), 0);
}

// --- HoverScale ---

namespace {

class HoverScaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        // Margins of 50 place the red target at (50, 50), 100 px wide in a 200 px window, leaving
        // room around it to see any overdraw.
        layout->setContentsMargins(50, 50, 50, 50);
        target = block(Qt::red, 40);
        layout->addWidget(target);
        // Scales to 1.2 over 200 ms.
        hover = new HoverScale(target, 1.2, 200);
        window.resize(200, 140);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void send(QEvent::Type type)
    {
        // Enter and Leave are sent straight to the target instead of moving a real pointer.
        QEvent event(type);
        QApplication::sendEvent(target, &event);
    }
    /// Whether the red widget is drawn `outside` pixels beyond its left edge.
    bool drawnBeyondItsEdge(int outside)
    {
        const QImage image = window.grab().toImage();
        // Samples the row through the target's centre, `outside` pixels left of its left edge.
        return reddish(image.pixelColor(target->x() - outside, target->geometry().center().y()));
    }

    SteppedMotion motion;
    QWidget window;
    QWidget* target = nullptr;
    HoverScale* hover = nullptr;
};

} // namespace

TEST_F(HoverScaleTest, GrowsAboutItsCentreUnderThePointerAndBack)
{
    EXPECT_FALSE(drawnBeyondItsEdge(5));
    send(QEvent::Enter);
    EXPECT_TRUE(hover->isHovered());
    motion.advance(100);
    // At 100 of 200 ms the scale is halfway: 1.1.
    EXPECT_DOUBLE_EQ(hover->scale(), 1.1);
    motion.advance(100);
    EXPECT_DOUBLE_EQ(hover->scale(), 1.2);
    EXPECT_TRUE(drawnBeyondItsEdge(5)); // 100 px wide at 1.2: 10 px more each side
    EXPECT_FALSE(drawnBeyondItsEdge(12));
    EXPECT_EQ(target->geometry(), QRect(50, 50, 100, 40)); // the layout never sees it

    send(QEvent::Leave);
    motion.advance(200);
    EXPECT_EQ(hover->scale(), 1.0);
    // At rest the graphics effect is removed, as with RevealSlot.
    EXPECT_EQ(target->graphicsEffect(), nullptr);
    EXPECT_FALSE(drawnBeyondItsEdge(5));
}

TEST_F(HoverScaleTest, LeavingMidWayTurnsBackAndWithoutMotionItJumps)
{
    send(QEvent::Enter);
    motion.advance(50);
    const qreal at50 = hover->scale();
    send(QEvent::Leave);
    EXPECT_EQ(hover->scale(), at50);
    motion.advance(50);
    // Leaving after 50 ms takes another 50 ms to return, then stops.
    EXPECT_EQ(hover->scale(), 1.0);
    EXPECT_FALSE(hover->motion().isMoving());

    // With effects off, both Enter and Leave jump straight to the end scale.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    send(QEvent::Enter);
    EXPECT_EQ(hover->scale(), 1.2);
    send(QEvent::Leave);
    EXPECT_EQ(hover->scale(), 1.0);
}
