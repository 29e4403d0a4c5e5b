/*
 * Tests the sidebar's bulk-action section: the enable, disable and delete buttons, their labels,
 * and the confirmation each asks for. SetUp seeds six plug-ins in three formats and shows them
 * all. The filters (formats, makers, search) are then set on the view model, and the prompter's
 * scripted answers decide whether the action goes ahead. The effects are read from the recorded
 * enable and disable calls, the runner's commands and the database. The cases cover each scope
 * label ("All", "All <format>", "Filtered"), the counts in the messages, delete working on the
 * rows it counted, and refusal while an operation runs.
 */
#include "sidebar/ActionsSection.h"

#include "shell/AlertExpectations.h"
#include "sidebar/ProfileDialogs.h"
#include "sidebar/ProfilesSection.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarFixture.h"

class ActionsSectionTest : public SidebarTest {
protected:
    void SetUp() override
    {
        SidebarTest::SetUp();
        // The test keeps these three VST3 seeds (two on, one off) because later tests check their
        // paths and ids.
        m_vst3On1 = plugin(QStringLiteral("Comp One"), PluginFormat::vst3, true);
        m_vst3On2 = plugin(QStringLiteral("Verb"), PluginFormat::vst3, true);
        m_vst3Off = plugin(QStringLiteral("Comp Two"), PluginFormat::vst3, false);
        // The six seeds are three VST3, one AAX Limiter made by Beta, and two AU that are off. The
        // cases expect the three VST3 seeds to count under the maker Acme.
        seed({m_vst3On1, m_vst3On2, m_vst3Off,
              plugin(QStringLiteral("Limiter"), PluginFormat::aax, true, QStringLiteral("Beta")),
              plugin(QStringLiteral("Delay"), PluginFormat::au, false),
              plugin(QStringLiteral("Chorus"), PluginFormat::au, false)});
        // Showing all plug-ins keeps the off ones listed, so the scopes count them.
        vm().setShowAllPlugins(true);
    }

    ActionsSection& actions() { return *sidebar().actionsSection(); }

    AudioPlugin m_vst3On1, m_vst3On2, m_vst3Off;
};

TEST_F(ActionsSectionTest, ConfirmationNamesScopeCountAndButton)
{
    // Each case sets the filters, presses one action, and names the confirmation's title, message,
    // confirm button and role it expects.
    struct Case {
        const char* label;
        QSet<PluginFormat> formats;
        QSet<QString> manufacturers;
        QString search;
        BulkAction action;
        QString title;
        QString message;
        QString button;
        Prompter::Role role;
    };
    // The counts follow from the seeds. Enable with no filter counts the three that are off (Comp
    // Two, Delay, Chorus), and delete counts all six. Disable on VST3 counts the two that are on.
    // VST3 + Acme counts 3 to delete but only 1 to enable. The search "Comp" with disable counts
    // only Comp One.
    const QList<Case> cases{
        {"no filter, enable",
         {},
         {},
         {},
         BulkAction::enable,
         QStringLiteral("Enable All Plugins?"),
         QStringLiteral("This will enable ALL 3 disabled plugins across every format and manufacturer, regardless of "
                        "any active filters."),
         QStringLiteral("Enable All"),
         Prompter::Role::normal},
        {"no filter, delete",
         {},
         {},
         {},
         BulkAction::delete_,
         QStringLiteral("Delete All Plugins?"),
         QStringLiteral("⚠️ This will PERMANENTLY DELETE 6 plugins from your system. This cannot be undone!"),
         QStringLiteral("Delete All"),
         Prompter::Role::destructive},
        {"one format, disable",
         {PluginFormat::vst3},
         {},
         {},
         BulkAction::disable,
         QStringLiteral("Disable All VST3 Plugins?"),
         QStringLiteral("This will disable 2 plugins filtered by: VST3."),
         QStringLiteral("Disable All VST3"),
         Prompter::Role::destructive},
        {"format and maker, delete",
         {PluginFormat::vst3},
         {QStringLiteral("Acme")},
         {},
         BulkAction::delete_,
         QStringLiteral("Delete Filtered Plugins?"),
         QStringLiteral(
             "⚠️ This will PERMANENTLY DELETE 3 plugins filtered by: VST3 + Acme. This cannot be undone!"),
         QStringLiteral("Delete Filtered"),
         Prompter::Role::destructive},
        {"format and maker, enable",
         {PluginFormat::vst3},
         {QStringLiteral("Acme")},
         {},
         BulkAction::enable,
         QStringLiteral("Enable Filtered Plugins?"),
         QStringLiteral("This will enable 1 plugins filtered by: VST3 + Acme."),
         QStringLiteral("Enable Filtered"),
         Prompter::Role::normal},
        {"two formats, disable",
         {PluginFormat::vst3, PluginFormat::au},
         {},
         {},
         BulkAction::disable,
         QStringLiteral("Disable Filtered Plugins?"),
         QStringLiteral("This will disable 2 plugins filtered by: Audio Units, VST3."),
         QStringLiteral("Disable Filtered"),
         Prompter::Role::destructive},
        {"zero matches, enable",
         {PluginFormat::clap},
         {},
         {},
         BulkAction::enable,
         QStringLiteral("Enable All CLAP Plugins?"),
         QStringLiteral("This will enable 0 plugins filtered by: CLAP."),
         QStringLiteral("Enable All CLAP"),
         Prompter::Role::normal},
        {"zero matches, delete",
         {PluginFormat::clap},
         {},
         {},
         BulkAction::delete_,
         QStringLiteral("Delete All CLAP Plugins?"),
         QStringLiteral("⚠️ This will PERMANENTLY DELETE 0 plugins filtered by: CLAP. This cannot be undone!"),
         QStringLiteral("Delete All CLAP"),
         Prompter::Role::destructive},
        // A search alone is a filter: never "ALL ... regardless of any active filters".
        {"search only, disable",
         {},
         {},
         QStringLiteral("Comp"),
         BulkAction::disable,
         QStringLiteral("Disable Filtered Plugins?"),
         QStringLiteral("This will disable 1 plugins filtered by: search \"Comp\"."),
         QStringLiteral("Disable Filtered"),
         Prompter::Role::destructive},
        {"search and one format, delete",
         {PluginFormat::vst3},
         {},
         QStringLiteral("Comp"),
         BulkAction::delete_,
         QStringLiteral("Delete Filtered Plugins?"),
         QStringLiteral(
             "⚠️ This will PERMANENTLY DELETE 2 plugins filtered by: VST3 + search \"Comp\". This cannot "
             "be undone!"),
         QStringLiteral("Delete Filtered"),
         Prompter::Role::destructive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All three filters are set on every pass, so no filter is left over from the case before.
        vm().setSelectedFormats(c.formats);
        vm().setSelectedManufacturers(c.manufacturers);
        vm().setSearchText(c.search);
        m_prompter->alerts.clear();
        // Answer 0 cancels. Nothing may run, and the checks after the loop rely on that.
        m_prompter->nextAnswers = {0}; // Cancel
        actions().button(c.action)->click();
        ASSERT_EQ(m_prompter->alerts.size(), 1);
        ASSERT_NO_FATAL_FAILURE(expectConfirmation(m_prompter->alerts.first(), c.title, c.message, c.button, c.role));
        // The button's own label must read the same as the confirm button in the alert.
        EXPECT_EQ(actions().buttonLabel(c.action), c.button);
    }
    EXPECT_TRUE(m_enableCalls.isEmpty());
    EXPECT_TRUE(m_disableCalls.isEmpty());
    EXPECT_TRUE(m_runner->commands().isEmpty());
}

TEST_F(ActionsSectionTest, ConfirmedEnableAndDisableHandTheSingleFormatToTheRootView)
{
    vm().setSelectedFormats({PluginFormat::vst3});
    // Answer 1 confirms. Only a single-format scope hands that format on; two formats or none give
    // std::nullopt, as the expected lists show.
    m_prompter->nextAnswers = {1};
    actions().button(BulkAction::enable)->click();
    vm().setSelectedFormats({PluginFormat::vst3, PluginFormat::au});
    m_prompter->nextAnswers = {1};
    actions().button(BulkAction::disable)->click();
    vm().setSelectedFormats({});
    m_prompter->nextAnswers = {1};
    actions().button(BulkAction::disable)->click();
    EXPECT_EQ(m_enableCalls, (QList<std::optional<PluginFormat>>{PluginFormat::vst3}));
    EXPECT_EQ(m_disableCalls, (QList<std::optional<PluginFormat>>{std::nullopt, std::nullopt}));
}

TEST_F(ActionsSectionTest, DeleteRemovesExactlyThePluginsItCounted)
{
    // The hook prompter runs code while the question is still open, so the catalogue can change
    // between counting and acting.
    auto hook = std::make_shared<HookPrompter>();
    askThrough(hook);
    vm().setSelectedFormats({PluginFormat::vst3});
    // This record is not seeded. It enters the database only inside the hook, in the middle of the
    // question.
    const AudioPlugin arrived = plugin(QStringLiteral("Arrived During Scan"), PluginFormat::vst3, true);
    // Root acts only on bundles that are there: these are, and the run removes them.
    for (const AudioPlugin& counted : {m_vst3On1, m_vst3On2, m_vst3Off})
        makeBundle(counted.currentPath);
    // On run, the counted bundles are removed from disk, so the delete finds them gone afterwards.
    m_runner->setOnRun([this](const QString&) {
        for (const AudioPlugin& counted : {m_vst3On1, m_vst3On2, m_vst3Off})
            QDir(counted.currentPath).removeRecursively();
    });
    hook->onAsk = [&](const Prompter::Alert&) {
        // A scan lands while the question is open: the catalogue gains a VST3.
        QList<AudioPlugin> rows = db().queryPlugins({.limit = 1000});
        rows << arrived;
        EXPECT_EQ(db().replaceAllPlugins(rows), QString());
        vm().refreshAllState();
    };
    hook->nextAnswers = {1};
    actions().button(BulkAction::delete_)->click();

    ASSERT_EQ(hook->alerts.size(), 1);
    // The message still says 3, and the command below must name only those three paths and not the
    // one that arrived later.
    EXPECT_TRUE(hook->alerts.first().message.contains(QStringLiteral("DELETE 3 plugins")));
    ASSERT_EQ(m_runner->commands().size(), 1);
    const QString command = m_runner->commands().first();
    for (const AudioPlugin& counted : {m_vst3On1, m_vst3On2, m_vst3Off})
        EXPECT_TRUE(command.contains(counted.currentPath)) << counted.name.toStdString();
    EXPECT_FALSE(command.contains(arrived.currentPath));
    EXPECT_EQ(db().getPluginsByIds({arrived.id}).size(), 1);
    EXPECT_TRUE(db().getPluginsByIds({m_vst3On1.id, m_vst3On2.id, m_vst3Off.id}).isEmpty());
}

TEST_F(ActionsSectionTest, DeleteOfZeroMatchesRunsNothing)
{
    vm().setSelectedFormats({PluginFormat::clap});
    m_prompter->nextAnswers = {1};
    actions().button(BulkAction::delete_)->click();
    EXPECT_TRUE(m_runner->commands().isEmpty());
    // The CLAP scope matches nothing, so confirming runs no command and all six rows stay.
    EXPECT_EQ(db().totalCount({}, {}, {}, {}), 6);
}

TEST_F(ActionsSectionTest, ActionsApplyAndUpdateAreRefusedWhileAnOperationRuns)
{
    // A saved profile lets apply and update be tried during the operation.
    profiles().saveProfile(QStringLiteral("Live"), vm().plugins());
    const PluginProfile profile = profiles().profiles().first();
    ProfilesSection& profileSection = *sidebar().profilesSection();
    bool sawDisabledButtons = false;
    makeBundle(m_vst3Off.currentPath); // root acts only on a bundle that is there
    // This runs inside the delete's command, while the operation is open. It is skipped for any
    // run outside an operation.
    m_runner->setOnRun([&](const QString&) {
        if (!vm().isOperationRunning())
            return;
        sawDisabledButtons =
            !actions().button(BulkAction::enable)->isEnabled() && !actions().button(BulkAction::delete_)->isEnabled();
        // Every attempt is pre-answered "go ahead", so the four alerts seen can only be refusals
        // made before any confirmation.
        m_prompter->nextAnswers = {1, 1, 1};
        actions().requestAction(BulkAction::enable);
        actions().requestAction(BulkAction::delete_);
        profileSection.dialogs().apply(profile);
        profileSection.dialogs().update(profile);
    });
    vm().deletePlugins({m_vst3Off}); // one operation, held open while its command runs
    // The hook is cleared so that no later run sets off these requests again.
    m_runner->setOnRun({});

    EXPECT_TRUE(sawDisabledButtons);
    ASSERT_EQ(m_prompter->alerts.size(), 4);
    for (const Prompter::Alert& alert : m_prompter->alerts)
        EXPECT_EQ(alert.title, QStringLiteral("Operation in Progress"));
    EXPECT_TRUE(m_enableCalls.isEmpty());
    // The four refused requests add no command, so only the delete's own command is recorded.
    EXPECT_EQ(m_runner->commands().size(), 1); // only the operation that was running
    // Once the operation ends, the enable button is usable again.
    EXPECT_TRUE(actions().button(BulkAction::enable)->isEnabled());
}

TEST_F(ActionsSectionTest, EveryActionInEveryScope)
{
    // Seeded: VST3 Comp One (on), Verb (on), Comp Two (off); AAX Limiter (on, Beta); AU Delay, Chorus (off).
    struct Scope {
        const char* label;
        QSet<PluginFormat> formats;
        QSet<QString> manufacturers;
        QString search;
        QString suffix;      // after the verb in labels and titles
        QString description; // after "filtered by: "; empty when unfiltered
        int toEnable, toDisable, toDelete;
    };
    // Beta alone has only the Limiter, which is on: 0 to enable, 1 to disable, 1 to delete. The
    // label is "Filtered", not "All Beta". "Comp" matches Comp One (on) and Comp Two (off): 1, 1
    // and 2.
    const QList<Scope> scopes{
        {"no filter", {}, {}, {}, QStringLiteral(" All"), {}, 3, 3, 6},
        {"one format", {PluginFormat::vst3}, {}, {}, QStringLiteral(" All VST3"), QStringLiteral("VST3"), 1, 2, 3},
        {"format and maker",
         {PluginFormat::vst3},
         {QStringLiteral("Acme")},
         {},
         QStringLiteral(" Filtered"),
         QStringLiteral("VST3 + Acme"),
         1,
         2,
         3},
        {"maker only", {}, {QStringLiteral("Beta")}, {}, QStringLiteral(" Filtered"), QStringLiteral("Beta"), 0, 1, 1},
        {"zero matches",
         {PluginFormat::wavesBundle},
         {},
         {},
         QStringLiteral(" All Waves"),
         QStringLiteral("Waves"),
         0,
         0,
         0},
        {"search only",
         {},
         {},
         QStringLiteral("Comp"),
         QStringLiteral(" Filtered"),
         QStringLiteral("search \"Comp\""),
         1,
         1,
         2},
    };
    for (const Scope& scope : scopes) {
        vm().setSelectedFormats(scope.formats);
        vm().setSelectedManufacturers(scope.manufacturers);
        vm().setSearchText(scope.search);
        const QString filtered = QStringLiteral(" plugins filtered by: ") + scope.description;
        // An empty description picks the "ALL ... regardless of any active filters" wording.
        // Otherwise the count is followed by the filter text; for example, enable on VST3 gives
        // "This will enable 1 plugins filtered by: VST3.".
        const QList<std::tuple<BulkAction, QString, QString, Prompter::Role>> expected{
            {BulkAction::enable, QStringLiteral("Enable"),
             scope.description.isEmpty()
                 ? QStringLiteral("This will enable ALL %1 disabled plugins across every format and manufacturer, "
                                  "regardless of any active filters.")
                       .arg(scope.toEnable)
                 : QStringLiteral("This will enable %1").arg(scope.toEnable) + filtered + u'.',
             Prompter::Role::normal},
            {BulkAction::disable, QStringLiteral("Disable"),
             scope.description.isEmpty()
                 ? QStringLiteral("This will disable ALL %1 enabled plugins across every format and manufacturer, "
                                  "regardless of any active filters.")
                       .arg(scope.toDisable)
                 : QStringLiteral("This will disable %1").arg(scope.toDisable) + filtered + u'.',
             Prompter::Role::destructive},
            {BulkAction::delete_, QStringLiteral("Delete"),
             scope.description.isEmpty()
                 ? QStringLiteral(
                       "⚠️ This will PERMANENTLY DELETE %1 plugins from your system. This cannot be undone!")
                       .arg(scope.toDelete)
                 : QStringLiteral("⚠️ This will PERMANENTLY DELETE %1").arg(scope.toDelete) + filtered +
                       QStringLiteral(". This cannot be undone!"),
             Prompter::Role::destructive},
        };
        for (const auto& [action, verb, message, role] : expected) {
            SCOPED_TRACE(std::string(scope.label) + " / " + verb.toStdString());
            m_prompter->alerts.clear();
            // Every prompt is cancelled, so no scope changes anything for the next one.
            m_prompter->nextAnswers = {0};
            // For example, "Disable" + " All VST3" gives "Disable All VST3". It is used as the
            // button label, the accessible name and the confirm button, and with " Plugins?" added
            // it is the title.
            const QString label = verb + scope.suffix;
            EXPECT_EQ(actions().buttonLabel(action), label);
            EXPECT_EQ(actions().button(action)->accessibleName(), label);
            actions().button(action)->click();
            ASSERT_EQ(m_prompter->alerts.size(), 1);
            ASSERT_NO_FATAL_FAILURE(expectConfirmation(m_prompter->alerts.first(), label + QStringLiteral(" Plugins?"),
                                                       message, label, role));
        }
    }
    EXPECT_TRUE(m_enableCalls.isEmpty());
    EXPECT_TRUE(m_disableCalls.isEmpty());
    EXPECT_TRUE(m_runner->commands().isEmpty());
}
