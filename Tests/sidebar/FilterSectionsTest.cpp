/*
 * Drives the sidebar's format, manufacturer and actions sections and checks four things: catalogue
 * counts, filters built by clicks, narrowing of the maker list, and how the wheel passes from the
 * maker list to the sidebar. Each test seeds a catalogue through the SidebarTest fixture. It then
 * acts either through widgets (clicks, typed keys, wheel events) or straight on vm(), and reads
 * back both widget state and view-model state. The widgets and vm() share one model, so a change
 * made on either side must show on the other.
 */
#include "catalogue/ManufacturerWebsites.h"
#include "sidebar/ActionsSection.h"
#include "sidebar/FormatFilterSection.h"
#include "sidebar/ManufacturerFilterSection.h"
#include "sidebar/ManufacturerListModel.h"
#include "sidebar/ManufacturerListView.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarFixture.h"
#include "widgets/GlassStyle.h"
#include "widgets/SectionHeaderButton.h"
#include "widgets/SymbolIcons.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

class FilterSectionsTest : public SidebarTest {
protected:
    // Six plug-ins from three makers, with Pro-Q present as both VST3 and AU. That gives catalogue
    // counts of AU 2 (Pro-Q, Little AlterBoy), VST3 3 (Pro-Q, Pro-L, Serum), AAX 1 (Decapitator)
    // and 0 for every other format.
    void seedCatalogue()
    {
        seed({plugin(QStringLiteral("Pro-Q"), PluginFormat::vst3, true, QStringLiteral("FabFilter")),
              plugin(QStringLiteral("Pro-Q"), PluginFormat::au, true, QStringLiteral("FabFilter")),
              plugin(QStringLiteral("Pro-L"), PluginFormat::vst3, false, QStringLiteral("FabFilter")),
              plugin(QStringLiteral("Decapitator"), PluginFormat::aax, true, QStringLiteral("Soundtoys")),
              plugin(QStringLiteral("Serum"), PluginFormat::vst3, false, QStringLiteral("Xfer Records")),
              plugin(QStringLiteral("Little AlterBoy"), PluginFormat::au, true, QStringLiteral("Soundtoys"))});
    }
};

TEST_F(FilterSectionsTest, FormatRowsShowCatalogueCountsWhateverTheFilter)
{
    seedCatalogue();
    FormatFilterSection& formats = *sidebar().formatsSection();
    const QList<std::pair<PluginFormat, QString>> expected{
        {PluginFormat::au, QStringLiteral("2")},   {PluginFormat::vst3, QStringLiteral("3")},
        {PluginFormat::vst2, QStringLiteral("0")}, {PluginFormat::aax, QStringLiteral("1")},
        {PluginFormat::clap, QStringLiteral("0")}, {PluginFormat::wavesBundle, QStringLiteral("0")}};
    // These filters would leave no plug-in standing (Soundtoys has nothing named "Pro"), so the
    // unchanged counts below prove that the rows read the whole catalogue, not the filtered view.
    vm().setSelectedManufacturers({QStringLiteral("Soundtoys")});
    vm().setSearchText(QStringLiteral("Pro"));
    for (const auto& [format, count] : expected) {
        // Labels any failure inside the loop with the format's raw value, so a wrong row can be
        // told apart from the others.
        SCOPED_TRACE(PluginFormats::rawValue(format).toStdString());
        EXPECT_EQ(formats.countText(format), count);
        EXPECT_EQ(formats.symbolName(format), PluginFormats::symbolName(format));
        EXPECT_TRUE(SymbolIcons::hasGlyph(formats.symbolName(format)));
        EXPECT_EQ(formats.row(format)->accessibleName(), PluginFormats::rawValue(format));
    }
}

TEST_F(FilterSectionsTest, FormatRowClicksBuildTheFilter)
{
    seedCatalogue();
    // A profile preview is started first so the first format click can show that it ends the
    // preview before it filters.
    profiles().saveProfile(QStringLiteral("Live"), vm().plugins());
    vm().setActiveProfile(profiles().profiles().first());
    FormatFilterSection& formats = *sidebar().formatsSection();
    formats.header()->click();
    ASSERT_TRUE(formats.isExpanded());

    formats.row(PluginFormat::vst3)->click();
    EXPECT_FALSE(vm().activeProfile().has_value()); // the preview ends first
    formats.row(PluginFormat::aax)->click();
    EXPECT_EQ(vm().selectedFormats(), (QSet<PluginFormat>{PluginFormat::vst3, PluginFormat::aax}));
    EXPECT_TRUE(vm().showAllPlugins());
    // 4 = the three VST3 plug-ins plus the one AAX plug-in.
    EXPECT_EQ(vm().totalPluginCount(), 4);
    EXPECT_TRUE(sidebar().actionsSection()->isExpanded());
    for (PluginFormat f : {PluginFormat::vst3, PluginFormat::aax}) {
        EXPECT_EQ(formats.symbolName(f), QStringLiteral("checkmark.circle.fill"));
        EXPECT_TRUE(formats.row(f)->isSelected());
    }
    EXPECT_FALSE(formats.row(PluginFormat::au)->isSelected());

    // Removing one of two keeps the list; removing the last hides it without a maker filter.
    vm().setShowAllPlugins(false);
    // The checkmark follows the selected set, but the row's selected look also needs
    // showAllPlugins, so here the two differ.
    EXPECT_EQ(formats.symbolName(PluginFormat::vst3), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(formats.row(PluginFormat::vst3)->isSelected());
    formats.row(PluginFormat::vst3)->click();
    EXPECT_EQ(vm().selectedFormats(), (QSet<PluginFormat>{PluginFormat::aax}));
    EXPECT_FALSE(vm().showAllPlugins());
    formats.row(PluginFormat::aax)->click();
    EXPECT_TRUE(vm().selectedFormats().isEmpty());
    EXPECT_FALSE(vm().showAllPlugins());

    vm().setSelectedManufacturers({QStringLiteral("FabFilter")});
    // The two clicks add AU and then take it away again. The list stays shown only because the
    // FabFilter maker filter is still set.
    formats.row(PluginFormat::au)->click();
    formats.row(PluginFormat::au)->click();
    EXPECT_TRUE(vm().showAllPlugins()); // a maker filter still holds the list

    // Folding the section does not clear the maker filter.
    formats.header()->click();
    EXPECT_FALSE(formats.isExpanded());
    EXPECT_EQ(vm().selectedManufacturers(), QSet<QString>{QStringLiteral("FabFilter")});
}

TEST_F(FilterSectionsTest, ManufacturerTextNarrowsRowsOnly)
{
    seedCatalogue();
    ManufacturerFilterSection& makers = *sidebar().manufacturersSection();
    // With Fatal reporting, any broken model signal or index during the row changes below aborts
    // the test at once.
    QAbstractItemModelTester tester(makers.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    makers.header()->click();
    EXPECT_EQ(makers.listModel()->shownNames(),
              (QStringList{QStringLiteral("FabFilter"), QStringLiteral("Soundtoys"), QStringLiteral("Xfer Records")}));
    EXPECT_EQ(makers.filterField()->placeholderText(), QStringLiteral("Filter manufacturers…"));
    EXPECT_TRUE(makers.filterClearButton()->isHidden());

    // "SO" matches only Soundtoys, so the match ignores case. The text narrows the rows without
    // selecting any maker.
    QTest::keyClicks(makers.filterField(), QStringLiteral("SO"));
    EXPECT_EQ(vm().manufacturerSearchText(), QStringLiteral("SO"));
    EXPECT_EQ(makers.listModel()->shownNames(), QStringList{QStringLiteral("Soundtoys")});
    EXPECT_FALSE(makers.filterClearButton()->isHidden());
    EXPECT_TRUE(vm().selectedManufacturers().isEmpty());

    makers.filterField()->clear();
    // Nothing matches "zzz", yet the section stays visible so the text can still be edited.
    QTest::keyClicks(makers.filterField(), QStringLiteral("zzz"));
    EXPECT_TRUE(makers.listModel()->shownNames().isEmpty());
    EXPECT_TRUE(makers.isVisibleTo(&sidebar()));

    makers.filterClearButton()->click();
    EXPECT_EQ(vm().manufacturerSearchText(), QString());
    EXPECT_EQ(makers.filterField()->text(), QString());
    // The clear button resets both the view model's text and the field, which brings all three
    // makers back.
    EXPECT_EQ(makers.listModel()->rowCount(), 3);
}

TEST_F(FilterSectionsTest, ManufacturerRowsToggleTheFilterAndOpenWebsites)
{
    seedCatalogue();
    ManufacturerFilterSection& makers = *sidebar().manufacturersSection();
    sidebar().show();
    makers.header()->click();
    ManufacturerListView* list = makers.listView();
    // Index 1 is Soundtoys because the rows are sorted by name; the ASSERT guards that order.
    const QModelIndex soundtoys = makers.listModel()->index(1);
    ASSERT_EQ(soundtoys.data().toString(), QStringLiteral("Soundtoys"));
    EXPECT_EQ(soundtoys.data(Qt::ToolTipRole).toString(), QStringLiteral("Visit Soundtoys website"));

    // A click inside a row's check rectangle toggles that maker; a click inside its link rectangle
    // (below) opens the website.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(soundtoys).center());
    EXPECT_EQ(vm().selectedManufacturers(), QSet<QString>{QStringLiteral("Soundtoys")});
    EXPECT_TRUE(vm().showAllPlugins());
    EXPECT_TRUE(soundtoys.data(ManufacturerListModel::SelectedRole).toBool());
    EXPECT_FALSE(makers.clearButton()->isHidden());
    EXPECT_EQ(sidebar().filterLineText(), QStringLiteral("Soundtoys"));
    // 2 = Decapitator and Little AlterBoy.
    EXPECT_EQ(vm().totalPluginCount(), 2);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->linkRect(soundtoys).center());
    ASSERT_EQ(m_workspace->opened().size(), 1);
    EXPECT_EQ(m_workspace->opened().first(), manufacturerWebsiteURL(QStringLiteral("Soundtoys")));
    EXPECT_EQ(vm().selectedManufacturers().size(), 1);

    // Deselecting the last maker hides the list even while formats stay selected.
    vm().setSelectedFormats({PluginFormat::au});
    // Unlike format rows, which keep the list shown while a maker filter holds, removing the last
    // maker hides the list even though AU is still selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(soundtoys).center());
    EXPECT_TRUE(vm().selectedManufacturers().isEmpty());
    EXPECT_FALSE(vm().showAllPlugins());

    makers.toggleManufacturer(QStringLiteral("FabFilter"));
    // The clear button empties only the maker filter and leaves the format filter in place.
    makers.clearButton()->click();
    EXPECT_TRUE(vm().selectedManufacturers().isEmpty());
    EXPECT_FALSE(vm().showAllPlugins());
    EXPECT_TRUE(makers.clearButton()->isHidden());
    EXPECT_EQ(vm().selectedFormats(), QSet<PluginFormat>{PluginFormat::au});
}

TEST_F(FilterSectionsTest, TwoThousandManufacturersStayOneListView)
{
    // Vendor numbers are zero-padded to four digits, so sorting by name is also sorting by number.
    QList<AudioPlugin> rows;
    for (int i = 0; i < 2000; ++i)
        rows << plugin(QStringLiteral("Plug %1").arg(i), PluginFormat::vst3, true,
                       QStringLiteral("Vendor %1").arg(i, 4, 10, QLatin1Char('0')));
    seed(rows);
    ManufacturerFilterSection& makers = *sidebar().manufacturersSection();
    makers.header()->click();
    EXPECT_EQ(makers.listModel()->rowCount(), 2000);
    EXPECT_LE(makers.listView()->height(), ManufacturerFilterSection::kListMaxHeight);
    // A limit of 60 child widgets shows that the 2000 rows are drawn by one view, not built as a
    // widget each.
    EXPECT_LT(makers.findChildren<QWidget*>().size(), 60); // rows are painted, not built
    // The lower-case "vendor 1999" still finds "Vendor 1999".
    vm().setManufacturerSearchText(QStringLiteral("vendor 1999"));
    EXPECT_EQ(makers.listModel()->shownNames(), QStringList{QStringLiteral("Vendor 1999")});
}

// The wheel over the manufacturer list scrolls the list while it can go that way; at its end
// the sidebar around it moves instead.
TEST_F(FilterSectionsTest, TheWheelPassesFromTheMakerListToTheSidebarAtItsEnds)
{
    QList<AudioPlugin> rows;
    // Forty vendors overflow the list, and the 420-pixel-high sidebar overflows as well, so both
    // have room to scroll.
    for (int i = 0; i < 40; ++i)
        rows << plugin(QStringLiteral("Plug %1").arg(i), PluginFormat::vst3, true,
                       QStringLiteral("Vendor %1").arg(i, 2, 10, QLatin1Char('0')));
    seed(rows);
    sidebar().resize(260, 420);
    sidebar().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar()));
    ManufacturerFilterSection& makers = *sidebar().manufacturersSection();
    makers.header()->click();
    // Waits out the unfold animation so the scroll ranges below are final.
    QTest::qWait(400); // the section has unfolded
    QScrollBar* list = makers.listView()->verticalScrollBar();
    QScrollBar* bar = sidebar().scrollArea()->verticalScrollBar();
    // Both ranges must be non-zero, or the hand-off below could not be seen.
    ASSERT_GT(list->maximum(), 0);
    ASSERT_GT(bar->maximum(), 0);
    // An angle delta of -120 per step is one notch downward, so wheel(1) scrolls down and
    // wheel(-1) scrolls up. sendEvent delivers the event at once, so the values can be checked
    // right after.
    const auto wheel = [&](int steps) {
        QWidget* viewport = makers.listView()->viewport();
        const QPointF at = QPointF(viewport->rect().center());
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    bar->setValue(0);
    list->setValue(0);
    wheel(1);
    EXPECT_GT(list->value(), 0) << "the list scrolls first";
    EXPECT_EQ(bar->value(), 0);
    // With the list already at its bottom, the downward notch can only move the sidebar.
    list->setValue(list->maximum());
    wheel(1);
    EXPECT_EQ(list->value(), list->maximum());
    EXPECT_GT(bar->value(), 0) << "at the list's end the sidebar moves";
    const int sidebarAt = bar->value();
    // With the list at its top, an upward notch moves the sidebar back up.
    list->setValue(0);
    wheel(-1);
    EXPECT_LT(bar->value(), sidebarAt) << "and back up from the list's top";
}

TEST_F(FilterSectionsTest, InvertSelectionShowsWithMakerFilterAndSelection)
{
    seedCatalogue();
    PurplePressButton* invert = sidebar().invertSelectionButton();
    // The button stays hidden with neither a maker filter nor a selection, and still hidden with
    // only the filter; it needs both.
    EXPECT_FALSE(invert->isVisibleTo(&sidebar()));
    vm().setSelectedManufacturers({QStringLiteral("Soundtoys")});
    EXPECT_FALSE(invert->isVisibleTo(&sidebar()));
    // Adds the first plug-in's id to the selection and removes none.
    vm().syncSelectionDelta({vm().plugins().first().id}, {});
    ASSERT_TRUE(invert->isVisibleTo(&sidebar())); // also while the section is folded
    // Inverting selects every plug-in outside Soundtoys and clears the current selection.
    invert->click();
    QSet<QUuid> outside;
    for (const AudioPlugin& p : vm().plugins()) {
        if (p.manufacturer != QStringLiteral("Soundtoys"))
            outside.insert(p.id);
    }
    EXPECT_EQ(vm().persistedSelections(), outside);
    EXPECT_TRUE(vm().selectedPlugins().isEmpty());
}
