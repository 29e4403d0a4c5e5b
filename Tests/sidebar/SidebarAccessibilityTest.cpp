/*
 * Drives the sidebar through Qt's accessibility interfaces only, reading what a screen reader
 * would read and firing the actions it would fire. Each test seeds plugins through the fixture,
 * shows the sidebar and unfolds a section by clicking its header so that its rows exist on screen.
 * It then queries accessible names, states and action interfaces and checks the effects in the
 * view model, the workspace and prompter doubles, the Tab chain or the autostart file on disk.
 */
#include "Platform/MenuBarLoginItem.h"
#include "Platform/linux/XdgAutostartLoginItem.h"
#include "Support/TabStops.h"
#include "catalogue/ManufacturerWebsites.h"
#include "sidebar/ActivityLogView.h"
#include "sidebar/FormatFilterSection.h"
#include "sidebar/ManufacturerFilterSection.h"
#include "sidebar/ManufacturerListModel.h"
#include "sidebar/ManufacturerListView.h"
#include "sidebar/MenuBarSection.h"
#include "sidebar/ProfileRow.h"
#include "sidebar/ProfilesSection.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarFixture.h"
#include "sidebar/StatisticsSection.h"
#include "sidebar/ToggleSwitch.h"
#include "widgets/SectionHeaderButton.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>

/// The sidebar driven through the accessibility interfaces only.
class SidebarAccessibilityTest : public SidebarTest {
protected:
    // Tests dereference the result without a null check, so every object passed here must have an
    // accessible interface.
    static QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
};

// Toggle and press differ on a manufacturer cell: toggle ticks it into the selection as Space
// does, while press opens the maker's website.
TEST_F(SidebarAccessibilityTest, AManufacturersToggleActionTicksItLikeSpace)
{
    seed({plugin(QStringLiteral("Pro-Q"), PluginFormat::vst3, true, QStringLiteral("FabFilter")),
          plugin(QStringLiteral("Decapitator"), PluginFormat::aax, true, QStringLiteral("Soundtoys"))});
    ManufacturerFilterSection& makers = *sidebar().manufacturersSection();
    sidebar().show();
    // Unfolding the section first makes the list rows exist as accessible cells.
    makers.header()->click();
    QAccessibleInterface* list = accessible(makers.listView());
    ASSERT_NE(list->tableInterface(), nullptr);
    // Seeded as FabFilter then Soundtoys, so Soundtoys is expected in row 1, column 0.
    QAccessibleInterface* soundtoys = list->tableInterface()->cellAt(1, 0);
    ASSERT_NE(soundtoys, nullptr);
    EXPECT_EQ(soundtoys->text(QAccessible::Name), QStringLiteral("Soundtoys"));
    EXPECT_TRUE(soundtoys->state().checkable);
    EXPECT_FALSE(soundtoys->state().checked);

    soundtoys->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(vm().selectedManufacturers(), QSet<QString>{QStringLiteral("Soundtoys")});
    // The cell is fetched afresh from the list so its checked state is read after the toggle.
    soundtoys = accessible(makers.listView())->tableInterface()->cellAt(1, 0);
    EXPECT_TRUE(soundtoys->state().checked);

    // The workspace double records opened URLs; exactly one, the Soundtoys site, shows that press
    // did not toggle again.
    soundtoys->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(m_workspace->opened().size(), 1);
    EXPECT_EQ(m_workspace->opened().first(), manufacturerWebsiteURL(QStringLiteral("Soundtoys")));
}

// An assistive "press" on a profile row's button returns before its question is asked.
TEST_F(SidebarAccessibilityTest, ProfileRowButtonsAnswerAnActivationBeforeTheirDialogOpens)
{
    seed({plugin(QStringLiteral("Alpha"), PluginFormat::vst3, true)});
    profiles().saveProfile(QStringLiteral("Live"), vm().plugins());
    sidebar().show();
    sidebar().profilesSection()->header()->click();
    ProfileRow* row = sidebar().profilesSection()->rows().value(0);
    ASSERT_NE(row, nullptr);
    for (QToolButton* button : {row->applyButton(), row->updateButton(), row->exportButton(), row->deleteButton()}) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        // Alerts and file dialog titles are summed, so each button is counted whichever kind of
        // question it asks.
        const qsizetype asked = m_prompter->alerts.size() + m_prompter->fileTitles.size();
        accessible(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(m_prompter->alerts.size() + m_prompter->fileTitles.size(), asked);
        // The prompt is only expected after the event loop runs, and then exactly one more prompt
        // is expected: none at press time, one after.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_prompter->alerts.size() + m_prompter->fileTitles.size(), asked + 1);
    }
}

// Rows made after a save, an import or a delete keep their place in the Tab chain: right after
// "Import Profile" and before the next section, as at start.
TEST_F(SidebarAccessibilityTest, ProfileRowsKeepTheirTabPlaceWhenTheListChanges)
{
    seed({plugin(QStringLiteral("Alpha"), PluginFormat::vst3, true)});
    profiles().saveProfile(QStringLiteral("Live"), vm().plugins());
    sidebar().show();
    sidebar().profilesSection()->header()->click();
    sidebar().formatsSection()->setExpanded(true);
    QCoreApplication::processEvents();
    // For the given row count, checks that each row's five buttons are the Tab stops right after
    // the import button, in row order, with the formats header after the last row.
    const auto expectRowsInPlace = [this](int rows) {
        const QList<QWidget*> stops = tabStops(&sidebar());
        const QList<ProfileRow*> made = sidebar().profilesSection()->rows();
        ASSERT_EQ(made.size(), rows);
        // Starting from the import button's index, each expected button must sit at the next
        // index.
        qsizetype at = stops.indexOf(sidebar().profilesSection()->importButton());
        ASSERT_GE(at, 0);
        for (ProfileRow* row : made) {
            for (QWidget* button :
                 {static_cast<QWidget*>(row->previewButton()), static_cast<QWidget*>(row->applyButton()),
                  static_cast<QWidget*>(row->updateButton()), static_cast<QWidget*>(row->exportButton()),
                  static_cast<QWidget*>(row->deleteButton())}) {
                EXPECT_EQ(stops.indexOf(button), ++at)
                    << row->nameText().toStdString() << " " << button->accessibleName().toStdString();
            }
        }
        // The next stop is the formats section's header.
        EXPECT_EQ(stops.value(at + 1), sidebar().formatsSection()->header());
    };
    expectRowsInPlace(1);
    // Each save adds one row, so the expected count is read back from the profile store: 2, then
    // 3.
    for (const char* name : {"Mixing", "Tracking"}) {
        profiles().saveProfile(QString::fromLatin1(name), vm().plugins());
        QCoreApplication::processEvents();
        SCOPED_TRACE(name);
        expectRowsInPlace(profiles().profiles().size());
    }
    // Deleting one of the three profiles leaves two rows.
    profiles().deleteProfile(profiles().profiles().first());
    QCoreApplication::processEvents();
    expectRowsInPlace(2);
}

TEST_F(SidebarAccessibilityTest, StatisticsNumbersAreReadWithTheirCaptions)
{
    // Three plugins, two enabled and one disabled, give Total 3, Enabled 2 and Disabled 1.
    seed({plugin(QStringLiteral("A"), PluginFormat::vst3, true), plugin(QStringLiteral("B"), PluginFormat::vst3, true),
          plugin(QStringLiteral("C"), PluginFormat::au, false)});
    sidebar().show();
    QStringList names;
    // The numbers are looked for among all the labels' accessible names, in any order.
    for (QLabel* label : sidebar().statisticsSection()->findChildren<QLabel*>())
        names << accessible(label)->text(QAccessible::Name);
    for (const char* expected : {"Total: 3", "Enabled: 2", "Disabled: 1"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected << " in " << names.join(u'|').toStdString();
}

// The scroll areas of the sidebar and the activity log are either no Tab stop or a named one.
TEST_F(SidebarAccessibilityTest, ScrollAreasAreNoNamelessFocusStops)
{
    seed({plugin(QStringLiteral("A"), PluginFormat::vst3, true)});
    ActivityLogView log(activityLog(), prompter());
    // At least two areas are required, so the loop cannot pass without checking anything.
    QList<QScrollArea*> areas = sidebar().findChildren<QScrollArea*>() + log.findChildren<QScrollArea*>();
    ASSERT_GE(areas.size(), 2);
    for (QScrollArea* area : areas) {
        SCOPED_TRACE(area->objectName().toStdString());
        // Tab and Strong focus policies both carry the TabFocus bit; only those areas need a name.
        const bool tabStop = area->focusPolicy() & Qt::TabFocus;
        EXPECT_TRUE(!tabStop || !accessible(area)->text(QAccessible::Name).isEmpty());
    }
}

// A login item a desktop switched off (its entry marked Hidden) reads off on the switch, and
// switching it on through the switch's assistive toggle writes the entry enabled.
TEST_F(SidebarAccessibilityTest, TheLoginSwitchReadsAnEntryMarkedHiddenAsOff)
{
    // The entry is the desktop file named after the login item's identifier under the autostart
    // folder of XDG_CONFIG_HOME.
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") +
                          QLatin1String(MenuBarLoginItem::kIdentifier) + QStringLiteral(".desktop");
    // Hidden=true is the mark that the switch must read as off.
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/x/NoSuchHelper\nHidden=true\n");
    PlatformServices services = m_doubles.services();
    // The login item is pointed at a helper path under home that does not exist.
    services.loginItem = std::make_shared<XdgAutostartLoginItem>(QLatin1String(MenuBarLoginItem::kIdentifier),
                                                                 home() + QStringLiteral("/none/NoSuchHelper"),
                                                                 QStringLiteral("NoSuchHelper"));
    rebuildViewModel(services);
    MenuBarLoginItem::setHelperPathOverride(home() + QStringLiteral("/none/NoSuchHelper"));
    // The scope guard clears the override even when an assertion below ends the test early.
    const auto restore = qScopeGuard([] { MenuBarLoginItem::setHelperPathOverride({}); });
    sidebar().show();
    QAbstractButton* toggle = sidebar().menuBarSection()->launchAtLoginSwitch();
    ASSERT_NE(toggle, nullptr);
    QAccessibleInterface* item = accessible(toggle);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Launch at Login"));
    EXPECT_FALSE(item->state().checked);

    // Turning the switch on through its assistive toggle must rewrite the entry without the
    // Hidden=true mark.
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(accessible(toggle)->state().checked);
    EXPECT_FALSE(QString::fromUtf8(readFile(entry)).contains(QStringLiteral("Hidden=true")));
}
