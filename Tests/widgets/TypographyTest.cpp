/*
 * Checks the point sizes, weights and family that the Typography style functions derive from the
 * application font. Each test sets a known base size through ApplicationFont, which puts the
 * previous font back when the test ends. It then compares every style against a table of expected
 * values. The styles must be built while that guard is alive, because the expected values depend
 * on the base size.
 */
#include "widgets/Typography.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Sets the application font for one test and puts the old one back.
class ApplicationFont {
public:
    // The current font is saved before it is changed, so the destructor restores exactly what was
    // there.
    explicit ApplicationFont(double pointSize) : m_saved(QApplication::font())
    {
        // Starting from the saved font means only the size changes, and the family checks below
        // rely on the family staying the same.
        QFont font = m_saved;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(m_saved); }
    // Copying is deleted because every copy's destructor would set the saved font again, possibly
    // after a later guard had changed it.
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont m_saved;
};

} // namespace

// The sidebar scales the base size, the content column steps it: at 12 pt every style of
// the two columns keeps its own size, and the window's look depends on each one.
TEST(TypographyTest, EachColumnKeepsItsOwnScale)
{
    const ApplicationFont base(12);
    // Holds a function pointer rather than a font, so each style is built inside the loop after
    // the 12 pt base is in place.
    struct Case {
        const char* name;
        QFont (*font)();
        double pointSize;
        QFont::Weight weight;
    };
    // Sidebar sizes are multiples of the base (19.2 is 12 × 1.6, 9.6 is 12 × 0.8). List sizes are
    // the base plus or minus a step (13 is 12 + 1, 10.5 is 12 − 1.5). Onboarding sizes scale by a
    // ratio over 13, so onboardingTitle expects about 15.69.
    const Case cases[] = {
        {"body", &Typography::body, 12, QFont::Normal},
        {"sidebarTitle", &Typography::sidebarTitle, 19.2, QFont::Bold},
        {"sidebarHeadline", &Typography::sidebarHeadline, 12, QFont::DemiBold},
        {"sidebarSubheadline", &Typography::sidebarSubheadline, 11.04, QFont::DemiBold},
        {"sidebarCallout", &Typography::sidebarCallout, 11.4, QFont::Normal},
        {"sidebarCaption", &Typography::sidebarCaption, 10.2, QFont::Normal},
        {"sidebarCaption2", &Typography::sidebarCaption2, 9.6, QFont::Normal},
        {"listHeadline", &Typography::listHeadline, 13, QFont::DemiBold},
        {"listSubheadline", &Typography::listSubheadline, 11.5, QFont::Normal},
        {"listCallout", &Typography::listCallout, 11.5, QFont::Normal},
        {"listCaption", &Typography::listCaption, 11, QFont::Normal},
        {"listCaption2", &Typography::listCaption2, 10.5, QFont::Normal},
        {"onboardingTitle", &Typography::onboardingTitle, 12 * 17 / 13.0, QFont::Bold},
        {"onboardingCallout", &Typography::onboardingCallout, 12 * 12 / 13.0, QFont::Normal},
        {"onboardingCaption", &Typography::onboardingCaption, 12 * 10.5 / 13.0, QFont::Normal},
        {"onboardingCaption2", &Typography::onboardingCaption2, 12 * 10 / 13.0, QFont::Normal},
    };
    for (const Case& c : cases) {
        const QFont font = c.font();
        // A tolerance of 0.01 absorbs floating-point error in scaled sizes such as 11.04 and 12 ×
        // 17 / 13.
        EXPECT_NEAR(font.pointSizeF(), c.pointSize, 0.01) << c.name;
        EXPECT_EQ(font.weight(), c.weight) << c.name;
        EXPECT_EQ(font.family(), QApplication::font().family()) << c.name;
    }
    // withWeight is checked to give the weight it is passed, here on a list style.
    EXPECT_EQ(Typography::withWeight(Typography::listCaption(), QFont::Medium).weight(), QFont::Medium);
}

// Sheets, banners and alerts scale the same base by their own factors, each in its weight.
TEST(TypographyTest, SheetsAndBannersScaleTheBaseSize)
{
    // Declared before the table, because each Case builds its font while the array is being
    // initialized.
    const ApplicationFont base(12);
    struct Case {
        const char* name;
        QFont font;
        double pointSize;
        QFont::Weight weight;
    };
    // sheetLargeTitle and sheetCallout take an optional weight, so the table checks the default
    // weight and an explicit one at the same size.
    const Case cases[] = {
        {"sheetDisplay", Typography::sheetDisplay(), 19.2, QFont::Normal},
        {"sheetLargeTitle", Typography::sheetLargeTitle(), 15.6, QFont::DemiBold},
        {"sheetLargeTitle, plain", Typography::sheetLargeTitle(QFont::Normal), 15.6, QFont::Normal},
        {"alertTitle", Typography::alertTitle(), 13.8, QFont::Bold},
        {"sheetTitle", Typography::sheetTitle(), 12.6, QFont::DemiBold},
        {"sheetHeadline", Typography::sheetHeadline(), 12, QFont::DemiBold},
        {"sheetCallout", Typography::sheetCallout(), 11.4, QFont::Normal},
        {"sheetCallout, semibold", Typography::sheetCallout(QFont::DemiBold), 11.4, QFont::DemiBold},
        {"sheetSubheadline", Typography::sheetSubheadline(), 10.8, QFont::Normal},
        {"sheetFootnote", Typography::sheetFootnote(), 10.2, QFont::Normal},
        {"sheetCaption", Typography::sheetCaption(), 9.6, QFont::Normal},
        {"sheetCaption2", Typography::sheetCaption2(), 9.36, QFont::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.font.pointSizeF(), c.pointSize, 0.01) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
        EXPECT_EQ(c.font.family(), QApplication::font().family()) << c.name;
    }
}

// Stepping down from a tiny desktop font stops at 6 pt in the content column and the
// first-start sheet.
TEST(TypographyTest, TheContentColumnNeverGoesBelowSixPoints)
{
    // At 6.5 pt, the 1.5 pt step of listCaption2 and the 10/13 ratio of onboardingCaption2 would
    // each give 5, so the expected 6 checks the floor. The sidebar's 0.8 factor gives 5.2, which
    // is not raised.
    const ApplicationFont base(6.5);
    EXPECT_NEAR(Typography::listCaption2().pointSizeF(), 6, 0.01);
    EXPECT_NEAR(Typography::onboardingCaption2().pointSizeF(), 6, 0.01);
    EXPECT_NEAR(Typography::sidebarCaption2().pointSizeF(), 5.2, 0.01);
}
