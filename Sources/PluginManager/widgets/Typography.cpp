/*
 * Builds every text style from QApplication::font() at the moment of the call, so a later change
 * of the application font is picked up by the next call. The private helpers derive sizes in three
 * ways: stepped() adds points with a floor of 6, scaled() multiplies the base size, and
 * bodyPoints() rescales a size written against 13 points, also with a floor of 6. The progress
 * fonts use fixed pixel sizes instead. Most sidebar styles simply return the sheet style of the
 * same scale.
 */
#include "widgets/Typography.h"

#include <QApplication>

#include <algorithm>

namespace {

double basePointSize()
{
    // pointSizeF() is -1 when the font was set in pixels, and in that case 10 points stands in as
    // the base.
    const double size = QApplication::font().pointSizeF();
    return size > 0 ? size : 10.0;
}

QFont withPointSize(double size)
{
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    return font;
}

QFont withPixelSize(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Stepping down from a small desktop font must still leave readable text.
QFont stepped(double delta)
{
    // With a base of 10, stepped(-1.5) gives 8.5. With a base of 7 the result would be 5.5, which
    // the floor lifts to 6.
    return withPointSize(std::max(6.0, basePointSize() + delta));
}

// The base size times `factor`: the sidebar's and the sheets' scale.
QFont scaled(double factor, QFont::Weight weight = QFont::Normal)
{
    // With a base of 10, factor 1.6 gives 16 points. The weight is set after the size and replaces
    // the application font's weight.
    QFont font = withPointSize(basePointSize() * factor);
    font.setWeight(weight);
    return font;
}

// The first-start sheet's sizes are written as points of a 13-point body text.
QFont bodyPoints(double points)
{
    // With a base of 10, 17 points gives about 13.08 and 12 points gives about 9.23.
    return withPointSize(std::max(6.0, basePointSize() * points / 13.0));
}

} // namespace

namespace Typography {

QFont body()
{
    return withPointSize(basePointSize());
}

// The sidebar steps through the sheets' scale, under the names of its own roles.
QFont sidebarTitle()
{
    return sheetDisplay(QFont::Bold);
}
QFont sidebarHeadline()
{
    return sheetHeadline();
}
QFont sidebarSubheadline()
{
    // The factor 0.92 exists only here; it has no sheet counterpart.
    return scaled(0.92, QFont::DemiBold);
}
QFont sidebarCallout()
{
    return sheetCallout();
}
QFont sidebarCaption()
{
    return sheetFootnote();
}
QFont sidebarCaption2()
{
    return sheetCaption();
}

QFont listHeadline()
{
    return withWeight(stepped(1), QFont::DemiBold);
}
QFont listSubheadline()
{
    return stepped(-0.5);
}
QFont listCallout()
{
    return stepped(-0.5);
}
QFont listCaption()
{
    return stepped(-1);
}
QFont listCaption2()
{
    return stepped(-1.5);
}

QFont onboardingTitle()
{
    return withWeight(bodyPoints(17), QFont::Bold);
}
QFont onboardingCallout()
{
    return bodyPoints(12);
}
QFont onboardingCaption()
{
    return bodyPoints(10.5);
}
QFont onboardingCaption2()
{
    return bodyPoints(10);
}

QFont progressTitle()
{
    return withWeight(withPixelSize(13), QFont::DemiBold);
}
QFont progressCount()
{
    QFont font = withPixelSize(11);
    // Only a style hint is set, with the family kept; the monospaced face is used only where font
    // matching finds one.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}
QFont progressPercent()
{
    // This builds on progressCount(), so it keeps 11 pixels and the monospace hint.
    return withWeight(progressCount(), QFont::DemiBold);
}

QFont sheetDisplay(QFont::Weight weight)
{
    return scaled(1.6, weight);
}
QFont sheetLargeTitle(QFont::Weight weight)
{
    return scaled(1.3, weight);
}
QFont alertTitle()
{
    return scaled(1.15, QFont::Bold);
}
QFont sheetTitle()
{
    return scaled(1.05, QFont::DemiBold);
}
QFont sheetHeadline()
{
    return scaled(1.0, QFont::DemiBold);
}
QFont sheetCallout(QFont::Weight weight)
{
    return scaled(0.95, weight);
}
QFont sheetSubheadline()
{
    return scaled(0.9);
}
QFont sheetFootnote(QFont::Weight weight)
{
    return scaled(0.85, weight);
}
QFont sheetCaption()
{
    return scaled(0.8);
}
QFont sheetCaption2()
{
    return scaled(0.78);
}

// The font is taken by value, so the caller's copy stays unchanged.
QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace Typography
