/*
 * Tests the clean-up sheet, a widget built over the manager and the view model of the same
 * fixture. The sheet derives its state from the manager's published properties. Loading takes
 * precedence over completion, completion over a message, and with no message it shows a list or,
 * when nothing can be selected, an empty state. Some tests fill the manager through a real retry
 * over the fixture catalogue. Others set the properties directly through the test access class,
 * which reaches states no run produces. The tests then check the layout, keyboard and
 * accessibility behaviour and the disable batches, sent either to the recording runner or to real
 * moves in the sandbox.
 */
#include "uadcleanup/ui/UADCleanupSheet.h"

#include "uadcleanup/UADCleanupFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Every call gets a fresh id, so two entries with the same name are still distinct. The entry
// starts selected unless it is already disabled, as the entries of a run do.
UADPluginAuth entry(const QString& name, UADAuthStatus status, bool alreadyDisabled = false)
{
    UADPluginAuth e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.status = status;
    e.isAlreadyDisabled = alreadyDisabled;
    e.isSelected = !alreadyDisabled;
    return e;
}

} // namespace

class UADCleanupSheetTest : public UADCleanupTest {
protected:
    // Drops the sheet before the base TearDown destroys the manager and view model it was built
    // over.
    void TearDown() override
    {
        m_sheet.reset();
        UADCleanupTest::TearDown();
    }

    UADCleanupSheet& sheet()
    {
        // Built on first use, so a test can set the manager's state first. The fixed size is what
        // the layout checks measure against.
        if (!m_sheet) {
            m_sheet = std::make_unique<UADCleanupSheet>(manager(), vm());
            m_sheet->resize(520, 500);
        }
        return *m_sheet;
    }

    /// The profile read into the manager over the fixture catalogue, and the sheet over it.
    void openOverCatalogue(bool onDisk = false)
    {
        // With onDisk, the bundles exist at their rows' paths, so a batch through the sandbox
        // runner has files to move.
        seed(uadCatalogue(), onDisk);
        writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
        // Retry rather than startCleanup: no export is requested, and the Desktop file is taken
        // whatever its age.
        manager().retryWithExistingProfile();
        ASSERT_TRUE(settle());
        sheet().show();
    }

    QUuid idOf(const QString& name)
    {
        for (const UADPluginAuth& e : manager().demoPlugins()) {
            if (e.name == name)
                return e.id;
        }
        // A null id when no entry has the name; rowIndex then returns an invalid index, which the
        // callers assert against.
        return {};
    }

private:
    std::unique_ptr<UADCleanupSheet> m_sheet;
};

// --- States ---

TEST_F(UADCleanupSheetTest, ShowsTheStateThePublishedPropertiesCallFor)
{
    using State = UADCleanupSheet::State;
    const UADPluginAuth open = entry(QStringLiteral("A"), UADAuthStatus::expired());
    const UADPluginAuth off = entry(QStringLiteral("B"), UADAuthStatus::expired(), true);
    const struct {
        const char* label;
        bool loading;
        bool complete;
        std::optional<QString> message;
        QList<UADPluginAuth> demos;
        State state;
    } cases[] = {
        {"loading wins", true, true, QStringLiteral("x"), {open}, State::loading},
        {"a completed disable keeps its state over a message",
         false,
         true,
         QStringLiteral("x"),
         {open},
         State::complete},
        {"a message", false, false, QStringLiteral("Something failed"), {open}, State::error},
        {"only already-disabled entries", false, false, std::nullopt, {off}, State::empty},
        {"no entries", false, false, std::nullopt, {}, State::empty},
        {"entries to choose from", false, false, std::nullopt, {off, open}, State::list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UADCleanupManagerTestAccess::set(manager(), c.loading, c.complete, c.message, c.demos);
        EXPECT_EQ(sheet().state(), c.state);
    }
    UADCleanupManagerTestAccess::set(manager(), false, false, QStringLiteral("Something failed"), {});
    // The message is shown unchanged in the read-only text view.
    EXPECT_EQ(sheet().messageView()->toPlainText(), QStringLiteral("Something failed"));
}

TEST_F(UADCleanupSheetTest, ALongErrorIsShownWholeWithItsButtons)
{
    // As a batch reports items it could not move.
    QStringList threeItems{QStringLiteral("Unknown error: 3 of 3 plug-ins were not changed:")};
    for (const char* name : {"Pultec EQP-1A", "Lexicon 224", "Fairchild 670"})
        threeItems.append(
            QStringLiteral("\"UAD %1\" (VST3): not moved; it is still at /Library/Audio/Plug-Ins/VST3/UAD %1.vst3 "
                           "(mv: cannot move '/Library/Audio/Plug-Ins/VST3/UAD %1.vst3' to "
                           "'/Library/Audio/Plug-Ins/Disabled/VST3/UAD %1.vst3': Permission denied)")
                .arg(QString::fromLatin1(name)));
    QStringList manyLines;
    for (int i = 1; i <= 40; ++i)
        manyLines.append(QStringLiteral("Line %1 of a long failure report").arg(i));
    // A file name far wider than the sheet, with no blank to break at.
    const QString longName = QStringLiteral("UADSystemProfile_") + QString(300, u'x') + QStringLiteral(".txt");
    const struct {
        const char* label;
        QString message;
    } cases[] = {
        {"a three-item failure", threeItems.join(u'\n')},
        {"forty lines", manyLines.join(u'\n')},
        {"a long unbroken file name",
         QString::fromUtf8(UADCleanupManager::kReadFailurePrefix) +
             QStringLiteral("The file “%1” couldn’t be opened because it isn’t valid UTF-8 text.").arg(longName)},
    };
    sheet().show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UADCleanupManagerTestAccess::set(manager(), false, false, c.message, {});
        QCoreApplication::processEvents();
        ASSERT_EQ(sheet().state(), UADCleanupSheet::State::error);
        QTextEdit* view = sheet().messageView();
        EXPECT_EQ(view->toPlainText(), c.message);
        // No line runs past the view's right edge, and the view lies inside the sheet...
        EXPECT_LE(view->document()->idealWidth(), view->viewport()->width());
        const QRect inSheet(view->mapTo(&sheet(), QPoint(0, 0)), view->size());
        EXPECT_TRUE(sheet().rect().contains(inSheet));
        // ...and scrolling reaches its last line.
        const int reach = view->verticalScrollBar()->maximum() + view->viewport()->height();
        EXPECT_GE(reach, int(view->document()->size().height()));
        // What only scrolling shows, the keyboard can scroll to.
        if (view->verticalScrollBar()->maximum() > 0) {
            EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
            EXPECT_FALSE(view->accessibleName().isEmpty());
        }
        for (QPushButton* button : QList<QPushButton*>{sheet().tryAgainButton(), sheet().errorCancelButton()}) {
            const QRect r(button->mapTo(&sheet(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(sheet().rect().contains(r)) << button->text().toStdString();
            // The buttons must stay inside the sheet and must not be squashed below their
            // preferred height by the long message.
            EXPECT_GE(button->height(), button->sizeHint().height());
        }
    }
}

TEST_F(UADCleanupSheetTest, MatchingRunsOffTheGuiThreadWhileTheSheetShowsLoading)
{
    seed(uadCatalogue());
    writeProfile(QStringLiteral("/Desktop"), QStringLiteral("UADSystemProfile.txt"), profileText());
    std::promise<void> gate;
    // Shared so the hook's copy can wait while the test keeps the promise to release it.
    const std::shared_future<void> opened = gate.get_future().share();
    bool released = false;
    // Releases the gate on any early exit, such as a failed ASSERT, so the matching thread is not
    // left waiting forever.
    const auto release = qScopeGuard([&] {
        if (!released)
            gate.set_value();
    });
    std::atomic<bool> held{false};
    const std::thread::id guiThread = std::this_thread::get_id();
    std::thread::id matchingThread;
    manager().setMatchingHook([&] {
        // held is atomic because it is written on the matching thread and polled on the GUI
        // thread.
        matchingThread = std::this_thread::get_id();
        held = true;
        // Held only off the GUI thread: matching on it would wait for itself.
        if (matchingThread != guiThread)
            opened.wait();
    });
    sheet().show();
    manager().retryWithExistingProfile();
    QDeadlineTimer deadline(10000);
    while (!held && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(held);

    // The window goes on answering while the matching is held.
    bool answered = false;
    // A zero-delay timer fires only if the GUI thread is turning its event loop, which shows the
    // thread is not blocked by the held matching.
    QTimer::singleShot(0, &sheet(), [&answered] { answered = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::loading);
    EXPECT_NE(matchingThread, guiThread);

    // Set first so the guard does not call set_value a second time; a promise can be satisfied
    // only once.
    released = true;
    gate.set_value();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::list);
    EXPECT_EQ(manager().demoPlugins().size(), 4);
}

TEST_F(UADCleanupSheetTest, CountTextsAndButtonTitles)
{
    // Singular only at exactly 1; 0 and 3 take the plural.
    EXPECT_EQ(UADCleanupSheet::completionText(1), QStringLiteral("1 demo plugin disabled"));
    EXPECT_EQ(UADCleanupSheet::completionText(0), QStringLiteral("0 demo plugins disabled"));
    EXPECT_EQ(UADCleanupSheet::completionText(3), QStringLiteral("3 demo plugins disabled"));
    EXPECT_EQ(UADCleanupSheet::disableTitle(1), QStringLiteral("Disable 1 Plugins"));
    EXPECT_EQ(UADCleanupSheet::selectionText(2), QStringLiteral("2 selected"));
    // Authorised count first, then the already-off count, joined by a middle dot.
    EXPECT_EQ(UADCleanupSheet::footerText(2, 1), QStringLiteral("2 authorized · 1 already off"));
}

TEST_F(UADCleanupSheetTest, ListsSectionsRowsAndFooterOfAProfile)
{
    openOverCatalogue();
    ASSERT_EQ(sheet().state(), UADCleanupSheet::State::list);
    // Expired, active, not-started order, with already-disabled entries last in their own section
    // whatever their status.
    EXPECT_EQ(sheet().sectionTitles(),
              (QStringList{"Demo Expired — no longer usable", "Active Demo — still playable but not owned",
                           "Demo Not Started — never owned or trialed", "Already disabled"}));
    EXPECT_EQ(sheet().footerLabel()->text(), QStringLiteral("2 authorized · 1 already off"));
    EXPECT_EQ(sheet().selectionLabel()->text(), QStringLiteral("3 selected"));
    EXPECT_EQ(sheet().disableButton()->text(), QStringLiteral("Disable 3 Plugins"));
    EXPECT_TRUE(sheet().disableButton()->isEnabled());
    EXPECT_FALSE(sheet().expiredOnlyButton()->isHidden());

    // Clicking a row toggles its mark; already-disabled rows take no clicks.
    QListView* list = sheet().list();
    const auto checked = [](const QModelIndex& row) {
        return row.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    };
    const auto click = [list](const QModelIndex& row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    };
    const QModelIndex pultec = sheet().rowIndex(idOf(QStringLiteral("Pultec EQP-1A")));
    ASSERT_TRUE(pultec.isValid());
    EXPECT_TRUE(checked(pultec));
    click(pultec);
    EXPECT_FALSE(checked(pultec));
    EXPECT_EQ(sheet().selectionLabel()->text(), QStringLiteral("2 selected"));
    const QModelIndex fairchild = sheet().rowIndex(idOf(QStringLiteral("Fairchild 670")));
    ASSERT_TRUE(fairchild.isValid());
    // The already-disabled row has no checkable flag, so the click that follows leaves the count
    // at 2.
    EXPECT_FALSE(fairchild.flags() & Qt::ItemIsUserCheckable);
    click(fairchild);
    EXPECT_EQ(sheet().selectionLabel()->text(), QStringLiteral("2 selected"));

    // The keyboard reaches the same toggle, and the row stays the current one.
    list->setFocus();
    list->setCurrentIndex(pultec);
    // Space on the current row does the same as a click and does not move the current row.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(checked(pultec));
    EXPECT_EQ(list->currentIndex(), pultec);

    QTest::mouseClick(sheet().noneButton(), Qt::LeftButton);
    EXPECT_EQ(sheet().disableButton()->text(), QStringLiteral("Disable 0 Plugins"));
    // A selection of 0 disables the button but keeps the count in its title.
    EXPECT_FALSE(sheet().disableButton()->isEnabled());
    QTest::mouseClick(sheet().allDemosButton(), Qt::LeftButton);
    EXPECT_EQ(manager().selectedCount(), 3);
    QTest::mouseClick(sheet().expiredOnlyButton(), Qt::LeftButton);
    EXPECT_EQ(sheet().selectionLabel()->text(), QStringLiteral("1 selected"));
}

TEST_F(UADCleanupSheetTest, ExpiredOnlyDisappearsWhenEveryExpiredEntryIsOff)
{
    UADCleanupManagerTestAccess::set(manager(), false, false, std::nullopt,
                                     {entry(QStringLiteral("A"), UADAuthStatus::expired(), true),
                                      entry(QStringLiteral("B"), UADAuthStatus::demo(3))});
    sheet().show();
    // The only expired entry is already off, so there is nothing for Expired Only to select and
    // the button is hidden; the empty Demo Expired section is left out as well.
    EXPECT_TRUE(sheet().expiredOnlyButton()->isHidden());
    EXPECT_EQ(sheet().sectionTitles(), (QStringList{"Active Demo — still playable but not owned", "Already disabled"}));
}

TEST_F(UADCleanupSheetTest, EveryCloseActionLowersTheSheetFlag)
{
    UADCleanupManagerTestAccess::set(manager(), false, true, std::nullopt, {});
    manager().setShowCleanupSheet(true);
    // Done lowers the flag but leaves cleanupComplete set.
    QTest::mouseClick(sheet().doneButton(), Qt::LeftButton);
    EXPECT_FALSE(manager().showCleanupSheet());
    EXPECT_TRUE(manager().cleanupComplete());

    const QList<QAbstractButton*> closers{sheet().closeButton(), sheet().errorCancelButton(), sheet().cancelButton()};
    for (QAbstractButton* button : closers) {
        manager().setShowCleanupSheet(true);
        button->click();
        EXPECT_FALSE(manager().showCleanupSheet());
    }
    EXPECT_EQ(sheet().closeButton()->accessibleName(), QStringLiteral("Close"));
    // The close button must be reachable by Tab and have a spoken name.
    EXPECT_NE(sheet().closeButton()->focusPolicy() & Qt::TabFocus, 0);
}

// --- Disabling the selected demos ---

TEST_F(UADCleanupSheetTest, DisablesTheSelectedDemosInOneBatch)
{
    openOverCatalogue(true);
    useSandboxRunner();
    // The Fairchild, already off, joins the selection: it is counted but not moved again.
    manager().toggleSelection(manager().demoPlugins().at(1));
    // A snapshot taken before the batch: each row's enabled state before the batch is compared
    // with the result below.
    const QList<AudioPlugin> catalogue = db().queryPlugins({.sortKey = CatalogueSortKey::name, .limit = -1});
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::loading);
    ASSERT_TRUE(settle());

    // All selected rows go into a single command, not one per plugin.
    EXPECT_EQ(sandboxRunner->commands().size(), 1);
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::complete);
    // Three Pultec rows and the Lexicon went off, the Fairchild was off; the Studer had none.
    EXPECT_EQ(manager().disabledCount(), 5);
    EXPECT_EQ(sheet().completionLabel()->text(), QStringLiteral("5 demo plugins disabled"));
    for (const AudioPlugin& plugin : catalogue) {
        SCOPED_TRACE(plugin.name.toStdString());
        const bool demo =
            plugin.name.startsWith(QStringLiteral("UAD Pultec")) || plugin.name == QStringLiteral("UAD Lexicon 224");
        // A Pultec row or the Lexicon must now be off. Every other row keeps its snapshot state,
        // so the Fairchild stays off and Other Reverb stays on.
        EXPECT_EQ(isEnabledInCatalogue(plugin), !demo && plugin.isEnabled);
    }
}

TEST_F(UADCleanupSheetTest, ARefusedPasswordPromptEndsInTheErrorState)
{
    openOverCatalogue(true);
    // Exit status 126 with this text stands for a dismissed password prompt; the disable button
    // sends the batch to this recording runner.
    recorder->enqueue(RecordingRunner::failure(QStringLiteral("Request dismissed"), 126));
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());

    EXPECT_EQ(recorder->commands().size(), 1);
    EXPECT_FALSE(manager().cleanupComplete());
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::error);
    ASSERT_TRUE(vm().error().has_value());
    // The sheet shows the view model's own error description, not a separate message.
    EXPECT_EQ(manager().errorMessage(), vm().error()->errorDescription());
    // Only the Fairchild is off, so nothing from the refused batch reached the catalogue.
    EXPECT_EQ(db().totalDisabledCount(), 1); // the Fairchild, off from the start
}

TEST_F(UADCleanupSheetTest, ASecondBatchIsJudgedByItsOwnOutcome)
{
    openOverCatalogue(true);
    recorder->enqueue(RecordingRunner::failure(QStringLiteral("Request dismissed"), 126));
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_EQ(sheet().state(), UADCleanupSheet::State::error);

    // Try Again reads the profile anew; this time the password is given and both bundles move.
    QTest::mouseClick(sheet().tryAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_EQ(sheet().state(), UADCleanupSheet::State::list);
    // Clears the Studer too, so only the two entries toggled next are selected.
    manager().deselectAll();
    manager().toggleSelection(manager().demoPlugins().at(2)); // the Lexicon: one row
    manager().toggleSelection(manager().demoPlugins().at(0)); // the Pultec: three rows
    useSandboxRunner();
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sandboxRunner->commands().size(), 1);
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::complete);
    // Counts only this batch's rows (three Pultec and one Lexicon); the failed first batch and the
    // Fairchild, off from the start, add nothing.
    EXPECT_EQ(manager().disabledCount(), 4);
    // The four moved rows plus the Fairchild, which was already off.
    EXPECT_EQ(db().totalDisabledCount(), 5);
}

TEST_F(UADCleanupSheetTest, ABatchThatMovesNothingIsNoSuccess)
{
    // The runner reports success, but no bundle moved (the recording runner runs nothing).
    openOverCatalogue(true);
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->commands().size(), 1);
    // The recording runner runs nothing, so every bundle stays where it was. The outcome follows
    // what actually moved, not the runner's reported success.
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::error);
    EXPECT_FALSE(manager().cleanupComplete());
    EXPECT_EQ(db().totalDisabledCount(), 1);
}

TEST_F(UADCleanupSheetTest, SelectedRowsThatAreAllOffCompleteWithoutABatch)
{
    openOverCatalogue();
    manager().deselectAll();
    manager().toggleSelection(manager().demoPlugins().at(1)); // the Fairchild, already off
    QTest::mouseClick(sheet().disableButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    // Every selected row is already off, so no command is issued, yet the run counts as complete
    // with the one row.
    EXPECT_TRUE(recorder->commands().isEmpty());
    EXPECT_EQ(sheet().state(), UADCleanupSheet::State::complete);
    EXPECT_EQ(manager().disabledCount(), 1);
}

TEST_F(UADCleanupSheetTest, UnmatchedSelectionsSayWhyAfterOneRescanAtMost)
{
    const struct {
        const char* label;
        QList<AudioPlugin> catalogue;
        int scans;
        const char* message;
    } cases[] = {
        {"a catalogue with UAD rows is not rescanned",
         {record(QStringLiteral("UAD Other Thing"))},
         0,
         UADCleanupManager::kNotMatchedMessage},
        {"a catalogue by the vendor's name counts too",
         {record(QStringLiteral("Other Thing"), true, QStringLiteral("Universal Audio, Inc."))},
         0,
         UADCleanupManager::kNotMatchedMessage},
        {"a catalogue without UAD rows is rescanned once",
         {record(QStringLiteral("Other Thing"), true, QStringLiteral("Acme"))},
         1,
         UADCleanupManager::kNoUADPluginsMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        seed(c.catalogue);
        UADCleanupManagerTestAccess::set(manager(), false, false, std::nullopt,
                                         {entry(QStringLiteral("Studer A800"), UADAuthStatus::demoNotStarted())});
        QSignalSpy loading(&vm(), &PluginManagerViewModel::isLoadingChanged);
        manager().disableSelectedUADDemos(vm());
        ASSERT_TRUE(settle());
        // Each rescan turns loading on and then off, so one rescan gives two signals.
        EXPECT_EQ(loading.size(), 2 * c.scans);
        EXPECT_EQ(manager().errorMessage(), QString::fromUtf8(c.message));
        // An unmatched selection never reaches the runner.
        EXPECT_TRUE(recorder->commands().isEmpty());
    }
}

TEST_F(UADCleanupSheetTest, TabFollowsTheLayoutRowsBeforeTheFooter)
{
    openOverCatalogue();
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    const auto tabOrder = [this] {
        QStringList order;
        sheet().closeButton()->setFocus();
        // Capped at 20 stops so that a focus chain that never returns to the close button cannot
        // loop forever.
        for (QWidget* focus = QApplication::focusWidget(); focus && order.size() < 20;) {
            order.append(focus->accessibleName().isEmpty() ? focus->property("text").toString()
                                                           : focus->accessibleName());
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            if (focus == sheet().closeButton())
                break;
        }
        return order;
    };
    const QStringList expected{QStringLiteral("Close"),
                               QStringLiteral("Expired Only"),
                               QStringLiteral("All Demos"),
                               QStringLiteral("None"),
                               QStringLiteral("Demo plugins"),
                               QStringLiteral("Cancel"),
                               QStringLiteral("Disable 3 Plugins")};
    EXPECT_EQ(tabOrder(), expected);

    // The list stays in its place when a new profile fills it again.
    manager().retryWithExistingProfile();
    ASSERT_TRUE(settle());
    // A second retry refills the same list widget, so the tab order is unchanged.
    EXPECT_EQ(tabOrder(), expected);
}

TEST_F(UADCleanupSheetTest, EveryControlHasANameAndKeyboardReach)
{
    openOverCatalogue();
    QList<QWidget*> controls;
    for (QAbstractButton* button : sheet().findChildren<QAbstractButton*>())
        controls.append(button);
    for (QAbstractItemView* view : sheet().findChildren<QAbstractItemView*>())
        controls.append(view);
    // A floor so the test cannot pass by finding no controls at all.
    ASSERT_GE(controls.size(), 10);
    for (const QWidget* control : controls) {
        const QString name =
            control->accessibleName().isEmpty() ? control->property("text").toString() : control->accessibleName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
    }
}

namespace {

// Depth-first names of every descendant, each before its own children; the node's own name is not
// included.
QStringList namesBelow(QAccessibleInterface* node)
{
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        names.append(child->text(QAccessible::Name));
        names.append(namesBelow(child));
    }
    return names;
}

// Searches direct children only and returns the first match; rows deeper down are not found.
QAccessibleInterface* childNamed(QAccessibleInterface* node, const QString& name)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(QAccessible::Name) == name)
            return node->child(i);
    }
    return nullptr;
}

} // namespace

// As a screen reader meets the rows: the smallest object that holds them all and everything in
// it has a name; each row says its entry's name, status and mark; the arrows reach every row.
TEST_F(UADCleanupSheetTest, EveryRowIsANamedItemTheArrowsReachAndSpaceTicks)
{
    openOverCatalogue();
    sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    const struct {
        QString name;
        QString description;
        bool checkable;
    } rows[] = {
        {QStringLiteral("Pultec EQP-1A"), QStringLiteral("Demo Expired"), true},
        {QStringLiteral("Lexicon 224 Digital Reverb"), QStringLiteral("Demo (14 days left)"), true},
        {QStringLiteral("Studer A800"), QStringLiteral("Demo Not Started"), true},
        {QStringLiteral("Fairchild 670"), QStringLiteral("Already disabled"), false},
    };
    QStringList rowNames;
    for (const auto& row : rows)
        rowNames.append(row.name);
    const auto holdsEveryRow = [&rowNames](QAccessibleInterface* node) {
        const QStringList below = namesBelow(node);
        return std::all_of(rowNames.cbegin(), rowNames.cend(), [&](const QString& n) { return below.contains(n); });
    };
    QAccessibleInterface* region = QAccessible::queryAccessibleInterface(&sheet());
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(holdsEveryRow(region));
    // Steps into the first child that still holds all four row names until no child does. This
    // leaves the smallest container of the rows, which must itself have a name.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (int i = 0; i < region->childCount() && !deeper; ++i) {
            if (holdsEveryRow(region->child(i))) {
                region = region->child(i);
                deeper = true;
            }
        }
    }
    EXPECT_FALSE(region->text(QAccessible::Name).isEmpty()) << "the rows' container";
    const QStringList below = namesBelow(region);
    // An empty string among the names means some object under the container has no name.
    EXPECT_FALSE(below.contains(QString())) << below.join(u'|').toStdString();

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QAccessibleInterface* item = childNamed(region, row.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Description), row.description);
        EXPECT_EQ(item->state().checkable, row.checkable);
        EXPECT_EQ(item->state().checked, row.checkable);
    }

    // Tab from "None" lands on the first entry, the header above it passed over; Down walks
    // every row in order and stops at the last; Up stops at the first.
    QListView* list = sheet().list();
    sheet().noneButton()->setFocus(Qt::TabFocusReason);
    // The list sits after None in the tab order; the first row, not the section header above it,
    // becomes current.
    QTest::keyClick(sheet().noneButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    QStringList walked{list->currentIndex().data().toString()};
    // Four Down presses from the first of four rows: three move, and the last stays put, so the
    // walk ends with the last name twice. Section headers are never made current.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
        walked.append(list->currentIndex().data().toString());
    }
    EXPECT_EQ(walked, rowNames + QStringList{rowNames.last()});
    QTest::keyClick(list, Qt::Key_Home);
    // Home first, so Up is pressed on the first row and must stay there.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().data().toString(), rowNames.first());

    // Space ticks the current entry off and on again; on an already-disabled row it does nothing.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(manager().selectedCount(), 2);
    EXPECT_FALSE(childNamed(region, rowNames.first())->state().checked);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(manager().selectedCount(), 3);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().data().toString(), rowNames.last());
    // The Fairchild is already disabled, so Space leaves the count at 3.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(manager().selectedCount(), 3);

    // Typing a section's first letters lands on its first row, not on its header.
    QTest::keyClicks(list, QStringLiteral("Act"));
    EXPECT_EQ(list->currentIndex().data().toString(), rowNames.at(1));
}

// One view over a model: a long profile adds rows to the model, not widgets to the sheet.
TEST_F(UADCleanupSheetTest, ALongProfileBuildsNoWidgetPerEntry)
{
    const auto publish = [this](int count) {
        QList<UADPluginAuth> demos;
        for (int i = 0; i < count; ++i)
            demos.append(
                entry(QStringLiteral("Plug-in %1").arg(i), i % 2 ? UADAuthStatus::expired() : UADAuthStatus::demo(i)));
        UADCleanupManagerTestAccess::set(manager(), false, false, std::nullopt, demos);
        QCoreApplication::processEvents();
    };
    sheet().show();
    publish(3);
    // The number of child widgets with three entries; 2000 entries must not add any.
    const qsizetype widgets = sheet().findChildren<QWidget*>().size();
    publish(2000);
    EXPECT_EQ(sheet().findChildren<QWidget*>().size(), widgets);
    // The 2000 entries plus the headers of the expired and active sections; no entry is already
    // disabled, so there is no third header.
    EXPECT_EQ(sheet().list()->model()->rowCount(), 2000 + 2);
    EXPECT_TRUE(sheet().rowIndex(manager().demoPlugins().last().id).isValid());
    // The keyboard reaches the last row, and the list shows it.
    QListView* list = sheet().list();
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex(), last);
    // End makes the last row current and scrolls the list so that the whole row lies inside the
    // viewport.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(last)));
}
