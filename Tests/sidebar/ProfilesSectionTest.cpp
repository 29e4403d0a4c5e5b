/*
 * Exercises the sidebar's profiles section through its full range of actions. These are per-row
 * change summaries, preview toggling, the save, create, update, delete and apply dialogs, import
 * checks, export file names, and counting on a worker for large catalogues. SetUp seeds three
 * plug-ins: Alpha (VST3, on), Beta (VST3, off) and Gamma (AU, on). saveFlipped stores profiles
 * that differ from those states by chosen plug-ins. Dialogs are answered by the fixture's scripted
 * prompter, which takes its replies from nextTexts, nextAnswers and nextFiles in order and records
 * what was asked in textRequests and alerts. Several buttons open their dialog only after the
 * click has returned, so those tests pump events before reading the prompter.
 */
#include "sidebar/ProfilesSection.h"

#include "Support/Eventually.h"
#include "shell/AlertExpectations.h"
#include "sidebar/ProfileDialogs.h"
#include "sidebar/ProfileRow.h"
#include "sidebar/RowButton.h"
#include "sidebar/SidebarFixture.h"
#include "sidebar/SidebarTexts.h"
#include "widgets/SectionHeaderButton.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>

#include <algorithm>
#include <functional>

class ProfilesSectionTest : public SidebarTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first so the fixture's database and view model exist before
        // seed.
        SidebarTest::SetUp();
        // Alpha and Gamma start enabled and Beta disabled, so a profile saved from the current
        // states enables Alpha and Gamma.
        m_a = plugin(QStringLiteral("Alpha"), PluginFormat::vst3, true);
        m_b = plugin(QStringLiteral("Beta"), PluginFormat::vst3, false);
        m_c = plugin(QStringLiteral("Gamma"), PluginFormat::au, true);
        seed({m_a, m_b, m_c});
    }

    ProfilesSection& section() { return *sidebar().profilesSection(); }
    ProfileDialogs& dialogs() { return section().dialogs(); }

    /// A profile saved from the current states with the given plug-ins switched.
    PluginProfile saveFlipped(const QString& name, const QSet<QString>& flippedNames)
    {
        // Works on a copy, so the catalogue keeps its states and only the saved profile differs.
        // Flipping {"Beta"} saves a profile with all three enabled, one change away from the
        // catalogue.
        QList<AudioPlugin> list = vm().plugins();
        for (AudioPlugin& p : list) {
            if (flippedNames.contains(p.name))
                p.isEnabled = !p.isEnabled;
        }
        profiles().saveProfile(name, list);
        // Takes the last profile, which relies on saveProfile appending the new one.
        return profiles().profiles().last();
    }

    QString writeProfileFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = home() + QStringLiteral("/") + name;
        writeFile(path, bytes);
        return path;
    }

    // Builds the JSON of a profile in which every listed key is both enabled and known. The total
    // is the list's length, so a key given twice counts twice while the set holds it once.
    QByteArray profileJson(const QString& name, const QStringList& enabledKeys)
    {
        PluginProfile p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.createdAt = m_clock->now();
        p.enabledPlugins = QSet<QString>(enabledKeys.begin(), enabledKeys.end());
        p.allPluginKeys = p.enabledPlugins;
        p.totalPluginCount = enabledKeys.size();
        return QJsonDocument(p.toJson()).toJson();
    }

    AudioPlugin m_a, m_b, m_c;
};

TEST_F(ProfilesSectionTest, RowsTellHowManyChangesApplyingWouldMake)
{
    // Before any profile exists, the count reads 0, the empty text shows, and "Create from
    // Selection" is hidden because nothing is selected.
    section().header()->click();
    EXPECT_EQ(section().countText(), QStringLiteral("0"));
    EXPECT_TRUE(section().isShowingEmptyText());
    EXPECT_TRUE(section().createFromSelectionButton()->isHidden() ||
                !section().createFromSelectionButton()->isVisibleTo(&section()));

    // These profiles differ from the catalogue by 0, 1 and 2 plug-ins; a single change is worded
    // in the singular.
    saveFlipped(QStringLiteral("Same"), {});
    saveFlipped(QStringLiteral("One"), {QStringLiteral("Beta")});
    saveFlipped(QStringLiteral("Two"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ASSERT_EQ(section().rows().size(), 3);
    EXPECT_EQ(section().countText(), QStringLiteral("3"));
    EXPECT_FALSE(section().isShowingEmptyText());
    EXPECT_EQ(section().rows()[0]->summaryText(), QStringLiteral("Up to date"));
    EXPECT_EQ(section().rows()[1]->summaryText(), QStringLiteral("1 change to apply"));
    EXPECT_EQ(section().rows()[2]->summaryText(), QStringLiteral("2 changes to apply"));

    // The counts follow the catalogue's states.
    AudioPlugin beta = m_b;
    // With Beta now on, "Same" (saved with Beta off) is one change away, while "One" (saved with
    // Beta on) matches.
    beta.isEnabled = true;
    db().updatePlugin(beta);
    vm().refreshAllState();
    EXPECT_EQ(section().rows()[0]->summaryText(), QStringLiteral("1 change to apply"));
    EXPECT_EQ(section().rows()[1]->summaryText(), QStringLiteral("Up to date"));

    // Selecting plug-ins shows "Create from Selection".
    vm().syncSelectionDelta({m_a.id, m_c.id}, {});
    EXPECT_TRUE(section().createFromSelectionButton()->isVisibleTo(&section()));
}

TEST_F(ProfilesSectionTest, PreviewStartsAndEndsOnTheRow)
{
    const PluginProfile one = saveFlipped(QStringLiteral("One"), {QStringLiteral("Beta")});
    const PluginProfile two = saveFlipped(QStringLiteral("Two"), {});
    section().header()->click();
    // Filters, a selection and the "all" view are set first so the test can see the preview clear
    // each of them.
    vm().setSelectedFormats({PluginFormat::vst3});
    vm().setSelectedManufacturers({QStringLiteral("Acme")});
    vm().syncSelectionDelta({m_a.id}, {});
    vm().setProfileViewFilter(QStringLiteral("all"));

    section().rows()[0]->previewButton()->click();
    ASSERT_TRUE(vm().activeProfile().has_value());
    EXPECT_EQ(vm().activeProfile()->id, one.id);
    EXPECT_EQ(vm().profileViewFilter(), QStringLiteral("changes"));
    EXPECT_TRUE(vm().persistedSelections().isEmpty());
    EXPECT_TRUE(vm().selectedFormats().isEmpty());
    EXPECT_TRUE(vm().selectedManufacturers().isEmpty());
    EXPECT_TRUE(vm().showAllPlugins());
    // One cached change, because "One" differs from the catalogue only by Beta.
    EXPECT_EQ(vm().cachedProfileChanges().size(), 1);
    EXPECT_TRUE(section().rows()[0]->isPreviewed());

    // A click on another row's preview switches straight to that profile without ending the
    // preview in between.
    section().rows()[1]->previewButton()->click(); // straight to another profile
    EXPECT_EQ(vm().activeProfile()->id, two.id);
    EXPECT_FALSE(section().rows()[0]->isPreviewed());

    // A click on the active row's preview ends it, and the list is hidden again.
    section().rows()[1]->previewButton()->click();
    EXPECT_FALSE(vm().activeProfile().has_value());
    EXPECT_FALSE(vm().showAllPlugins());
}

TEST_F(ProfilesSectionTest, SaveTrimsSpacesKeepsLineBreaksAndAsksAgainWhenBlank)
{
    // The first reply is blank after trimming, so the prompter is asked a second time. The second
    // reply loses its leading spaces but keeps its trailing line break, so trimming takes spaces
    // and tabs but not line breaks.
    m_prompter->nextTexts = {QStringLiteral(" \t "), QStringLiteral("  Mix \"A/B\" 🎛️\n")};
    section().saveButton()->click();
    ASSERT_EQ(m_prompter->textRequests.size(), 2);
    const Prompter::TextRequest& request = m_prompter->textRequests.first();
    EXPECT_EQ(request.title, QStringLiteral("Save Profile"));
    EXPECT_EQ(request.message, QStringLiteral("Save the current enabled/disabled state of all plugins as a profile."));
    EXPECT_EQ(request.placeholder, QStringLiteral("Profile name"));
    EXPECT_EQ(request.confirmText, QStringLiteral("Save"));
    ASSERT_EQ(profiles().profiles().size(), 1);
    const PluginProfile saved = profiles().profiles().first();
    EXPECT_EQ(saved.name, QStringLiteral("Mix \"A/B\" 🎛️\n"));
    // The saved profile enables the plug-ins that are on right now, Alpha and Gamma.
    EXPECT_EQ(saved.enabledPlugins, (QSet<QString>{m_a.key(), m_c.key()}));

    // With no reply queued the prompt counts as cancelled, and no profile is added.
    m_prompter->nextTexts = {}; // cancelled
    section().saveButton()->click();
    EXPECT_EQ(profiles().profiles().size(), 1);
}

TEST_F(ProfilesSectionTest, CreateFromSelectionEnablesExactlyTheSelection)
{
    vm().syncSelectionDelta({m_b.id}, {});
    m_prompter->nextTexts = {QStringLiteral("Only Beta")};
    section().createFromSelectionButton()->click();
    ASSERT_EQ(m_prompter->textRequests.size(), 1);
    EXPECT_EQ(m_prompter->textRequests.first().title, QStringLiteral("Create Profile from Selection"));
    // The message counts the one selected plug-in. The saved profile enables only Beta but records
    // all three plug-ins in its total.
    EXPECT_EQ(m_prompter->textRequests.first().message,
              QStringLiteral("The 1 selected plugins will be marked as enabled. All other plugins will be disabled in "
                             "this profile."));
    EXPECT_EQ(m_prompter->textRequests.first().confirmText, QStringLiteral("Create"));
    ASSERT_EQ(profiles().profiles().size(), 1);
    EXPECT_EQ(profiles().profiles().first().enabledPlugins, QSet<QString>{m_b.key()});
    EXPECT_EQ(profiles().profiles().first().totalPluginCount, 3);
}

TEST_F(ProfilesSectionTest, ApplyMovesTheDifferencesInOneBatchEnablesFirst)
{
    // Switches the fixture to its sandbox runner, whose recorded commands are counted below.
    useSandboxRunner();
    const AudioPlugin on1 = plugin(QStringLiteral("On One"), PluginFormat::vst3, true, QStringLiteral("Acme"), true);
    const AudioPlugin on2 = plugin(QStringLiteral("On Two"), PluginFormat::vst3, true, QStringLiteral("Acme"), true);
    const AudioPlugin off1 = plugin(QStringLiteral("Off One"), PluginFormat::vst3, false, QStringLiteral("Acme"), true);
    const AudioPlugin off2 = plugin(QStringLiteral("Off Two"), PluginFormat::vst3, false, QStringLiteral("Acme"), true);
    const AudioPlugin off3 = plugin(QStringLiteral("Off Three"), PluginFormat::au, false, QStringLiteral("Acme"), true);
    seed({on1, on2, off1, off2, off3});
    // Flipping all five turns the two enabled ones off and the three disabled ones on, which gives
    // "enable 3 and disable 2" and five changes in all.
    const PluginProfile flipped =
        saveFlipped(QStringLiteral("Flip"), {on1.name, on2.name, off1.name, off2.name, off3.name});
    section().header()->click();
    EXPECT_EQ(section().rows().first()->summaryText(), QStringLiteral("5 changes to apply"));

    // Answer 1 picks the second button, "Apply".
    m_prompter->nextAnswers = {1};
    section().rows().first()->applyButton()->click();
    QCoreApplication::processEvents(); // the dialog opens after the click
    ASSERT_EQ(m_prompter->alerts.size(), 1);
    EXPECT_EQ(m_prompter->alerts.first().title, QStringLiteral("Apply Profile?"));
    EXPECT_EQ(m_prompter->alerts.first().message,
              QStringLiteral("Applying \"Flip\" will enable 3 and disable 2 plugins."));
    EXPECT_EQ(m_prompter->alerts.first().buttons.value(1).text, QStringLiteral("Apply"));

    // All five changes go out as one command, not one per plug-in.
    ASSERT_EQ(m_sandboxRunner->commands().size(), 1); // one batch
    // The streamed message is only built when the check fails, so error() is dereferenced only
    // when it holds a value.
    EXPECT_FALSE(vm().error().has_value()) << vm().error()->errorDescription().toStdString();
    EXPECT_EQ(section().rows().first()->summaryText(), QStringLiteral("Up to date"));
    const QList<ActivityLogEntry>& log = activityLog().entries();
    // One log entry per plug-in. The log is newest first, so disables at the front and an enable
    // at the back mean the enables ran first.
    ASSERT_EQ(log.size(), 5);
    // Newest first: the two disables were logged after the three enables.
    EXPECT_EQ(log[0].action, ActivityLogEntry::Action::disabled);
    EXPECT_EQ(log[4].action, ActivityLogEntry::Action::enabled);

    // Applying a profile that matches starts nothing.
    m_prompter->nextAnswers = {1};
    section().rows().first()->applyButton()->click();
    QCoreApplication::processEvents(); // the dialog opens after the click
    EXPECT_EQ(m_prompter->alerts.last().message,
              QStringLiteral("Applying \"Flip\" will enable 0 and disable 0 plugins."));
    // A profile that already matches is still confirmed, but no new command is recorded.
    EXPECT_EQ(m_sandboxRunner->commands().size(), 1);
    Q_UNUSED(flipped);
}

TEST_F(ProfilesSectionTest, UpdateRefreshesThePreviewedCopyOnly)
{
    const PluginProfile previewed = saveFlipped(QStringLiteral("Previewed"), {QStringLiteral("Alpha")});
    const PluginProfile other = saveFlipped(QStringLiteral("Other"), {QStringLiteral("Alpha")});
    // Starts previewing "Previewed", so the updates below can be told apart by whether they touch
    // the active copy.
    section().togglePreview(previewed);

    // One confirmation for each of the two updates.
    m_prompter->nextAnswers = {1, 1};
    dialogs().update(other);
    EXPECT_EQ(m_prompter->alerts.first().title, QStringLiteral("Update Profile?"));
    EXPECT_EQ(m_prompter->alerts.first().message, QStringLiteral("Overwrite \"Other\" with the current plugin state?"));
    EXPECT_EQ(vm().activeProfile()->enabledPlugins, previewed.enabledPlugins);
    // "Other" was saved second with Alpha flipped off. Updating it stores the current states,
    // Alpha and Gamma, while the preview keeps its own enabled set.
    EXPECT_EQ(profiles().profiles()[1].enabledPlugins, (QSet<QString>{m_a.key(), m_c.key()}));

    dialogs().update(previewed);
    // Updating the previewed profile also refreshes the active copy and keeps its name, so its row
    // reads "Up to date".
    EXPECT_EQ(vm().activeProfile()->enabledPlugins, (QSet<QString>{m_a.key(), m_c.key()}));
    EXPECT_EQ(vm().activeProfile()->name, QStringLiteral("Previewed"));
    EXPECT_EQ(section().rows()[0]->summaryText(), QStringLiteral("Up to date"));
}

TEST_F(ProfilesSectionTest, DeleteGoesThroughTheStoreAndEndsItsPreview)
{
    const PluginProfile keep = saveFlipped(QStringLiteral("Keep"), {});
    const PluginProfile gone = saveFlipped(QStringLiteral("Gone \"soon\""), {});
    section().togglePreview(gone);

    // Answer 0 cancels, and both profiles remain.
    m_prompter->nextAnswers = {0}; // cancel
    dialogs().remove(gone);
    EXPECT_EQ(profiles().profiles().size(), 2);

    m_prompter->nextAnswers = {1};
    section().header()->click();
    // Row 1 is "Gone", saved second. Confirming its deletion also ends its preview and hides the
    // list.
    section().rows()[1]->deleteButton()->click();
    QCoreApplication::processEvents(); // the dialog opens after the click
    const Prompter::Alert& alert = m_prompter->alerts.last();
    EXPECT_EQ(alert.title, QStringLiteral("Delete Profile?"));
    EXPECT_EQ(alert.message, QStringLiteral("Are you sure you want to delete \"Gone \"soon\"\"?"));
    EXPECT_EQ(alert.buttons.value(1).role, Prompter::Role::destructive);
    EXPECT_FALSE(vm().activeProfile().has_value());
    EXPECT_FALSE(vm().showAllPlugins());
    ASSERT_EQ(profiles().profiles().size(), 1);
    EXPECT_EQ(profiles().profiles().first().id, keep.id);

    // The file on disk agrees: written by the store, a valid array holding only "Keep".
    const QJsonArray stored = QJsonDocument::fromJson(readFile(profiles().profilesPath())).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Keep"));
    ASSERT_EQ(section().rows().size(), 1);
}

TEST_F(ProfilesSectionTest, BadProfileFilesAreRefusedWithAClearMessage)
{
    // Resizing an empty file to one byte over the import limit makes the "too large" case without
    // writing any content.
    QFile huge(home() + QStringLiteral("/huge.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(ProfileManager::kMaxImportBytes + 1));
    huge.close();
    // An empty reasonContains means only the general prefix and a non-empty reason are checked.
    struct Case {
        const char* label;
        QString path;
        QString reasonContains;
    };
    const QList<Case> cases{
        {"malformed", writeProfileFile(QStringLiteral("bad.json"), "{\"name\": \"x\", "), QString()},
        {"empty", writeProfileFile(QStringLiteral("empty.json"), ""), QStringLiteral("empty")},
        {"another program's", writeProfileFile(QStringLiteral("other.json"), "{\"tracks\": [1, 2], \"tempo\": 120}"),
         QString()},
        {"an array", writeProfileFile(QStringLiteral("array.json"), "[]"), QString()},
        {"nameless", writeProfileFile(QStringLiteral("blank.json"), profileJson(QStringLiteral(" \t "), {})),
         QStringLiteral("no name")},
        {"huge", huge.fileName(), QStringLiteral("too large")},
        {"missing", home() + QStringLiteral("/nowhere.json"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no alerts and no printed lines, so each one must give exactly one
        // alert and print the same text.
        m_prompter->alerts.clear();
        clearPrintedLines();
        m_prompter->nextFiles = {c.path};
        section().importButton()->click();
        ASSERT_EQ(m_prompter->alerts.size(), 1);
        EXPECT_EQ(m_prompter->alerts.first().title, QStringLiteral("Import Failed"));
        EXPECT_TRUE(m_prompter->alerts.first().message.startsWith(QStringLiteral("Failed to import profile: ")));
        // The message must go on past the prefix, so some reason always follows it.
        EXPECT_GT(m_prompter->alerts.first().message.size(), QStringLiteral("Failed to import profile: ").size());
        if (!c.reasonContains.isEmpty()) {
            EXPECT_TRUE(m_prompter->alerts.first().message.contains(c.reasonContains))
                << m_prompter->alerts.first().message.toStdString();
        }
        EXPECT_EQ(printedLines(), QStringList{m_prompter->alerts.first().message});
        EXPECT_TRUE(profiles().profiles().isEmpty());
    }

    // Cancelling the chooser does nothing at all.
    m_prompter->alerts.clear();
    // The last case used up nextFiles, so the chooser returns nothing and no alert appears.
    section().importButton()->click();
    EXPECT_TRUE(m_prompter->alerts.isEmpty());

    // Keys of formats this program does not know are kept and simply match nothing.
    m_prompter->nextFiles = {writeProfileFile(
        QStringLiteral("future.json"),
        profileJson(QStringLiteral("Future"), {QStringLiteral("Alpha|VST3"), QStringLiteral("Alpha|VST4")}))};
    // The profile enables Alpha and a key no plug-in has. Gamma, which is on now, would be turned
    // off and Beta is already off, so one change.
    section().importButton()->click();
    EXPECT_TRUE(m_prompter->alerts.isEmpty());
    ASSERT_EQ(profiles().profiles().size(), 1);
    EXPECT_TRUE(profiles().profiles().first().enabledPlugins.contains(QStringLiteral("Alpha|VST4")));
    EXPECT_EQ(section().rows().first()->summaryText(), QStringLiteral("1 change to apply")); // Gamma would go off
}

TEST_F(ProfilesSectionTest, ExportThenImportRoundTripsWithASafeFileName)
{
    auto hook = std::make_shared<HookPrompter>();
    // From here on the dialogs are answered and recorded by hook, so its lists are checked instead
    // of m_prompter's.
    askThrough(hook);
    m_prompter->nextTexts.clear();
    const QString name = QStringLiteral("Mix \"A/B\"\n🎛️");
    profiles().saveProfile(name, vm().plugins());
    const PluginProfile original = profiles().profiles().first();

    const QString target = home() + QStringLiteral("/exports/mix.json");
    hook->nextFiles = {target};
    section().header()->click();
    section().rows().first()->exportButton()->click();
    QCoreApplication::processEvents(); // the dialog opens after the click
    ASSERT_EQ(hook->proposedNames.size(), 1);
    // The slash and the line break each become "-", the quotes and emoji stay, and ".json" is
    // added.
    EXPECT_EQ(hook->proposedNames.first(), QStringLiteral("Mix \"A-B\"-🎛️.json"));
    // The export says it was written, and where.
    ASSERT_EQ(hook->alerts.size(), 1);
    EXPECT_EQ(hook->alerts.first().title, QStringLiteral("Profile Exported"));
    EXPECT_TRUE(hook->alerts.first().message.contains(target)) << hook->alerts.first().message.toStdString();
    hook->alerts.clear();

    hook->nextFiles = {target};
    section().importButton()->click();
    EXPECT_TRUE(hook->alerts.isEmpty());
    ASSERT_EQ(profiles().profiles().size(), 2);
    const PluginProfile imported = profiles().profiles().last();
    // The import gets a new id but keeps the name, the enabled and known keys, and the total.
    EXPECT_NE(imported.id, original.id);
    EXPECT_EQ(imported.name, original.name);
    EXPECT_EQ(imported.enabledPlugins, original.enabledPlugins);
    EXPECT_EQ(imported.allPluginKeys, original.allPluginKeys);
    EXPECT_EQ(imported.totalPluginCount, original.totalPluginCount);

    // A write that fails is shown, not only printed.
    writeFile(home() + QStringLiteral("/blocker"), "a file, not a folder");
    hook->nextFiles = {home() + QStringLiteral("/blocker/out.json")};
    clearPrintedLines();
    section().rows().first()->exportButton()->click();
    QCoreApplication::processEvents(); // the dialog opens after the click
    ASSERT_EQ(hook->alerts.size(), 1);
    EXPECT_EQ(hook->alerts.first().title, QStringLiteral("Export Failed"));
    EXPECT_TRUE(hook->alerts.first().message.startsWith(QStringLiteral("Export failed: ")));
    EXPECT_EQ(printedLines(), QStringList{hook->alerts.first().message});
}

TEST(ProfileExportFileName, IsMadeSafe)
{
    // Blank names and ".." fall back to "profile.json", a slash or NUL character becomes "-", an
    // existing ".JSON" ending is kept whatever its case, and emoji pass through unchanged.
    const QList<std::pair<QString, QString>> cases{
        {QString(), QStringLiteral("profile.json")},
        {QStringLiteral("  \t"), QStringLiteral("profile.json")},
        {QStringLiteral("Live/Studio"), QStringLiteral("Live-Studio.json")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a-b.json")},
        {QStringLiteral(".."), QStringLiteral("profile.json")},
        {QStringLiteral("Set.JSON"), QStringLiteral("Set.JSON")},
        {QStringLiteral("🎚️ Mix"), QStringLiteral("🎚️ Mix.json")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SidebarTexts::exportFileName(name), expected) << name.toStdString();
}

TEST_F(ProfilesSectionTest, RowControlsAndQuestionsReadAsWritten)
{
    const PluginProfile live = saveFlipped(QStringLiteral("Live"), {});
    section().header()->click();
    ASSERT_EQ(section().rows().size(), 1);
    ProfileRow* row = section().rows().first();
    // Each row button's tooltip doubles as its accessible name.
    const QList<std::pair<QToolButton*, QString>> help{
        {row->applyButton(), QStringLiteral("Apply profile")},
        {row->updateButton(), QStringLiteral("Update profile with current state")},
        {row->exportButton(), QStringLiteral("Export profile")},
        {row->deleteButton(), QStringLiteral("Delete profile")}};
    for (const auto& [button, text] : help) {
        EXPECT_EQ(button->toolTip(), text);
        EXPECT_EQ(button->accessibleName(), text);
    }
    EXPECT_EQ(section().saveButton()->accessibleName(), QStringLiteral("Save Current State"));
    EXPECT_EQ(section().createFromSelectionButton()->accessibleName(), QStringLiteral("Create from Selection"));
    EXPECT_EQ(section().importButton()->accessibleName(), QStringLiteral("Import Profile"));

    // The dialogs open after the click has returned.
    const auto clickLater = [](QToolButton* button) {
        return [button] {
            button->click();
            QCoreApplication::processEvents();
        };
    };
    struct Question {
        const char* label;
        std::function<void()> open;
        QString title, message, confirm;
        Prompter::Role role;
    };
    const QList<Question> questions{
        {"apply", clickLater(row->applyButton()), QStringLiteral("Apply Profile?"),
         QStringLiteral("Applying \"Live\" will enable 0 and disable 0 plugins."), QStringLiteral("Apply"),
         Prompter::Role::normal},
        {"update", clickLater(row->updateButton()), QStringLiteral("Update Profile?"),
         QStringLiteral("Overwrite \"Live\" with the current plugin state?"), QStringLiteral("Update"),
         Prompter::Role::normal},
        {"delete", clickLater(row->deleteButton()), QStringLiteral("Delete Profile?"),
         QStringLiteral("Are you sure you want to delete \"Live\"?"), QStringLiteral("Delete"),
         Prompter::Role::destructive},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.label);
        m_prompter->alerts.clear();
        // Answer 0 is Cancel; after each question the single "Live" profile must still be there,
        // unchanged.
        m_prompter->nextAnswers = {0}; // Cancel changes nothing
        q.open();
        ASSERT_EQ(m_prompter->alerts.size(), 1);
        // Stops the loop if the helper fails fatally, so later questions are not checked against a
        // bad state.
        ASSERT_NO_FATAL_FAILURE(expectConfirmation(m_prompter->alerts.first(), q.title, q.message, q.confirm, q.role));
        ASSERT_EQ(profiles().profiles().size(), 1);
        EXPECT_EQ(profiles().profiles().first().id, live.id);
    }

    // From an empty selection: the explanation counts 0 and the profile enables nothing.
    m_prompter->nextTexts = {QStringLiteral("Nothing")};
    dialogs().createFromSelection();
    ASSERT_EQ(m_prompter->textRequests.size(), 1);
    const Prompter::TextRequest& request = m_prompter->textRequests.first();
    EXPECT_EQ(request.title, QStringLiteral("Create Profile from Selection"));
    EXPECT_EQ(request.message, QStringLiteral("The 0 selected plugins will be marked as enabled. All other plugins "
                                              "will be disabled in this profile."));
    EXPECT_EQ(request.placeholder, QStringLiteral("Profile name"));
    EXPECT_EQ(request.confirmText, QStringLiteral("Create"));
    ASSERT_EQ(profiles().profiles().size(), 2);
    EXPECT_TRUE(profiles().profiles().last().enabledPlugins.isEmpty());
    EXPECT_EQ(profiles().profiles().last().allPluginKeys.size(), 3);
}

TEST_F(ProfilesSectionTest, NamesWithLineBreaksShowOnOneLine)
{
    saveFlipped(QStringLiteral("Two\nlines\r\nhere"), {});
    section().header()->click();
    ASSERT_EQ(section().rows().size(), 1);
    // Each line break, "\n" or "\r\n", shows as one space in the row, while the stored name keeps
    // them.
    EXPECT_EQ(section().rows().first()->nameText(), QStringLiteral("Two lines here"));
    EXPECT_EQ(profiles().profiles().first().name, QStringLiteral("Two\nlines\r\nhere")); // stored as given
}

TEST_F(ProfilesSectionTest, ALargeCatalogueIsCountedOnAWorkerWithTheSameCounts)
{
    // Six profiles over 9,000 plug-ins are more than the section counts in place.
    QList<AudioPlugin> many;
    // 9000 plug-ins named P0000 to P8999; every third one, starting with P0000, is disabled.
    for (int i = 0; i < 9000; ++i)
        many << plugin(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), PluginFormat::vst3, i % 3 != 0);
    seed(many);
    section().header()->click();
    QSet<QString> flipped;
    // The flipped set grows by one name per profile (P0000, P0007, P0014 and so on), so profile i
    // is i + 1 changes away, which makes the last one "6 changes to apply".
    for (int i = 0; i < 6; ++i) {
        flipped << QStringLiteral("P%1").arg(i * 7, 4, 10, QLatin1Char('0'));
        saveFlipped(QStringLiteral("Profile %1").arg(i), flipped);
    }
    // 9000 plug-ins across 6 profiles is 54000 rows, above kCountInPlaceRows, so the counts must
    // come from the worker.
    ASSERT_GT(vm().plugins().size() * 6, ProfilesSection::kCountInPlaceRows);
    // Recomputes each row's summary with ProfileManager::computeChanges here, so the worker's text
    // must match a count made on this thread.
    const auto expected = [this](const ProfileRow* row) {
        const auto changes = ProfileManager::computeChanges(row->profile(), vm().plugins());
        return SidebarTexts::changeSummary(changes.toEnable.size() + changes.toDisable.size());
    };
    // True only when all six rows exist and each shows its expected summary.
    const auto allCounted = [&] {
        const QList<ProfileRow*> rows = section().rows();
        return rows.size() == 6 && std::all_of(rows.begin(), rows.end(),
                                               [&](ProfileRow* row) { return row->summaryText() == expected(row); });
    };
    RACKHAND_ASSERT_EVENTUALLY(allCounted(), 10000);
    EXPECT_EQ(section().rows().last()->summaryText(), QStringLiteral("6 changes to apply"));

    // A switch made meanwhile is counted again once it lands.
    AudioPlugin first = vm().plugins().first();
    // Flips P0000, which every profile flipped. Profile 0 flipped only that one, so it becomes up
    // to date, and each other profile loses one change.
    first.isEnabled = !first.isEnabled;
    db().updatePlugin(first);
    vm().refreshAllState();
    RACKHAND_EXPECT_EVENTUALLY(allCounted(), 10000);
    // The first profile flipped just that plug-in.
    EXPECT_EQ(section().rows().first()->summaryText(), QStringLiteral("Up to date"));
}
