/*
 * Tests the main window's ContentView through the ShellTest fixture, which supplies the catalogue,
 * a scripted prompter, a local update server, the seams that build sheets, and paths under sys().
 * The tests cover the window's layout and the start-up sequence, which scans, checks for updates,
 * shows onboarding and offers new plug-ins. They also cover bulk enable, disable and delete
 * confirmations, how catalogue and command errors reach the single error alert, and the reset path
 * that arms a hidden key sequence. Most tests call showAndWaitForStartup first; closeView followed
 * by another start models a new launch. Alerts are read from prompter->alerts and answered from
 * prompter->nextAnswers, and loggedActions shows what the model did.
 */
#include "shell/ContentView.h"

#include "Platform/DefaultsStore.h"
#include "Support/Eventually.h"
#include "Support/ExecSql.h"
#include "pluginlist/MainContentView.h"
#include "shell/AlertExpectations.h"
#include "shell/HiddenKeySequence.h"
#include "shell/NewPluginsBanner.h"
#include "shell/NewPluginsOffer.h"
#include "shell/ShellFixture.h"
#include "shell/UpdateBanner.h"

#include <QDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include <algorithm>

namespace {

// Adds helpers that put VST3 bundles on disk under sys() and build matching catalogue records,
// plus a sorted name list for comparing plug-in sets.
class ContentViewTest : public ShellTest {
protected:
    // Installed location of a VST3 bundle. disabledVst3 gives the same bundle name under the
    // central Disabled folder.
    QString vst3(const QString& name) const { return sys("/Library/Audio/Plug-Ins/VST3/") + name + ".vst3"; }
    QString disabledVst3(const QString& name) const
    {
        return sys("/Library/Audio/Plug-Ins/Disabled/VST3/") + name + ".vst3";
    }

    /// A VST3 bundle on disk and its record.
    AudioPlugin enabledBundle(const QString& name)
    {
        // The bundle is created on disk so that a scan or a move finds it; the record points at
        // the same path.
        makeBundle(vst3(name));
        return pluginRecord({.name = name, .originalPath = vst3(name)});
    }
    /// A VST3 bundle in the central Disabled folder and its record.
    AudioPlugin disabledBundle(const QString& name)
    {
        // The record keeps originalPath at the installed location and currentPath in Disabled,
        // with isEnabled false.
        makeBundle(disabledVst3(name));
        return pluginRecord(
            {.name = name, .originalPath = vst3(name), .currentPath = disabledVst3(name), .isEnabled = false});
    }

    // Sorts the names so that comparisons do not depend on the order in which the model lists
    // plug-ins.
    QStringList names(const QList<AudioPlugin>& plugins) const
    {
        QStringList list;
        for (const AudioPlugin& p : plugins)
            list.append(p.name);
        list.sort();
        return list;
    }

    /// Lets queued work (the error alert) run.
    static void settle() { QTest::qWait(20); }
};

} // namespace

// --- Layout and state ---

TEST_F(ContentViewTest, OwnsItsStateAndLaysOutSidebarAndDetailColumn)
{
    ContentView& v = view();
    EXPECT_EQ(&v.updateChecker(), &checker);
    EXPECT_EQ(&v.uadCleanup(), &uad());
    ASSERT_NE(v.splitter(), nullptr);
    // Exactly two splitter columns: the sidebar first, then the detail column that holds both
    // banners and the main content.
    ASSERT_EQ(v.splitter()->count(), 2);
    QWidget* sidebarColumn = v.splitter()->widget(0);
    // The sidebar column is bounded to 250–400 pixels; at a window width of 1200 it opens at its
    // minimum of 250.
    EXPECT_EQ(sidebarColumn->minimumWidth(), 250);
    EXPECT_EQ(sidebarColumn->maximumWidth(), 400);
    EXPECT_TRUE(sidebarColumn->isAncestorOf(v.sidebar()));
    QWidget* detail = v.splitter()->widget(1);
    EXPECT_TRUE(detail->isAncestorOf(v.updateBanner()));
    EXPECT_TRUE(detail->isAncestorOf(v.newPluginsBanner()));
    EXPECT_TRUE(detail->isAncestorOf(v.mainContent()));
    EXPECT_FALSE(v.showingError());
    EXPECT_FALSE(v.showingBulkWarning());
    EXPECT_FALSE(v.pendingBulkAction().has_value());
    // Width checks need a sized, shown window; before show the splitter has not laid out its
    // columns.
    v.resize(1200, 800);
    v.show();
    EXPECT_EQ(sidebarColumn->width(), 250);
    // Both banners start hidden until there is something to show.
    EXPECT_FALSE(v.updateBanner()->isVisible());
    EXPECT_FALSE(v.newPluginsBanner()->isVisible());
}

TEST_F(ContentViewTest, NavigationTitleNamesTheOneSelectedFormat)
{
    PluginManagerViewModel& model = view().pluginManager();
    // Exactly one selected format gives that format's display name. No selection, or several
    // formats, gives "All Plugins".
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("All Plugins"));
    model.setSelectedFormats({PluginFormat::aax});
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("AAX"));
    model.setSelectedFormats({PluginFormat::au});
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("Audio Units"));
    model.setSelectedFormats({PluginFormat::au, PluginFormat::vst3});
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("All Plugins"));
    model.setSelectedFormats({});
    EXPECT_EQ(view().navigationTitle(), QStringLiteral("All Plugins"));
}

// --- Start-up ---

TEST_F(ContentViewTest, FirstStartWithoutProfilesScansAndChecksButOffersNothing)
{
    // The test expects an empty error string. The existing row makes the later scan report Alpha
    // and Beta as newly detected.
    EXPECT_EQ(db().replaceAllPlugins({pluginRecord({.name = "Old", .originalPath = vst3("Old")})}),
              QString()); // not a first-ever scan
    enabledBundle(QStringLiteral("Alpha"));
    enabledBundle(QStringLiteral("Beta"));
    ASSERT_TRUE(showAndWaitForStartup());
    EXPECT_TRUE(view().startupSequenceRan());
    EXPECT_EQ(view().pluginManager().plugins().size(), 2);
    EXPECT_EQ(view().pluginManager().newlyDetectedPlugins().size(), 2);
    // With no profiles, the new plug-ins are detected but not offered, and no keys are left
    // pending.
    EXPECT_FALSE(view().newPlugins().showBanner());
    EXPECT_TRUE(view().profileManager().pendingNewPluginKeys().isEmpty());
    // The update check ran alongside.
    RACKHAND_ASSERT_EVENTUALLY_EQ(server.requests().size(), 1, 5000);
    EXPECT_EQ(server.requests().first().path, "/check-update");
    // Shown again (a restore): no second start-up.
    view().hide();
    view().show();
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ContentViewTest, WithAProfileNewAndStillPendingPluginsAreOffered)
{
    // The profile exists before start-up so that the offer has a profile to preselect.
    view().profileManager().saveProfile(QStringLiteral("Live"), {});
    const QUuid live = view().profileManager().profiles().first().id;
    EXPECT_EQ(db().replaceAllPlugins({pluginRecord({.name = "Old", .originalPath = vst3("Old")})}), QString());
    enabledBundle(QStringLiteral("Alpha"));
    // Beta is installed disabled but still counts as new and is offered alongside Alpha.
    disabledBundle(QStringLiteral("Beta"));
    ASSERT_TRUE(showAndWaitForStartup());

    const NewPluginsOffer& offer = view().newPlugins();
    EXPECT_TRUE(offer.showBanner());
    EXPECT_EQ(names(offer.detectedNewPlugins()), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(offer.selectedProfiles(), QSet<QUuid>{live});
    EXPECT_EQ(offer.selectedPluginIds().size(), 2);
    EXPECT_EQ(offer.selectedFormats(), QSet<PluginFormat>{PluginFormat::vst3});
    // Pending keys take the form name|format, such as "Alpha|VST3", and persist until the offer is
    // settled.
    EXPECT_EQ(view().profileManager().pendingNewPluginKeys(), (QSet<QString>{"Alpha|VST3", "Beta|VST3"}));
    EXPECT_TRUE(view().newPluginsBanner()->isVisible());
    EXPECT_TRUE(view().newPluginsBanner()->text().startsWith(QStringLiteral("2 new plugins detected: ")));
    // The banner's button presents the sheet; Escape closes it and keeps the offer.
    RACKHAND_ASSERT_EVENTUALLY_EQ(view().newPluginsBanner()->maximumHeight(), QWIDGETSIZE_MAX, 2000); // slid in
    QTest::qWait(20);
    EXPECT_GE(view().newPluginsBanner()->addButton()->height(), 15);
    QTest::mouseClick(view().newPluginsBanner()->addButton(), Qt::LeftButton);
    ASSERT_NE(view().newPluginsSheet(), nullptr);
    EXPECT_TRUE(view().newPluginsSheet()->isVisible());
    // Rejecting the sheet clears the view's pointer to it but leaves the offer, banner and pending
    // keys in place.
    view().newPluginsSheet()->reject();
    EXPECT_EQ(view().newPluginsSheet(), nullptr);
    EXPECT_TRUE(view().newPlugins().showBanner());
    EXPECT_FALSE(view().profileManager().pendingNewPluginKeys().isEmpty());

    // Next start: nothing new, Beta uninstalled; Alpha is still pending and offered again.
    closeView();
    QDir(disabledVst3(QStringLiteral("Beta"))).removeRecursively();
    ASSERT_TRUE(showAndWaitForStartup());
    EXPECT_TRUE(view().pluginManager().newlyDetectedPlugins().isEmpty());
    EXPECT_TRUE(view().newPlugins().showBanner());
    // The scan finds nothing new, yet Alpha is offered again from the pending keys; Beta, no
    // longer on disk, drops out.
    EXPECT_EQ(names(view().newPlugins().detectedNewPlugins()), QStringList{"Alpha"});
}

TEST_F(ContentViewTest, OnboardingShowsUntilASheetHasBeenDismissed)
{
    // The seam counts how many sheets are built and keeps a QPointer, which becomes null if the
    // dialog is deleted.
    int built = 0;
    QPointer<QDialog> shown;
    seams.onboardingSheet = [&](const PlatformServices&, QWidget* parent) {
        ++built;
        shown = new QDialog(parent);
        return shown.data();
    };
    // Onboarding is due before the first start because the completion flag is unset.
    EXPECT_TRUE(view().showingOnboarding());
    ASSERT_TRUE(showAndWaitForStartup());
    RACKHAND_ASSERT_EVENTUALLY(shown && shown->isVisible(), 2000);
    EXPECT_EQ(view().onboardingSheet(), shown.data());
    // The flag is not written while the sheet is still open.
    EXPECT_FALSE(defaults->value(DefaultsStore::standardSuite(), "onboardingComplete").isValid());
    shown->reject(); // closed any way at all
    EXPECT_TRUE(defaults->value(DefaultsStore::standardSuite(), "onboardingComplete").toBool());
    EXPECT_FALSE(view().showingOnboarding());

    closeView();
    // The stored flag carries over to the next start: onboarding stays off.
    EXPECT_FALSE(view().showingOnboarding());
    ASSERT_TRUE(showAndWaitForStartup());
    QTest::qWait(20);
    // Across two starts only one sheet was ever built.
    EXPECT_EQ(built, 1);
}

TEST_F(ContentViewTest, WithoutAnOnboardingSheetNothingIsShownOrStored)
{
    ASSERT_TRUE(showAndWaitForStartup());
    QTest::qWait(20);
    // These seams build no sheet, so showingOnboarding stays true and the flag is never written,
    // not even as false.
    EXPECT_EQ(view().onboardingSheet(), nullptr);
    EXPECT_TRUE(view().showingOnboarding());
    EXPECT_EQ(defaults->writeCount(DefaultsStore::standardSuite(), "onboardingComplete"), 0);
}

// --- Bulk requests ---

TEST_F(ContentViewTest, BulkConfirmationTextsCountWhatWillChange)
{
    // 13 disabled and 2 enabled plug-ins. The messages count only what the action would change:
    // enable 13, disable 2, delete all 15.
    QList<AudioPlugin> all;
    for (int i = 0; i < 13; ++i)
        all.append(pluginRecord({.name = QStringLiteral("Off %1").arg(i),
                                 .originalPath = vst3(QStringLiteral("Off %1").arg(i)),
                                 .isEnabled = false}));
    all.append(pluginRecord({.name = "On A", .originalPath = vst3("On A")}));
    all.append(pluginRecord({.name = "On B", .originalPath = vst3("On B")}));
    seed(all);
    QList<AudioPlugin> request = view().pluginManager().plugins();
    // The duplicate is not counted twice; delete still says 15, not 16.
    request.append(request.first()); // a duplicate

    struct Row {
        BulkAction action;
        QString title;
        QString message;
        QString confirm;
    };
    const QList<Row> rows = {
        {BulkAction::enable, "Confirm Bulk Action",
         "You are about to enable 13 plugins. Are you sure you want to continue?", "Continue"},
        {BulkAction::disable, "Confirm Bulk Action",
         "You are about to disable 2 plugins. Are you sure you want to continue?", "Continue"},
        {BulkAction::delete_, QStringLiteral("⚠️ Permanently Delete Plugins"),
         "You are about to permanently delete 15 plugin(s) from your system. This action CANNOT be undone. The "
         "plugin(s) will need to be reinstalled.",
         "Delete Permanently"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.toStdString() + " " + row.message.toStdString());
        prompter->alerts.clear();
        view().requestBulkConfirmation(row.action, request); // answered Cancel
        ASSERT_EQ(prompter->alerts.size(), 1);
        // Every action, even enable, shows its confirm button with the destructive role.
        ASSERT_NO_FATAL_FAILURE(expectConfirmation(prompter->alerts.first(), row.title, row.message, row.confirm,
                                                   Prompter::Role::destructive));
        // Cancel closes the alert and keeps the request until the next one.
        EXPECT_FALSE(view().showingBulkWarning());
        // After Cancel the action and its plug-ins stay pending until the next request replaces
        // them.
        EXPECT_EQ(view().pendingBulkAction(), row.action);
        EXPECT_FALSE(view().pendingPlugins().isEmpty());
    }
    EXPECT_TRUE(loggedActions().isEmpty());

    // Nothing would change: nothing to ask about.
    prompter->alerts.clear();
    // Both plug-ins are already enabled, so enabling changes nothing and no alert opens.
    view().requestBulkConfirmation(BulkAction::enable, {request[13], request[14]}); // On A, On B
    EXPECT_TRUE(prompter->alerts.isEmpty());

    // Without an action the title falls back to the generic one and the message is empty for any
    // count.
    EXPECT_EQ(ContentView::bulkWarningTitle(std::nullopt), QStringLiteral("Confirm Bulk Action"));
    EXPECT_EQ(ContentView::bulkWarningMessage(std::nullopt, 4), QString());
}

TEST_F(ContentViewTest, ConfirmedRequestsRunAndResetThePendingState)
{
    QList<AudioPlugin> disabled;
    for (int i = 0; i < 11; ++i)
        disabled.append(disabledBundle(QStringLiteral("Synth %1").arg(i, 2, 10, QLatin1Char('0'))));
    const AudioPlugin doomed = enabledBundle(QStringLiteral("Doomed"));
    seed(disabled + QList<AudioPlugin>{doomed});

    // The scripted answer 1 confirms, as the enables logged below show.
    prompter->nextAnswers = {1};
    view().requestBulkConfirmation(BulkAction::enable, disabled);
    ASSERT_FALSE(view().pluginManager().error()) << view().pluginManager().error()->detail.toStdString();
    EXPECT_EQ(loggedActions().size(), 11);
    EXPECT_TRUE(loggedActions().first().startsWith(QStringLiteral("Enabled ")));
    // 11 enabled here plus Doomed, which was already enabled, gives 12.
    EXPECT_EQ(view().pluginManager().dbEnabledCount(), 12);
    EXPECT_FALSE(view().pendingBulkAction().has_value());
    EXPECT_TRUE(view().pendingPlugins().isEmpty());
    EXPECT_FALSE(view().showingBulkWarning());

    prompter->nextAnswers = {1};
    view().requestBulkConfirmation(BulkAction::delete_, {doomed});
    // Deletion removes the bundle from disk and its row from the catalogue: 12 rows become 11.
    EXPECT_FALSE(QFileInfo::exists(doomed.currentPath));
    EXPECT_EQ(loggedActions().first(), QStringLiteral("Deleted Doomed"));
    EXPECT_EQ(view().pluginManager().dbTotalCount(), 11);
}

TEST_F(ContentViewTest, EnableAndDisableAllKeepOnlyWhatChangesInTheFormat)
{
    const AudioPlugin on = enabledBundle(QStringLiteral("On"));
    const AudioPlugin off = disabledBundle(QStringLiteral("Off"));
    const QString component = sys("/Library/Audio/Plug-Ins/Disabled/Audio Units/Comp.component");
    makeBundle(component);
    const AudioPlugin au = pluginRecord({.name = "Comp",
                                         .format = PluginFormat::au,
                                         .originalPath = sys("/Library/Audio/Plug-Ins/Components/Comp.component"),
                                         .currentPath = component,
                                         .isEnabled = false});
    seed({on, off, au});

    // Only Off is a disabled VST3, so one action is logged; the disabled Audio Unit Comp is left
    // alone.
    view().enableAllForFormat(PluginFormat::vst3);
    ASSERT_FALSE(view().pluginManager().error());
    EXPECT_EQ(loggedActions(), QStringList{"Enabled Off"});

    // Every plug-in of the format is enabled already: an empty batch, nothing logged.
    view().enableAllForFormat(PluginFormat::vst3);
    EXPECT_FALSE(view().pluginManager().error());
    EXPECT_EQ(loggedActions().size(), 1);

    // nullopt means every format. On and Off are disabled (two more actions, three in all); Comp
    // is already off. No confirmation is asked for.
    view().disableAllForFormat(std::nullopt);
    ASSERT_FALSE(view().pluginManager().error());
    EXPECT_EQ(loggedActions().size(), 3);
    EXPECT_EQ(view().pluginManager().dbEnabledCount(), 0);
    EXPECT_TRUE(prompter->alerts.isEmpty());
}

// --- Errors ---

TEST_F(ContentViewTest, EveryOperationErrorRaisesTheErrorAlert)
{
    // Commands the model runs go to the recorder, and the queued failure with exit code 1 answers
    // the next one.
    recordCommands();
    recorder->enqueue(RecordingRunner::failure(QStringLiteral("User cancelled."), 1));
    ASSERT_TRUE(showAndWaitForStartup());
    seed({pluginRecord({.name = "Locked", .originalPath = vst3("Locked")})});
    prompter->alerts.clear();
    ASSERT_EQ(view().pluginManager().plugins().size(), 1);

    view().pluginManager().togglePlugin(view().pluginManager().plugins().first());
    ASSERT_TRUE(view().pluginManager().error().has_value());
    // The error alert opens from queued work, so it appears only after the event loop runs.
    settle();
    ASSERT_EQ(prompter->alerts.size(), 1);
    const Prompter::Alert& alert = prompter->alerts.first();
    EXPECT_EQ(alert.title, QStringLiteral("Error"));
    // The alert shows the error's description with a single OK button in the cancel role; once
    // answered, showingError is false again.
    EXPECT_EQ(alert.message, view().pluginManager().error()->errorDescription());
    ASSERT_EQ(alert.buttons.size(), 1);
    EXPECT_EQ(alert.buttons.first().text, QStringLiteral("OK"));
    EXPECT_EQ(alert.buttons.first().role, Prompter::Role::cancel);
    EXPECT_FALSE(view().showingError());

    // A later error shows again; clearing shows nothing.
    view().pluginManager().setError(PluginError::fileNotFound(QStringLiteral("/x")));
    settle();
    ASSERT_EQ(prompter->alerts.size(), 2);
    // Each error is shown as its own alert, here with the path in the text.
    EXPECT_EQ(prompter->alerts.last().message, QStringLiteral("File not found: /x"));
    view().pluginManager().setError(std::nullopt);
    settle();
    EXPECT_EQ(prompter->alerts.size(), 2);
    // Cleared again before the alert could open: the error is still shown.
    view().pluginManager().setError(PluginError::invalidPath(QStringLiteral("/y")));
    view().pluginManager().setError(std::nullopt);
    settle();
    ASSERT_EQ(prompter->alerts.size(), 3);
    EXPECT_EQ(prompter->alerts.last().message, QStringLiteral("Invalid path: /y"));
}

namespace {

// Answers as the scripted prompter does, but turns the event loop while an alert is open, as
// a real modal alert does, and notes how many alerts were open at once.
class ModalPrompter final : public Prompter {
public:
    explicit ModalPrompter(ScriptedPrompter& answers) : m_answers(answers) {}
    // Counts the open alerts and takes the answer from the scripted prompter. It then turns the
    // event loop for 50 ms, and for up to 10 s until the model stops loading, so that work queued
    // by the answer runs while this alert is still open. An alert raised by that work nests inside
    // this one and raises mostOpen.
    int ask(QWidget* parent, const Alert& alert) override
    {
        ++m_open;
        mostOpen = std::max(mostOpen, m_open);
        const int answer = m_answers.ask(parent, alert);
        // Long enough for work queued meanwhile (a scan) to start and to end.
        QTest::qWait(50);
        (void)QTest::qWaitFor([this] { return !model || !model->isLoading(); }, 10000);
        --m_open;
        return answer;
    }
    // The other requests pass straight to the scripted prompter without turning the event loop.
    std::optional<QString> askText(QWidget* parent, const TextRequest& request) override
    {
        return m_answers.askText(parent, request);
    }
    std::optional<QString> chooseOpenFile(QWidget* parent, const QString& title, const QString& filter) override
    {
        return m_answers.chooseOpenFile(parent, title, filter);
    }
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& title, const QString& name,
                                          const QString& filter) override
    {
        return m_answers.chooseSaveFile(parent, title, name, filter);
    }

    // When null, ask waits only the fixed 50 ms and not for a scan.
    const PluginManagerViewModel* model = nullptr; // whose scan an open alert lets finish
    // Largest number of alerts open at once during the test.
    int mostOpen = 0;

private:
    ScriptedPrompter& m_answers;
    int m_open = 0;
};

} // namespace

// The bundles moved, but the catalogue takes neither the batch's rows nor the scan that reads
// the disk again: the user hears of it in one alert, and no alert opens over another.
TEST_F(ContentViewTest, ACatalogueThatCannotBeWrittenAfterABatchGivesOneAlert)
{
    // Answers and recorded alerts still go through the scripted prompter; this wrapper only adds
    // the modal waiting and the count.
    ModalPrompter modal(*prompter);
    viewPrompter = &modal;
    modal.model = &view().pluginManager();
    ASSERT_TRUE(showAndWaitForStartup());
    seed({enabledBundle(QStringLiteral("One")), enabledBundle(QStringLiteral("Two"))});
    prompter->alerts.clear();
    // The triggers abort every insert, update and delete on plugins with 'disk full', while reads
    // still work. The batch therefore moves the bundles on disk but cannot record them, and the
    // scan that follows cannot save either.
    execSql(catalogueFile(),
            "CREATE TRIGGER full_update BEFORE UPDATE ON plugins BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER full_insert BEFORE INSERT ON plugins BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER full_delete BEFORE DELETE ON plugins BEGIN SELECT RAISE(ABORT, 'disk full'); END;");

    view().pluginManager().toggleMultiplePlugins(view().pluginManager().plugins());
    // Waits until an alert has been recorded and the error alert is no longer showing.
    RACKHAND_ASSERT_EVENTUALLY(!prompter->alerts.isEmpty() && !view().showingError(), 10000);
    settle();
    // The batch's failure and the scan's failure never had two alerts open at once.
    EXPECT_EQ(modal.mostOpen, 1);
    ASSERT_EQ(prompter->alerts.size(), 1);
    const QString message = prompter->alerts.first().message;
    // Both failures arrive in one message: the batch's summary first, then the save failure after
    // a blank line.
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Database error: 2 plug-ins were changed on disk, but not everything was recorded:")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n\nDatabase error: The plug-in list could not be saved: ")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << message.toStdString();
    closeView();
    viewPrompter = nullptr;
}

TEST_F(ContentViewTest, UnreadableCatalogueIsSetAsideWithAnAlertAndTheScanFillsANewOne)
{
    enabledBundle(QStringLiteral("Alpha"));
    // Overwrites the catalogue with 4096 'x' bytes so that it cannot be read as a database.
    reopenCatalogue([](const QString& path) { writeFile(path, QByteArray(4096, 'x')); });
    ASSERT_TRUE(showAndWaitForStartup());
    settle();
    ASSERT_EQ(prompter->alerts.size(), 1);
    EXPECT_EQ(prompter->alerts.first().title, QStringLiteral("Error"));
    // The unreadable file is kept beside the data directory's plugins.db under a name starting
    // ".unreadable-", and the alert names where it was kept.
    EXPECT_TRUE(prompter->alerts.first().message.startsWith(
        QStringLiteral("Database error: The plug-in list could not be read (file is not a database). It was kept as ") +
        dataDir() + QStringLiteral("/plugins.db.unreadable-")))
        << prompter->alerts.first().message.toStdString();
    EXPECT_EQ(names(view().pluginManager().displayedPlugins()), QStringList{QStringLiteral("Alpha")});
    // The start-up scan fills a fresh catalogue, so both the model and the database hold Alpha.
    EXPECT_EQ(names(db().queryPlugins({})), QStringList{QStringLiteral("Alpha")});
}

TEST_F(ContentViewTest, AFailedBulkRunStillResetsThePendingState)
{
    recordCommands();
    recorder->enqueue(RecordingRunner::failure(QStringLiteral("denied"), 1));
    const AudioPlugin plugin = pluginRecord({.name = "Gone", .originalPath = vst3("Gone")});
    makeBundle(plugin.currentPath); // root is asked only about a bundle that is there
    seed({plugin});
    prompter->nextAnswers = {1};
    // Confirmed with answer 1; the delete then meets the queued command failure.
    view().requestBulkConfirmation(BulkAction::delete_, view().pluginManager().plugins());
    EXPECT_TRUE(view().pluginManager().error().has_value());
    // The pending action and plug-ins are cleared even though the run failed.
    EXPECT_FALSE(view().pendingBulkAction().has_value());
    EXPECT_TRUE(view().pendingPlugins().isEmpty());
    settle();
    // Two alerts: the confirmation, then the error.
    ASSERT_EQ(prompter->alerts.size(), 2);
    EXPECT_EQ(prompter->alerts.last().title, QStringLiteral("Error"));
}

// --- Reset and the clean-up sheet ---

TEST_F(ContentViewTest, ResetArmsTheSequenceThatOpensTheCleanUpSheet)
{
    view().show();
    view().pluginManager().setSearchText(QStringLiteral("abc"));
    // Reset clears the search text and arms the hidden key sequence.
    view().onResetTapped();
    EXPECT_EQ(view().pluginManager().searchText(), QString());
    ASSERT_TRUE(view().hiddenKeySequence().isArmed());

    // Typed one character at a time, the sequence starts the clean-up once and shows its sheet at
    // 520 × 500.
    for (const QChar c : QStringLiteral("qxmvbzjr"))
        view().hiddenKeySequence().handleKeyText(QString(c));
    EXPECT_EQ(uad().startCount(), 1);
    EXPECT_EQ(uad().pluginManager(), &view().pluginManager());
    EXPECT_TRUE(uad().showCleanupSheet());
    ASSERT_NE(view().uadCleanupSheet(), nullptr);
    EXPECT_EQ(view().uadCleanupSheet()->size(), QSize(520, 500));
    // Rejecting the sheet turns the flag off and clears the view's pointer.
    view().uadCleanupSheet()->reject();
    EXPECT_FALSE(uad().showCleanupSheet());
    EXPECT_EQ(view().uadCleanupSheet(), nullptr);
}

TEST_F(ContentViewTest, TheRealMainContentAreaRaisesConfirmationsAndReset)
{
    // Default seams build the real MainContentView, so its signals reach the view's confirmation
    // and reset handlers.
    seams = ContentViewSeams::defaults();
    seed({});
    auto* main = qobject_cast<MainContentView*>(view().mainContent());
    ASSERT_NE(main, nullptr);
    QList<AudioPlugin> plugins;
    for (int i = 0; i < 12; ++i)
        plugins.append(pluginRecord({.name = QStringLiteral("P%1").arg(i),
                                     .originalPath = vst3(QStringLiteral("P%1").arg(i)),
                                     .isEnabled = false}));
    seed(plugins);
    // All 12 plug-ins are disabled, so the enable message counts 12.
    Q_EMIT main->bulkConfirmationRequested(BulkAction::enable, view().pluginManager().plugins());
    ASSERT_EQ(prompter->alerts.size(), 1);
    EXPECT_EQ(prompter->alerts.first().message,
              QStringLiteral("You are about to enable 12 plugins. Are you sure you want to continue?"));
    Q_EMIT main->resetTapped();
    EXPECT_TRUE(view().hiddenKeySequence().isArmed());
}

TEST_F(ContentViewTest, ASwitchInTheWholeWindowReadsTheCatalogueThreeTimes)
{
    // The real sidebar, table and bulk pane all follow the switch; none of them reads on its own.
    seams = ContentViewSeams::defaults();
    // No onboarding sheet, so no dialog opens during the measured switch.
    seams.onboardingSheet = nullptr;
    ASSERT_TRUE(showAndWaitForStartup());
    seed({enabledBundle("A"), enabledBundle("B")});
    PluginManagerViewModel& model = view().pluginManager();
    // Selects the first plug-in before the statements are observed.
    model.syncSelectionDelta({model.plugins().first().id}, {});
    QStringList reads;
    int writes = 0;
    // Counts SELECT and UPDATE statements only during the toggle; the empty function set
    // afterwards stops observing.
    db().setStatementObserver([&](const QString& sql) {
        if (sql.startsWith(QLatin1String("SELECT")))
            reads << sql;
        else if (sql.startsWith(QLatin1String("UPDATE")))
            ++writes;
    });
    model.togglePlugin(model.plugins().first());
    settle();
    db().setStatementObserver({});
    ASSERT_FALSE(model.error());
    EXPECT_EQ(writes, 1);
    // One UPDATE for the toggle and at most three SELECTs for all the views together; on failure
    // the statements read are printed.
    EXPECT_LE(reads.size(), 3) << reads.join(u'\n').toStdString();
    EXPECT_EQ(model.dbDisabledCount(), 1);
    // Per-format counts still include the disabled plug-in: two VST3s, one disabled.
    EXPECT_EQ(model.pluginCounts().value(PluginFormat::vst3), 2);
}
