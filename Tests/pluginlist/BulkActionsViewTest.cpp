/*
 * Drives a BulkActionsView built over the fixture's view model with real mouse, keyboard and
 * accessibility input, then checks what the view model, the list's BulkListModel and the panel's
 * widgets report. The fixture builds the panel lazily on the first panel() call, so a test may
 * seed plugins before or after it exists. collect() adds plugins to the selection as a delta,
 * which is what makes rows appear and flash. Tests that hold a SteppedMotion move animation time
 * themselves with advance(), so flashes, removals and scrolls can be checked at exact moments;
 * turning off the UI_General effect selects the no-motion paths.
 */
#include "pluginlist/BulkActionsView.h"

#include "Support/ScreenReaderSession.h"
#include "pluginlist/BulkListModel.h"
#include "pluginlist/BulkPluginRow.h"
#include "pluginlist/PluginListFixture.h"
#include "widgets/Motion.h"
#include "widgets/SteppedMotion.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

class BulkActionsViewTest : public PluginListTest {
protected:
    // Creates the panel on first use and reuses it afterwards. Showing it at a fixed size and
    // waiting for exposure gives the list real geometry, which visualRect, clicks and viewport
    // grabs depend on. A test that resets m_panel gets a new panel on the next call.
    BulkActionsView& panel()
    {
        if (!m_panel) {
            m_panel = std::make_unique<BulkActionsView>(vm());
            m_panel->resize(900, 500);
            m_panel->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
        }
        return *m_panel;
    }
    // Releases the panel before the base fixture's TearDown, since the panel was constructed over
    // vm().
    void TearDown() override
    {
        m_panel.reset();
        PluginListTest::TearDown();
    }
    // Adds the plugins' ids to the selection as a delta with an empty removal set. Duplicate ids
    // collapse in the QSet, so two variants of one name still arrive as separate ids but a plugin
    // listed twice counts once.
    void collect(const QList<AudioPlugin>& plugins)
    {
        QSet<QUuid> ids;
        for (const AudioPlugin& p : plugins)
            ids.insert(p.id);
        vm().syncSelectionDelta(ids, {});
    }
    // Row rectangle in viewport coordinates, used to aim clicks and to measure row heights and
    // positions.
    QRect rowRect(int row) { return panel().list()->visualRect(panel().listModel()->index(row)); }

    // Empty until panel() is first called; reset to get a fresh panel.
    std::unique_ptr<BulkActionsView> m_panel;
};

/// The panel over stepped motion.
class BulkRowFlashTest : public BulkActionsViewTest {
protected:
    // Lives for the whole test; its advance() calls step the panel's animations by the given
    // milliseconds.
    SteppedMotion motion;
};

TEST_F(BulkRowFlashTest, ANewRowLightsUpSpringsLargerAndFadesOnce)
{
    const AudioPlugin comp = plugin(QStringLiteral("Comp"), PluginFormat::vst3);
    const AudioPlugin eq = plugin(QStringLiteral("EQ"), PluginFormat::vst3);
    seed({comp, eq});
    panel();
    // Collected after the panel exists, so the row arrives as new to the list and starts its
    // flash.
    collect({comp});
    const BulkListModel& model = *panel().listModel();
    const QString name = comp.name;
    EXPECT_EQ(model.flashLevel(name), BulkListModel::kFlashLevel); // lit at once
    EXPECT_EQ(model.flashScale(name), 1.0);                        // and springing from full size

    // The expected curve: a spring with these two parameters, evaluated below at 0.16 s with
    // target 1 and start 0.
    const Motion::Spring spring{0.25, 0.6};
    // The total extra scale of a flash; the expectation on the next check multiplies it by the
    // spring's progress 1 - displacement.
    const qreal grown = BulkListModel::kFlashScale - 1.0;
    motion.advance(160); // near the spring's first peak
    EXPECT_NEAR(model.flashScale(name), 1.0 + grown * (1 - spring.displacementAt(0.16, 1, 0)), 1e-4);
    EXPECT_GT(model.flashScale(name), BulkListModel::kFlashScale); // a spring's overshoot
    EXPECT_EQ(model.flashLevel(name), BulkListModel::kFlashLevel); // still held
    (void)panel().list()->viewport()->grab();                      // drawn grown

    // Moves to the middle of the fade: 160 ms have already passed, so the total elapsed time
    // becomes kFlashHoldMs + kFlashFadeMs / 2.
    motion.advance(BulkListModel::kFlashHoldMs - 160 + BulkListModel::kFlashFadeMs / 2);
    // Halfway through the fade the level is kFlashLevel scaled by 1 minus the easeOut value at
    // progress 0.5.
    EXPECT_NEAR(model.flashLevel(name), BulkListModel::kFlashLevel * (1 - Motion::easeOut().valueForProgress(0.5)),
                0.005);
    EXPECT_LT(model.flashScale(name), 1.0 + grown / 10); // sprung back with the fade
    EXPECT_TRUE(model.isAnyRowFlashing());

    // The second half ends the fade: elapsed time now equals kFlashHoldMs + kFlashFadeMs, and both
    // level and scale are back at rest.
    motion.advance(BulkListModel::kFlashFadeMs / 2);
    EXPECT_EQ(model.flashLevel(name), 0);
    EXPECT_EQ(model.flashScale(name), 1.0);
    EXPECT_FALSE(model.isAnyRowFlashing());

    // Only a name new to the list flashes.
    collect({eq});
    // Comp was already in the list, so collecting EQ leaves Comp's level at 0 while EQ alone
    // starts flashing.
    EXPECT_EQ(model.flashLevel(name), 0);
    EXPECT_EQ(model.flashLevel(eq.name), BulkListModel::kFlashLevel);
}

TEST_F(BulkRowFlashTest, WithoutMotionTheRowKeepsItsSizeAndItsFillGoesOutAfterTheHold)
{
    // With the UI_General effect off the flash has no spring and no fade: the level holds, then
    // drops to 0 in one step.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    const AudioPlugin comp = plugin(QStringLiteral("Comp"), PluginFormat::vst3);
    seed({comp});
    panel();
    collect({comp});
    const BulkListModel& model = *panel().listModel();
    EXPECT_EQ(model.flashLevel(comp.name), BulkListModel::kFlashLevel);
    // One millisecond short of the hold, the row is still fully lit and unscaled.
    motion.advance(BulkListModel::kFlashHoldMs - 1);
    EXPECT_EQ(model.flashLevel(comp.name), BulkListModel::kFlashLevel);
    EXPECT_EQ(model.flashScale(comp.name), 1.0);
    // Two more milliseconds cross the end of the hold, so the level is already 0.
    motion.advance(2);
    EXPECT_EQ(model.flashLevel(comp.name), 0);
    EXPECT_FALSE(model.isAnyRowFlashing());
}

TEST_F(BulkActionsViewTest, GroupsTheSelectionByNameWithFormatBadgesAndChips)
{
    const QList<AudioPlugin> plugins{plugin(QStringLiteral("Comp"), PluginFormat::vst3),
                                     plugin(QStringLiteral("Comp"), PluginFormat::au),
                                     plugin(QStringLiteral("EQ"), PluginFormat::vst3, false)};
    seed(plugins);
    panel();
    // The fatal tester checks every signal the model emits during collect for consistency and
    // aborts the test on the first violation.
    QAbstractItemModelTester tester(panel().listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    collect(plugins);

    // Three plugins under two names: the count label counts plugins, the unique label counts rows.
    EXPECT_EQ(panel().countLabel()->text(), QStringLiteral("3 plugin(s)"));
    EXPECT_EQ(panel().uniqueLabel()->text(), QStringLiteral("(2 unique)"));
    ASSERT_EQ(panel().listModel()->rowCount(), 2);
    const ConsolidatedPlugin* comp = panel().listModel()->entry(0);
    EXPECT_EQ(comp->name, QStringLiteral("Comp"));
    ASSERT_EQ(comp->variants.size(), 2);
    // Comp's variants come in this order, so index 1 is its VST3 variant, the badge clicked below.
    EXPECT_EQ(comp->variants.at(0).badgeLabel(), QStringLiteral("Audio Units"));
    EXPECT_EQ(comp->variants.at(1).badgeLabel(), QStringLiteral("VST3"));
    EXPECT_TRUE(panel().listModel()->isAnyRowFlashing());
    // Comp is new to the list, so it is still flashing right after collect.
    EXPECT_GT(panel().listModel()->flashLevel(QStringLiteral("Comp")), 0.4);
    EXPECT_TRUE(panel().enableButton()->isEnabled());

    // Chips: VST3 fully active; a badge click makes it partial, a chip click full again.
    QAbstractButton* vst3 = panel().formatChip(PluginFormat::vst3);
    ASSERT_NE(vst3, nullptr);
    ASSERT_NE(panel().formatChip(PluginFormat::au), nullptr);
    // Only formats present in the selection get a chip; nothing here is CLAP.
    EXPECT_EQ(panel().formatChip(PluginFormat::clap), nullptr);
    // The row rectangle inset by one pixel top and bottom is the area the badge rectangles are
    // computed in; entry 1 is the VST3 badge.
    const QRect badge = BulkPluginRow::badgeRects(rowRect(0).adjusted(0, 1, 0, -1), comp->variants).at(1);
    const QUuid compVst3 = comp->variants.at(1).id;
    // A badge click takes that single variant out of bulkActiveVariants; EQ's VST3 variant stays
    // active, so VST3 becomes partly active.
    QTest::mouseClick(panel().list()->viewport(), Qt::LeftButton, {}, badge.center());
    EXPECT_FALSE(vm().bulkActiveVariants().contains(compVst3));
    EXPECT_TRUE(vm().isFormatPartiallyActive(PluginFormat::vst3));
    EXPECT_TRUE(panel().listModel()->markedNames().isEmpty()); // the badge does not mark the row
    EXPECT_EQ(panel().listModel()->index(0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Audio Units (active), VST3 (inactive)"));
    EXPECT_EQ(vst3->accessibleDescription(), QStringLiteral("partly active"));
    // A chip click on a partly active format makes every VST3 variant active; the second click on
    // the next lines switches them all off.
    QTest::mouseClick(vst3, Qt::LeftButton);
    EXPECT_TRUE(vm().isFormatFullyActive(PluginFormat::vst3));
    QTest::mouseClick(vst3, Qt::LeftButton);
    EXPECT_EQ(vst3->accessibleDescription(), QStringLiteral("inactive"));
    // With VST3 off, Comp's Audio Units variant is the only one left taking part.
    EXPECT_EQ(vm().bulkActionPlugins().size(), 1); // only Comp (Audio Units) still takes part
}

TEST_F(BulkActionsViewTest, TenActAtOnceElevenAskFirst)
{
    // The two counts sit on either side of kImmediateLimit as checked below: 10 takes the
    // immediate path, 11 the confirmation path.
    for (int count : {10, 11}) {
        SCOPED_TRACE(count);
        // Each pass starts with a new panel and an empty command log, so the counts below belong
        // to this pass only.
        m_panel.reset();
        m_runner->clear();
        const QList<AudioPlugin> disabled = numbered(count, PluginFormat::vst3, false);
        QList<AudioPlugin> all = disabled;
        // An already enabled plugin joins the selection; enabling it changes nothing, so the
        // request holds only the count disabled ones.
        all.append(plugin(QStringLiteral("Already On")));
        seed(all);
        vm().clearSelection();
        collect(all);
        QSignalSpy requests(&panel(), &BulkActionsView::bulkConfirmationRequested);
        QTest::mouseClick(panel().enableButton(), Qt::LeftButton);
        settle();
        if (count <= BulkActionsView::kImmediateLimit) {
            EXPECT_EQ(requests.count(), 0);
            EXPECT_EQ(m_runner->commands().size(), 1); // one batch script
        } else {
            ASSERT_EQ(requests.count(), 1);
            EXPECT_EQ(requests.first().at(0).value<BulkAction>(), BulkAction::enable);
            // Only the plug-ins that change.
            EXPECT_EQ(requests.first().at(1).value<QList<AudioPlugin>>().size(), count);
            // Nothing runs before the confirmation is answered.
            EXPECT_TRUE(m_runner->commands().isEmpty());
        }
    }
}

TEST_F(BulkActionsViewTest, DeleteAlwaysAsksAndNothingToDoStartsNothing)
{
    const AudioPlugin on = plugin(QStringLiteral("Solo"));
    seed({on});
    collect({on});
    QSignalSpy requests(&panel(), &BulkActionsView::bulkConfirmationRequested);

    QTest::mouseClick(panel().enableButton(), Qt::LeftButton); // already enabled: nothing to do
    settle();
    EXPECT_EQ(requests.count(), 0);
    EXPECT_TRUE(m_runner->commands().isEmpty());

    // Delete asks for confirmation even for a single plugin.
    QTest::mouseClick(panel().deleteButton(), Qt::LeftButton);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.first().at(0).value<BulkAction>(), BulkAction::delete_);
    EXPECT_EQ(requests.first().at(1).value<QList<AudioPlugin>>().first().id, on.id);

    // With every variant switched off there is nothing to delete: no dialog.
    vm().toggleBulkVariant(on.id);
    QTest::mouseClick(panel().deleteButton(), Qt::LeftButton);
    EXPECT_EQ(requests.count(), 1);

    // With the selection empty, all three action buttons disable.
    vm().clearSelection();
    EXPECT_FALSE(panel().enableButton()->isEnabled());
    EXPECT_FALSE(panel().disableButton()->isEnabled());
    EXPECT_FALSE(panel().deleteButton()->isEnabled());
}

TEST_F(BulkActionsViewTest, ActionsAreDisabledWhileAnOperationRuns)
{
    const QList<AudioPlugin> plugins{plugin(QStringLiteral("A")), plugin(QStringLiteral("B"))};
    seed(plugins);
    collect(plugins);
    panel();
    bool enabledDuringRun = true;
    // The callback runs while the command executes, so it samples the button state during the run;
    // after settle the button is enabled again.
    m_runner->setOnRun([&](const QString&) { enabledDuringRun = panel().disableButton()->isEnabled(); });
    QTest::mouseClick(panel().disableButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_runner->commands().size(), 1);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(panel().disableButton()->isEnabled());
}

// Pressed from the keyboard, an action keeps the keyboard on its button (not on the format chip
// after it) and says how it went there.
TEST_F(BulkActionsViewTest, AnActionFromTheKeyboardKeepsItsFocusAndSaysTheOutcome)
{
    const QList<AudioPlugin> plugins{plugin(QStringLiteral("A")), plugin(QStringLiteral("B"), PluginFormat::au)};
    seed(plugins);
    collect(plugins);
    panel().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
    ASSERT_FALSE(vm().selectedFormatsInBulk().isEmpty());
    // Each step pairs an action button with the outcome text expected on it afterwards.
    struct Step {
        QPushButton* button;
        const char* told;
    };
    // Disable runs first and enable second, so each step changes both plugins.
    for (const Step& step :
         {Step{panel().disableButton(), "2 plugin(s) disabled"}, Step{panel().enableButton(), "2 plugin(s) enabled"}}) {
        SCOPED_TRACE(step.told);
        step.button->setFocus(Qt::TabFocusReason);
        QWidget* focusDuringRun = nullptr;
        // Records the focus widget while the command runs and forwards the command to the sandbox
        // runner, so the plugins really change state between the steps.
        m_runner->setOnRun([&focusDuringRun, sandbox = m_sandboxRunner](const QString& command) {
            focusDuringRun = QApplication::focusWidget();
            sandbox->run(command);
        });
        QTest::keyClick(step.button, Qt::Key_Space);
        settle();
        ASSERT_NE(focusDuringRun, nullptr);
        // Focus on a widget that is not a button passes; focus on any button other than the one
        // pressed fails, with its class and accessible name in the message.
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(focusDuringRun) && focusDuringRun != step.button)
            << "the focus went to " << focusDuringRun->metaObject()->className() << " "
            << focusDuringRun->accessibleName().toStdString();
        EXPECT_TRUE(step.button->hasFocus());
        // The outcome is reported through the pressed button's accessible description.
        EXPECT_EQ(step.button->accessibleDescription(), QString::fromLatin1(step.told));
    }
}

TEST_F(BulkActionsViewTest, MarkedRowsAreRemovedFromTheList)
{
    const QList<AudioPlugin> plugins{plugin(QStringLiteral("Alpha"), PluginFormat::vst3),
                                     plugin(QStringLiteral("Alpha"), PluginFormat::au), plugin(QStringLiteral("Beta"))};
    seed(plugins);
    collect(plugins);
    EXPECT_FALSE(panel().removeMarkedButton()->isVisibleTo(&panel()));
    // A click 20 px right of and 8 px below the row's top-left corner marks Alpha's row.
    QTest::mouseClick(panel().list()->viewport(), Qt::LeftButton, {}, rowRect(0).topLeft() + QPoint(20, 8));
    EXPECT_TRUE(panel().listModel()->isMarked(QStringLiteral("Alpha")));
    ASSERT_TRUE(panel().removeMarkedButton()->isVisibleTo(&panel()));
    EXPECT_EQ(panel().removeMarkedButton()->text(), QStringLiteral("Remove 1 from list"));
    QTest::mouseClick(panel().removeMarkedButton(), Qt::LeftButton);
    // Removing the marked row takes both Alpha variants out of the persisted selection, leaving
    // only Beta's id.
    EXPECT_EQ(vm().persistedSelections(), QSet<QUuid>{plugins.at(2).id});
    EXPECT_FALSE(panel().removeMarkedButton()->isVisibleTo(&panel()));
    EXPECT_EQ(panel().countLabel()->text(), QStringLiteral("1 plugin(s)"));

    // Clear All empties the persisted selection and the list.
    QTest::mouseClick(panel().clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(vm().persistedSelections().isEmpty());
    EXPECT_EQ(panel().listModel()->rowCount(), 0);
}

// "Remove Waves" takes the WaveShell rows out over a quarter second (they fade and close up,
// then leave the selection); without motion they leave at once.
TEST_F(BulkActionsViewTest, TheWaveShellRowsLeaveWithMotionOrAtOnce)
{
    const AudioPlugin shell = plugin(QStringLiteral("WaveShell1-VST3 14.0"), PluginFormat::vst3);
    const AudioPlugin other = plugin(QStringLiteral("Pro-Q"), PluginFormat::vst3);
    seed({shell, other});
    // Runs once with motion and once without; each pass collects again because the previous pass
    // ends by clearing the selection.
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "with motion" : "without motion");
        // A new SteppedMotion for each pass.
        SteppedMotion motion;
        QApplication::setEffectEnabled(Qt::UI_General, moving);
        collect({shell, other});
        settle();
        auto* removeWaves = panel().findChild<QPushButton*>(QStringLiteral("removeWavesButton"));
        ASSERT_NE(removeWaves, nullptr);
        // The shell's row index depends on the list's order, so it is found by name.
        const int shellRow = panel().listModel()->entry(0)->name == shell.name ? 0 : 1;
        const int fullHeight = rowRect(shellRow).height();
        QTest::mouseClick(removeWaves, Qt::LeftButton);
        if (moving) {
            // With motion the shell is still selected when the removal starts; it leaves the
            // selection only when the animation ends.
            EXPECT_TRUE(vm().persistedSelections().contains(shell.id)) << "still there as it starts to leave";
            // At half of kWavesRemovalMs the row has shrunk but not closed, and its leaving level
            // is above 0.
            motion.advance(BulkActionsView::kWavesRemovalMs / 2);
            const int halfway = rowRect(shellRow).height();
            EXPECT_GT(halfway, 0);
            EXPECT_LT(halfway, fullHeight);
            EXPECT_GT(panel().listModel()->leavingLevel(shell.name), 0.0);
            // The extra 20 ms go past the end of the removal so it surely finishes.
            motion.advance(BulkActionsView::kWavesRemovalMs / 2 + 20);
        }
        // Both passes end in the same state: the shell gone from the selection and the list, and
        // the warning hidden.
        EXPECT_EQ(panel().listModel()->leavingLevel(shell.name), 0.0);
        EXPECT_EQ(vm().persistedSelections(), QSet<QUuid>{other.id});
        EXPECT_EQ(panel().listModel()->rowCount(), 1);
        EXPECT_FALSE(panel().waveShellWarning()->isVisibleTo(&panel()));
        vm().clearSelection();
        settle();
    }
}

TEST_F(BulkActionsViewTest, WavesNotices)
{
    AudioPlugin shell = plugin(QStringLiteral("WaveShell1-VST3 14.0"), PluginFormat::vst3);
    AudioPlugin bundle = plugin(QStringLiteral("CLA-2A"), PluginFormat::wavesBundle);
    AudioPlugin spaced = plugin(QStringLiteral("Wave Shell Thing"), PluginFormat::vst3);
    seed({shell, bundle, spaced});

    // A name that only looks similar when spaced out shows neither notice.
    collect({spaced});
    EXPECT_FALSE(panel().waveShellWarning()->isVisibleTo(&panel()));
    EXPECT_FALSE(panel().wavesNotice()->isVisibleTo(&panel()));

    // Collecting adds to the selection, so the bundle joins the earlier plugin and the wavesNotice
    // shows.
    collect({bundle});
    EXPECT_TRUE(panel().wavesNotice()->isVisibleTo(&panel()));
    vm().toggleBulkVariant(bundle.id); // an inactive variant is not disabled
    EXPECT_FALSE(panel().wavesNotice()->isVisibleTo(&panel()));

    // Adding the shell shows the waveShellWarning.
    collect({shell});
    ASSERT_TRUE(panel().waveShellWarning()->isVisibleTo(&panel()));
    // The warning's inner child with this object name is what takes the click.
    auto* warning = panel().waveShellWarning()->findChild<QWidget*>(QStringLiteral("waveShellWarning"));
    ASSERT_NE(warning, nullptr);
    // Clicking it takes the shell out of the selection but leaves the bundle, and the warning
    // hides.
    QTest::mouseClick(warning, Qt::LeftButton, {}, warning->rect().center());
    EXPECT_FALSE(vm().persistedSelections().contains(shell.id));
    EXPECT_TRUE(vm().persistedSelections().contains(bundle.id));
    EXPECT_FALSE(panel().waveShellWarning()->isVisibleTo(&panel()));
}

TEST_F(BulkActionsViewTest, ListHeightFollowsThePaneHeightUnlessExpanded)
{
    // The pane height sets the list's maximum height exactly; expanding lifts the cap to
    // QWIDGETSIZE_MAX.
    panel().setPaneHeight(140);
    EXPECT_EQ(panel().list()->maximumHeight(), 140);
    panel().setExpandFull(true);
    EXPECT_EQ(panel().list()->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(BulkActionsViewTest, AutoScrollFollowsGrowingCountsOnly)
{
    SteppedMotion motion; // effects on: the scroll moves
    QList<AudioPlugin> plugins;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        plugins.append(plugin(QString::fromLatin1(name)));
    seed(plugins);
    // Five of the six plugins are collected; F is kept back to make the count rise later.
    collect(plugins.mid(0, 5));
    // A 40 px pane is too short for five rows, so the list has room to scroll.
    panel().setPaneHeight(40);
    settle();
    // Lists the property animations on the vertical scroll bar that are running right now.
    auto running = [this] {
        QList<QPropertyAnimation*> list;
        for (auto* animation : panel().list()->verticalScrollBar()->findChildren<QPropertyAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running)
                list.append(animation);
        }
        return list;
    };
    // Settles first so any scroll started by the last change has begun.
    auto scrollStarted = [&running] {
        settle();
        return !running().isEmpty();
    };
    // Jumps each running animation to its end, then settles so the scroll bar takes the final
    // value.
    auto finishScroll = [&running] {
        for (auto* animation : running())
            animation->setCurrentTime(animation->duration());
        settle();
    };
    EXPECT_EQ(panel().previousBulkCount(), 0); // the count at appearance is not recorded

    // The first change scrolls even though the list shrank (0 < 4).
    vm().deselectPluginsByName(QStringLiteral("E"));
    // Removing E records 4 as the previous count.
    EXPECT_EQ(panel().previousBulkCount(), 4);
    EXPECT_TRUE(scrollStarted());
    finishScroll();

    // A falling count only records itself; a rising one scrolls to the new last entry.
    vm().deselectPluginsByName(QStringLiteral("D"));
    // 4 to 3 is a falling count: it is recorded but no scroll starts.
    EXPECT_EQ(panel().previousBulkCount(), 3);
    EXPECT_FALSE(scrollStarted());
    // Adding F raises the count from 3 to 4, which starts a scroll to the new last entry.
    collect({plugins.at(5)});
    EXPECT_EQ(panel().previousBulkCount(), 4);
    EXPECT_TRUE(scrollStarted());
    finishScroll();
    QScrollBar* bar = panel().list()->verticalScrollBar();
    // The finished scroll leaves the bar at its maximum, the bottom of the list.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Without motion the list is at its newest entry at once: no scroll animation runs.
TEST_F(BulkActionsViewTest, WithoutMotionTheListJumpsToItsNewestEntry)
{
    QList<AudioPlugin> plugins;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        plugins.append(plugin(QString::fromLatin1(name)));
    seed(plugins);
    collect(plugins.mid(0, 2));
    panel().setPaneHeight(40);
    settle();
    // The global effect flag is saved here and restored on the last line.
    const bool effectsWere = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, false);
    // Adds the remaining four plugins, C to F, with motion off.
    collect(plugins.mid(2));
    settle();
    QScrollBar* bar = panel().list()->verticalScrollBar();
    // The list overflows, and it is at its end with no animation object created.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->findChildren<QPropertyAnimation*>().isEmpty());
    QApplication::setEffectEnabled(Qt::UI_General, effectsWere);
}

TEST_F(BulkActionsViewTest, AutoScrollEndsOnWholeRows)
{
    QList<AudioPlugin> plugins;
    for (int i = 0; i < 12; ++i)
        plugins.append(plugin(QStringLiteral("Plug %1").arg(i, 2, 10, QLatin1Char('0'))));
    seed(plugins);
    collect(plugins.mid(0, 3));
    settle();
    QListView* list = panel().list();
    // Pitch is the distance between row tops, so it includes any spacing between rows.
    const int pitch = rowRect(1).top() - rowRect(0).top();
    ASSERT_GT(pitch, 0);
    // Each height is three rows plus a part row; with a 24 px pitch, for example, the pane heights
    // are 84, 80 and 73.
    for (int extra : {pitch / 2, pitch / 3, 1}) { // list heights between whole rows
        SCOPED_TRACE(extra);
        panel().setPaneHeight(3 * pitch + extra);
        // Plugins are collected in order, so the current row count is the index of the next unused
        // plugin.
        collect({plugins.at(panel().listModel()->rowCount())});
        settle();
        // Ends every scroll animation at once instead of waiting for it.
        for (auto* animation : list->verticalScrollBar()->findChildren<QPropertyAnimation*>())
            animation->setCurrentTime(animation->duration());
        settle();
        const int rows = panel().listModel()->rowCount();
        const QRect viewport = list->viewport()->rect();
        // The newest row is whole at the end, and the top row is whole too.
        EXPECT_TRUE(viewport.contains(rowRect(rows - 1)))
            << rowRect(rows - 1).top() << "..." << rowRect(rows - 1).bottom();
        for (int row = 0; row < rows; ++row) {
            const QRect rect = rowRect(row);
            // Rows wholly above or below the viewport are skipped; every row that is at least
            // partly visible must be fully inside it.
            if (rect.bottom() < viewport.top() || rect.top() > viewport.bottom())
                continue;
            EXPECT_TRUE(viewport.contains(rect)) << "row " << row << " at " << rect.top() << "..." << rect.bottom();
        }
    }
}

// Two bundles of one name and format (one in a system folder, one in the home folder) show
// the same badge twice: each badge names its bundle's place, to the pointer and to a reader.
TEST_F(BulkActionsViewTest, TwinBadgesAreToldApartByTheirBundlesPlaces)
{
    const AudioPlugin system = plugin(QStringLiteral("Twin"), PluginFormat::vst3);
    // A second plugin with the same name and format, placed under the user's home folder by usr().
    AudioPlugin own = record(QStringLiteral("Twin"), PluginFormat::vst3, true, QStringLiteral("Acme"));
    own.originalPath = own.currentPath = usr(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Twin.vst3"));
    // The bundle is created on disk at that path.
    makeBundle(own.currentPath);
    seed({system, own});
    panel();
    collect({system, own});
    // One name gives one row, with two variants that show the same badge label.
    ASSERT_EQ(panel().listModel()->rowCount(), 1);
    const ConsolidatedPlugin* twin = panel().listModel()->entry(0);
    ASSERT_EQ(twin->variants.size(), 2);
    ASSERT_EQ(twin->variants.at(0).badgeLabel(), twin->variants.at(1).badgeLabel());

    QListView* list = panel().list();
    // The accessible list is read as a table: cell 0,0 is the row, and its children are the
    // badges.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list)->tableInterface()->cellAt(0, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->childCount(), 2);
    const QList<QRect> badges = BulkPluginRow::badgeRects(rowRect(0).adjusted(0, 1, 0, -1), twin->variants);
    QStringList places;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString place = row->child(i)->text(QAccessible::Description);
        places.append(place);
        EXPECT_EQ(row->child(i)->text(QAccessible::Name), QStringLiteral("VST3"));
        // A tooltip event at each badge's centre must show the same text the badge gives as its
        // accessible description.
        QHelpEvent hover(QEvent::ToolTip, badges.at(i).center(), list->viewport()->mapToGlobal(badges.at(i).center()));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        EXPECT_EQ(QToolTip::text(), place);
        QToolTip::hideText();
    }
    // Both lists are sorted so the comparison does not depend on which variant comes first.
    places.sort();
    QStringList expected{system.currentPath, own.currentPath};
    expected.sort();
    EXPECT_EQ(places, expected);
}

// Moving onto a badge is heard as a move of focus to it, and switching a badge or marking a row
// as the state change of what was switched (inside a screen-reader session).
TEST_F(BulkActionsViewTest, ScreenReaderHearsTheBadges)
{
    // The test is skipped unless a screen-reader session is available.
    RACKHAND_REQUIRE_SCREEN_READER();
    const QList<AudioPlugin> plugins{plugin(QStringLiteral("Comp"), PluginFormat::vst3),
                                     plugin(QStringLiteral("Comp"), PluginFormat::au)};
    seed(plugins);
    panel().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
    collect(plugins);
    QListView* list = panel().list();
    list->setFocus();
    list->setCurrentIndex(panel().listModel()->index(0));
    // The log records accessibility events from here on.
    AccessibleEventLog log;

    // Right moves from the row to its first badge, heard as one focus event on a checkbox.
    QTest::keyClick(list, Qt::Key_Right);
    QList<AccessibleEventLog::Heard> focus = log.of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus.first().role, QAccessible::CheckBox);
    EXPECT_EQ(focus.first().name, QStringLiteral("Audio Units"));
    EXPECT_TRUE(focus.first().state.focused);
    QAccessibleInterface* badge = focus.first().object;

    log.clear();
    // Space toggles the focused badge: the event flags checked as changed, and the new state is
    // unchecked because the variant was active.
    QTest::keyClick(list, Qt::Key_Space);
    QList<AccessibleEventLog::Heard> changes = log.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().object, badge);
    EXPECT_TRUE(changes.first().changed.checked);
    EXPECT_FALSE(changes.first().state.checked);

    log.clear();
    // A second Right moves to the next badge.
    QTest::keyClick(list, Qt::Key_Right);
    focus = log.of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus.first().name, QStringLiteral("VST3"));
    log.clear();
    // Two Lefts go back past the first badge to the row, so two focus events are heard and the
    // last one is on the row.
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left);
    focus = log.of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 2);
    EXPECT_EQ(focus.last().role, QAccessible::ListItem);
    EXPECT_EQ(focus.last().name, QStringLiteral("Comp"));
    QAccessibleInterface* row = focus.last().object;

    // Space on the row marks its name: a tick of the row, heard on the row.
    log.clear();
    QTest::keyClick(list, Qt::Key_Space);
    changes = log.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().object, row);
    EXPECT_TRUE(changes.first().state.checked);
    // Any event the log could not resolve is printed one per line on failure.
    EXPECT_TRUE(log.unresolved.isEmpty()) << log.unresolved.join(u'\n').toStdString();
}
