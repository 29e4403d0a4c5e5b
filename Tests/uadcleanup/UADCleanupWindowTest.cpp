/*
 * Drives the window's UAD clean-up sheet through the shell fixture: it opens the sheet by its
 * hidden key sequence or by the manager's flag, waits out the manager's asynchronous loading by
 * pumping events against a deadline, then checks the sheet's state, its message and its buttons.
 * The helper writes one bundle, a matching catalogue record and a profile text before startup, so
 * that a retry with the existing profile ends in the list state. Keys go to the dialog or to a
 * focused button to show how Enter, Return and Escape act inside the modal dialog.
 */
#include "Support/Eventually.h"
#include "shell/HiddenKeySequence.h"
#include "shell/ShellFixture.h"
#include "uadcleanup/ui/UADCleanupSheet.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// Adds to ShellTest a helper that opens the sheet over one bundle, and keeps the dialog and sheet
// that it found.
class UADCleanupWindowTest : public ShellTest {
protected:
    /// The window over one enabled UAD bundle and `profile` on the Desktop, its sheet open.
    void openSheetOverOneBundle(const QByteArray& profile)
    {
        // The seeded record's originalPath is this same bundle path, so the record and the bundle
        // on disk belong together.
        const QString bundle = sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/UAD Pultec EQP-1A.vst3"));
        makeBundle(bundle);
        seed({pluginRecord({.name = QStringLiteral("UAD Pultec EQP-1A"), .originalPath = bundle})});
        writeFile(usr(QStringLiteral("/Desktop/UADSystemProfile.txt")), profile);
        // An ASSERT in a void helper returns only from the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(showAndWaitForStartup());
        uad().setShowCleanupSheet(true);
        // Setting the flag is enough for the view to have its dialog at once; no events are pumped
        // in between.
        dialog = view().uadCleanupSheet();
        ASSERT_NE(dialog, nullptr);
        sheet = dialog->findChild<UADCleanupSheet*>();
        ASSERT_NE(sheet, nullptr);
    }

    // A QPointer reads null once the dialog is deleted, so a closed sheet cannot leave a dangling
    // pointer here.
    QPointer<QDialog> dialog;
    // Found inside the dialog, so it is usable only while the dialog lives.
    UADCleanupSheet* sheet = nullptr;
};

TEST_F(UADCleanupWindowTest, TheHiddenSequenceOpensTheSheetAndEscapeClosesIt)
{
    view().show();
    view().onResetTapped();
    // Each character is handed over as its own text, as if typed one key at a time.
    for (const QChar c : QStringLiteral("qxmvbzjr"))
        view().hiddenKeySequence().handleKeyText(QString(c));
    QDialog* dialog = view().uadCleanupSheet();
    ASSERT_NE(dialog, nullptr);
    // Window-modal blocks input to the parent window only, not to the whole application.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    auto* sheet = dialog->findChild<UADCleanupSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->state(), UADCleanupSheet::State::loading);

    // On this system the vendor's panel is never there: the run ends by saying so.
    QDeadlineTimer deadline(10000);
    // Polls in 20 ms slices for at most 10 s; if the deadline passes first, the state check below
    // fails.
    while (uad().isLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(sheet->state(), UADCleanupSheet::State::error);
    EXPECT_EQ(sheet->messageView()->toPlainText(), QString::fromUtf8(UADCleanupManager::kNotInstalledMessage));

    // Escape clears the manager's flag and makes the view drop its dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(uad().showCleanupSheet());
    EXPECT_EQ(view().uadCleanupSheet(), nullptr);
}

TEST_F(UADCleanupWindowTest, AFailedDisableShowsItsErrorOnceInTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(openSheetOverOneBundle("Plug-in Authorizations\nPultec EQP-1A: Demo expired\n"));
    // The do-while pumps events at least once even when loading has already ended, and the last
    // pass delivers anything posted while the loop ran.
    const auto settle = [this] {
        QDeadlineTimer deadline(10000);
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (uad().isLoading() && !deadline.hasExpired());
        QCoreApplication::processEvents();
    };
    uad().retryWithExistingProfile();
    settle();
    ASSERT_EQ(sheet->state(), UADCleanupSheet::State::list);

    recordCommands();
    // The next command that is run gets this queued failure with exit code 126.
    recorder->enqueue(RecordingRunner::failure(QStringLiteral("Request dismissed"), 126));
    sheet->disableButton()->click();
    settle();
    // One press issues exactly one command.
    EXPECT_EQ(recorder->commands().size(), 1);
    ASSERT_EQ(sheet->state(), UADCleanupSheet::State::error);
    ASSERT_TRUE(view().pluginManager().error().has_value());
    EXPECT_EQ(sheet->messageView()->toPlainText(), view().pluginManager().error()->errorDescription());
    // The error is shown once, in the sheet, and is not raised again as an alert.
    EXPECT_TRUE(prompter->alerts.isEmpty());

    // Outside the clean-up's batch the window still tells of an operation's failure.
    view().pluginManager().setError(PluginError::unknownError(QStringLiteral("elsewhere")));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter->alerts.size(), 1);
}

// In the window the sheet sits in a dialog, whose default-button logic does not reach the
// sheet's buttons: Enter and Return still press the focused one, and Escape still closes.
TEST_F(UADCleanupWindowTest, EnterPressesTheFocusedButtonOfTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(
        openSheetOverOneBundle("Plug-in Authorizations\nPultec EQP-1A: Demo expired\nLA-2A: Demo expired\n"));
    uad().retryWithExistingProfile();
    RACKHAND_ASSERT_EVENTUALLY(!uad().isLoading(), 10000);
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet->state(), UADCleanupSheet::State::list);
    ASSERT_EQ(uad().selectedCount(), 2);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

    // Qt::Key_Enter is the keypad key, so it is sent with KeypadModifier as a real keypad press
    // would be; Return is sent bare.
    const auto press = [](QWidget* button, Qt::Key key) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    };
    const QModelIndex row = sheet->rowIndex(uad().demoPlugins().first().id);
    ASSERT_TRUE(row.isValid());
    sheet->list()->setCurrentIndex(row);
    // Return on the current row toggles it, so the count goes from 2 to 1.
    press(sheet->list(), Qt::Key_Return);
    EXPECT_EQ(uad().selectedCount(), 1);
    press(sheet->noneButton(), Qt::Key_Enter);
    EXPECT_EQ(uad().selectedCount(), 0);
    press(sheet->allDemosButton(), Qt::Key_Return);
    EXPECT_EQ(uad().selectedCount(), 2);
    // A disabled button takes no press, and the dialog does not close instead.
    press(sheet->noneButton(), Qt::Key_Return);
    // The state stays the list and the sheet stays shown, so neither a disable ran nor did the
    // dialog close in its place.
    press(sheet->disableButton(), Qt::Key_Return);
    EXPECT_EQ(sheet->state(), UADCleanupSheet::State::list);
    EXPECT_TRUE(uad().showCleanupSheet());

    press(sheet->cancelButton(), Qt::Key_Return);
    EXPECT_FALSE(uad().showCleanupSheet());
    EXPECT_EQ(view().uadCleanupSheet(), nullptr);
}
