/*
 * Checks the onboarding sheet through its public controls, inside a fixture that supplies
 * services, a scheduler, a permission probe and a workspace. Tests drive the view by clicking Next
 * and Back, calling goForward, sending keys or closing the dialog, and then read its state back
 * through small helpers. navigation packs the page index, both button labels and the wide dot into
 * one string, so one comparison checks a whole step. pagesInSheet counts the pages that report
 * being in the sheet, and focusRing collects the buttons Tab reaches. Page changes cross-fade, so
 * visibility checks that follow a click go through onlyCurrentPageShown.
 */
#include "Support/ScreenReaderSession.h"
#include "onboarding/OnboardingFixture.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingPage0.h"
#include "onboarding/OnboardingPage5.h"
#include "onboarding/OnboardingPageShell.h"
#include "onboarding/PageIndicator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Helpers shared by the tests below; sheet(), openSheet() and the fixture members come from
// OnboardingTest.
class OnboardingViewTest : public OnboardingTest {
protected:
    /// Waits out the cross-fade: only the current page is left shown.
    bool onlyCurrentPageShown()
    {
        // qWaitFor keeps processing events and polling the predicate until it holds or 2000 ms
        // pass, and then returns false, so a fade that never settles fails the check instead of
        // hanging the test.
        return QTest::qWaitFor(
            [this] {
                for (int i = 0; i < OnboardingView::kPageCount; ++i) {
                    // A page still fading out, or a current page not yet shown, breaks the match
                    // and keeps the wait going.
                    if (sheet().page(i)->isVisible() != (i == sheet().currentPage()))
                        return false;
                }
                return true;
            },
            2000);
    }

    /// What the navigation shows: the page, the leading slot, the trailing button and the wide dot.
    static QString navigation(const OnboardingView& view)
    {
        // The selected dot is told apart only by its width of 18. If no dot has that width, wide
        // stays -1; if several do, the last one wins.
        const PageIndicator* dots = view.pageIndicator();
        int wide = -1;
        for (int i = 0; i < dots->count(); ++i) {
            if (dots->dotWidth(i) == 18)
                wide = i;
        }
        // A hidden Back button is reported as "empty" even though it still has text, so the string
        // shows what the user sees. On the first of six pages this gives "page 0 | empty | Next |
        // wide dot 0 of 6".
        return QStringLiteral("page %1 | %2 | %3 | wide dot %4 of %5")
            .arg(view.currentPage())
            .arg(view.backButton()->isVisible() ? view.backButton()->text() : QStringLiteral("empty"))
            .arg(view.nextButton()->text())
            .arg(wide)
            .arg(dots->count());
    }

    // Gives 6 right after a six-page sheet opens and 0 after any way of closing it.
    static int pagesInSheet(const OnboardingView& view)
    {
        int count = 0;
        for (int i = 0; i < OnboardingView::kPageCount; ++i)
            count += view.page(i)->isInSheet() ? 1 : 0;
        return count;
    }

    /// The buttons Tab visits, by accessible name, going round a few times.
    static QStringList focusRing(OnboardingView& view)
    {
        QStringList reached;
        // Eight Tab presses go round a ring of at most three buttons more than once, so every
        // reachable button gets seen. Duplicates are dropped and the list is sorted, so the order
        // of visits does not matter.
        for (int i = 0; i < 8; ++i) {
            // When nothing has focus yet, the key goes to the view itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
            // Focus that lands on something other than a button, such as a label, adds nothing to
            // the list.
            if (const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
                reached << button->accessibleName();
        }
        reached.removeDuplicates();
        reached.sort();
        return reached;
    }
};

} // namespace

// Each page's title and description must match the table, and must also appear verbatim as the
// text of one of its labels.
TEST_F(OnboardingViewTest, EveryPageShowsItsTitleAndTextExactly)
{
    struct Row {
        int page;
        const char* title;
        const char* description;
    };
    const Row rows[] = {
        {0, "Welcome to Rackhand",
         "The all-in-one audio plugin manager for macOS. Scan, organize, and control every AU, VST, VST3, AAX, and "
         "CLAP plugin on your system."},
        {1, "Enable & Disable Plugins",
         "Toggle any plugin on or off without uninstalling it. Disabled plugins are moved to a safe folder — bring "
         "them back any time."},
        {2, "Profiles",
         "Save your plugin setup as a profile. Switch instantly between configurations for mixing, mastering, or "
         "different sessions."},
        {3, "Select Mode",
         "Tap \"Select\" to enter Select Mode. Choose one or more plugins, then press Enter to add them to the bulk "
         "action panel — enable, disable, or delete them all at once."},
        {4, "You're in Control",
         "Nothing is permanently deleted unless you choose it. Rackhand just moves files — your plugins are always "
         "safe and recoverable."},
        {5, "One Permission Needed",
         "Rackhand needs Full Disk Access to enable, disable, and delete plugins in system folders."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        OnboardingPage* page = sheet().page(row.page);
        ASSERT_NE(page, nullptr);
        // fromUtf8 is needed because several rows contain non-ASCII dashes.
        EXPECT_EQ(page->title(), QString::fromUtf8(row.title));
        EXPECT_EQ(page->description(), QString::fromUtf8(row.description));
        // What the user reads is the same text, not a shortened or rich-text form of it.
        QStringList shown;
        for (const QLabel* label : page->findChildren<QLabel*>())
            shown << label->text();
        // On failure the message lists every label's text joined by '|', so the text actually
        // shown can be compared with the row.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(row.title))) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(row.description))) << shown.join('|').toStdString();
    }
}

TEST_F(OnboardingViewTest, NextAndBackWalkThePagesAndGetStartedCloses)
{
    OnboardingView& view = openSheet();
    QSignalSpy finished(&view, &QDialog::finished);
    EXPECT_EQ(navigation(view), "page 0 | empty | Next | wide dot 0 of 6");
    // The Next button's x on page 0 is the reference for the layout check after Back hides again.
    const int slotLeft = view.nextButton()->x();

    // Five clicks from page 0 reach page 5, the last of six, where Next reads Get Started.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    EXPECT_EQ(navigation(view), "page 5 | Back | Get Started | wide dot 5 of 6");
    EXPECT_TRUE(onlyCurrentPageShown());
    // Reaching the last page does not finish the dialog; only pressing Get Started does.
    EXPECT_TRUE(finished.isEmpty());

    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(navigation(view), "page 4 | Back | Next | wide dot 4 of 6");
    EXPECT_TRUE(onlyCurrentPageShown());
    // Four more Backs from page 4 lead to page 0.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(navigation(view), "page 0 | empty | Next | wide dot 0 of 6");
    EXPECT_EQ(view.nextButton()->x(), slotLeft); // the hidden Back keeps its space
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(OnboardingViewTest, DotsFollowThePageCountAndTheStartIsKeptInRange)
{
    struct Row {
        const char* name;
        int start;
        int count;
        int expectedStart;
        int lastPage;
    };
    // The start page is clamped into range: 9 with six pages becomes 5 and -2 becomes 0. With a
    // count of 3, the dots number three and the last page is 2.
    const Row rows[] = {
        {"six pages", 0, 6, 0, 5},
        {"three dots end early", 0, 3, 0, 2},
        {"start past the end", 9, 6, 5, 5},
        {"negative start", -2, 6, 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Arguments as used throughout: services, no parent, start page, page count, scheduler.
        OnboardingView view(services, nullptr, row.start, row.count, scheduler);
        EXPECT_EQ(view.currentPage(), row.expectedStart);
        EXPECT_EQ(view.pageIndicator()->count(), row.count);
        // At most ten steps, so a label that never turns to Get Started cannot loop forever; the
        // checks after the loop then fail.
        for (int i = 0; i < 10; ++i) {
            if (view.nextButton()->text() == "Get Started")
                break;
            view.goForward();
        }
        EXPECT_EQ(view.currentPage(), row.lastPage);
        EXPECT_EQ(view.nextButton()->text(), "Get Started");
    }
}

// Without motion (effects off, or a style of zero animation duration) the next page takes the
// old one's place at once, and the pages' repeating swings do not start.
TEST_F(OnboardingViewTest, WithoutMotionPagesChangeAtOnceAndNothingSwings)
{
    // Reports a zero animation duration and passes every other hint to the base style.
    struct StillStyle final : QProxyStyle {
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override
        {
            return hint == SH_Widget_Animation_Duration ? 0 : QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    for (const bool effectsOff : {true, false}) {
        SCOPED_TRACE(effectsOff ? "effects off" : "zero-duration style");
        StillStyle style;
        if (effectsOff)
            QApplication::setEffectEnabled(Qt::UI_General, false);
        OnboardingView view(services, nullptr, 0, OnboardingView::kPageCount, scheduler);
        if (!effectsOff) {
            // QWidget::setStyle does not reach existing children, so every child gets the style
            // too.
            view.setStyle(&style);
            for (QWidget* child : view.findChildren<QWidget*>())
                child->setStyle(&style);
        }
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* welcome = qobject_cast<OnboardingPage0*>(view.page(0));
        ASSERT_NE(welcome, nullptr);
        // Advancing the scheduler by 2000 gives any scheduled swing time to start; none of the
        // bars may be swinging.
        scheduler->advance(2000);
        for (int i = 0; i < OnboardingPage0::kBarCount; ++i)
            EXPECT_FALSE(welcome->isBarSwinging(i)) << i;
        view.goForward();
        EXPECT_EQ(view.currentPage(), 1);
        // Checked straight after goForward with no wait: without motion only page 1 is visible at
        // once.
        for (int i = 0; i < OnboardingView::kPageCount; ++i)
            EXPECT_EQ(view.page(i)->isVisible(), i == 1) << i;
        // No animation object anywhere in the view may still be running.
        const QList<QVariantAnimation*> animations = view.findChildren<QVariantAnimation*>();
        EXPECT_TRUE(std::none_of(animations.begin(), animations.end(),
                                 [](const QVariantAnimation* a) { return a->state() == QAbstractAnimation::Running; }));
        view.done(QDialog::Accepted);
        QApplication::setEffectEnabled(Qt::UI_General, true);
    }
}

TEST_F(OnboardingViewTest, EveryWayOfClosingFinishesTheSheetOnce)
{
    struct Row {
        const char* name;
        std::function<void(OnboardingView&)> close;
        int result;
    };
    const Row rows[] = {
        {"Get Started",
         [](OnboardingView& v) {
             // Five forward steps reach the last page, where clicking the trailing button accepts
             // the dialog.
             for (int i = 0; i < 5; ++i)
                 v.goForward();
             QTest::mouseClick(v.nextButton(), Qt::LeftButton);
         },
         QDialog::Accepted},
        {"Escape", [](OnboardingView& v) { QTest::keyClick(&v, Qt::Key_Escape); }, QDialog::Rejected},
        {"the window's close button", [](OnboardingView& v) { v.close(); }, QDialog::Rejected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OnboardingView view(services, nullptr, 0, 6, scheduler);
        view.show();
        EXPECT_EQ(pagesInSheet(view), 6); // every page enters when the sheet opens
        QSignalSpy finished(&view, &QDialog::finished);
        row.close(view);
        // ASSERT stops the row before first() is called on an empty spy.
        ASSERT_EQ(finished.size(), 1);
        // The first argument of finished is the dialog's result code.
        EXPECT_EQ(finished.first().first().toInt(), row.result);
        EXPECT_FALSE(view.isVisible());
        // Every way of closing takes every page out of the sheet.
        EXPECT_EQ(pagesInSheet(view), 0);
    }

    // The window going away with the sheet open closes it too.
    auto view = std::make_unique<OnboardingView>(services, nullptr, 0, 6, scheduler);
    view->show();
    QSignalSpy finished(view.get(), &QDialog::finished);
    // Destroying the view while it is shown must still emit finished exactly once.
    view.reset();
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(OnboardingViewTest, EveryControlIsNamedAndTabReachesTheNavigation)
{
    // With access not granted, the last page shows its settings button, so the final ring has
    // three names.
    probe->setGranted(false); // the settings button is there too
    OnboardingView& view = openSheet();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // On page 0 Back is hidden, so Next is the only button Tab can reach.
    EXPECT_EQ(focusRing(view), QStringList{"Next"});
    view.goForward();
    EXPECT_EQ(focusRing(view), (QStringList{"Back", "Next"}));
    for (int i = 0; i < 4; ++i)
        view.goForward();
    // Waiting out the fade keeps the previous page's buttons out of the ring.
    ASSERT_TRUE(onlyCurrentPageShown());
    EXPECT_EQ(focusRing(view), (QStringList{"Back", "Get Started", "Open System Settings"}));

    // Every button, hidden or shown, must have an accessible name and accept Tab focus.
    for (const QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->text().toStdString();
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << button->text().toStdString();
    }
    // The indicator's name counts pages from one: index 5 reads "Page 6 of 6".
    EXPECT_EQ(view.pageIndicator()->accessibleName(), "Page 6 of 6");
}

// A page change leaves the keyboard on its button; the button's description names the page
// now shown, so its change is what a screen reader says.
TEST_F(OnboardingViewTest, ThePageShownIsToldByTheButtons)
{
    OnboardingView& view = openSheet();
    // Descriptions count pages from one and add the page title after a colon.
    EXPECT_EQ(view.nextButton()->accessibleDescription(), QStringLiteral("Page 1 of 6: Welcome to Rackhand"));
    view.goForward();
    const QString second = QStringLiteral("Page 2 of 6: ") + view.page(1)->title();
    EXPECT_EQ(view.nextButton()->accessibleDescription(), second);
    // Back carries the same description as Next, so whichever button keeps focus announces the
    // page.
    EXPECT_EQ(view.backButton()->accessibleDescription(), second);
    EXPECT_EQ(view.page(1)->accessibleName(), view.page(1)->title());
}

// Inside a screen-reader session: Next is pressed and the screen reader hears the new page.
TEST_F(OnboardingViewTest, ScreenReaderHearsThePageChange)
{
    RACKHAND_REQUIRE_SCREEN_READER();
    OnboardingView& view = openSheet();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.nextButton()->setFocus();
    // Records the accessibility events raised from this point on.
    AccessibleEventLog log;
    QTest::keyClick(view.nextButton(), Qt::Key_Space);
    bool heard = false;
    // Only DescriptionChanged events from the Next button's interface while it had focus count,
    // and the last such event decides.
    for (const AccessibleEventLog::Heard& h : log.of(QAccessible::DescriptionChanged)) {
        if (h.object == QAccessible::queryAccessibleInterface(view.nextButton()) && h.state.focused)
            heard = h.object->text(QAccessible::Description).contains(view.page(1)->title());
    }
    EXPECT_TRUE(heard);
}

TEST_F(OnboardingViewTest, RunsUnderAScreenReader)
{
    // Hands the name pattern of the screen-reader test, the home folder and a session folder under
    // the data directory to the session macro.
    RACKHAND_EXPECT_PASSES_WITH_A_SCREEN_READER(QStringLiteral("*ScreenReaderHears*"), home(),
                                                dataDir() + QStringLiteral("/session"));
}

TEST_F(OnboardingViewTest, EnterPressesTheFocusedButton)
{
    OnboardingView& view = openSheet(); // access is missing: the last page shows its settings button
    QSignalSpy finished(&view, &QDialog::finished);
    view.nextButton()->setFocus();
    // Two Returns on the focused Next button move from page 0 to page 2.
    QTest::keyClick(view.nextButton(), Qt::Key_Return);
    QTest::keyClick(view.nextButton(), Qt::Key_Return);
    EXPECT_EQ(view.currentPage(), 2);
    view.backButton()->setFocus();
    QTest::keyClick(view.backButton(), Qt::Key_Return);
    EXPECT_EQ(view.currentPage(), 1);
    for (int i = 0; i < 4; ++i)
        view.goForward();
    // static_cast relies on page 5 being an OnboardingPage5.
    auto* settings = static_cast<OnboardingPage5*>(view.page(5))->settingsButton();
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Return);
    EXPECT_EQ(workspace->opened().size(), 1); // not the sheet's default button
    EXPECT_TRUE(finished.isEmpty());
    view.nextButton()->setFocus();
    // On the last page, Return on the focused trailing button finishes the dialog once.
    QTest::keyClick(view.nextButton(), Qt::Key_Return);
    EXPECT_EQ(finished.size(), 1);
}
