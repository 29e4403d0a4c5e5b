#pragma once

#include <QFont>

/// Every text style of the window, derived from the application font so the window
/// follows the desktop's font size. The sidebar's styles scale the base size by a
/// factor; the content column's step it by points; the first-start sheet's are given in
/// points with body text standing for 13. So styles of the same role differ between
/// these places and are named for the place they serve.
namespace Typography {
/// The application font: body text of both columns.
QFont body();

/// The sidebar's large bold title.
QFont sidebarTitle();
/// Semibold, body size.
QFont sidebarHeadline();
/// Semibold section titles.
QFont sidebarSubheadline();
QFont sidebarCallout();
QFont sidebarCaption();
QFont sidebarCaption2();

/// Semibold, a point above body.
QFont listHeadline();
QFont listSubheadline();
QFont listCallout();
QFont listCaption();
QFont listCaption2();

/// The first-start sheet's page titles: 17 points of 13, bold.
QFont onboardingTitle();
/// 12 points of 13: page texts and the access button.
QFont onboardingCallout();
/// 10.5 points of 13: names in the pictures.
QFont onboardingCaption();
/// 10 points of 13: formats in the pictures and the access hint.
QFont onboardingCaption2();

/// The progress card's texts, in pixels: the card has a fixed size, so its texts do not
/// follow the desktop's font size. 13 pixels, semibold: the title.
QFont progressTitle();
/// 11 pixels, monospaced where the family has such a face: the count line.
QFont progressCount();
/// The count line's face, semibold: the percentage.
QFont progressPercent();

/// Sheets, banners and alerts scale the body size by a factor, as the sidebar does; each
/// style takes the weight it is drawn in where one size serves plain and emphasised texts.
/// 1.6 times body: the line a sheet's leading symbol is sized to.
QFont sheetDisplay(QFont::Weight weight = QFont::Normal);
/// 1.3 times body, semibold: a finished sheet's title (plain: the line a banner's symbol is sized to).
QFont sheetLargeTitle(QFont::Weight weight = QFont::DemiBold);
/// 1.15 times body, bold: an alert's or a question's heading.
QFont alertTitle();
/// 1.05 times body, semibold: a sheet's title.
QFont sheetTitle();
/// Body size, semibold: a sheet's heading line.
QFont sheetHeadline();
/// 0.95 times body: texts, names and descriptions (semibold: a banner's title, a group's heading).
QFont sheetCallout(QFont::Weight weight = QFont::Normal);
/// 0.9 times body: a banner's button.
QFont sheetSubheadline();
/// 0.85 times body: notes, counts, badges and small buttons.
QFont sheetFootnote(QFont::Weight weight = QFont::Normal);
/// 0.8 times body: a row's status line.
QFont sheetCaption();
/// 0.78 times body: the smallest marks, a row's state.
QFont sheetCaption2();

/// `font` with the given weight.
QFont withWeight(QFont font, QFont::Weight weight);
} // namespace Typography
