/*
 * Tests the theme colours, the glass surfaces, the padded buttons and the prompter layer, both its
 * scripted and its real dialog form. The colour tests set the application palette and read
 * AppTheme's values back, and the glass tests render surfaces into images and measure their
 * pixels. ScriptedPrompter records each request and replays queued answers. The real prompter's
 * calls block in a modal dialog, so each of those tests first arms a single-shot timer that finds
 * the active modal widget, inspects it and closes it, or the call never returns. The palette is
 * shared application state and is put back after the scheme test.
 */
#include "shell/AccessibleWalk.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Texts and glass follow the appearance: in a light, a dark and a grey-text scheme, primary text
// is the scheme's own and the softer shades step down from it while still reading at 4.5:1 on
// the deepest ground texts sit on; the glass wash stays faint, its hairline shows, and a card's
// shadow darkens what lies under it.
TEST(AppThemeTest, TextAndGlassFollowTheAppearanceAndStayReadable)
{
    // Captures the application palette when built and restores it in its destructor, so the
    // schemes set below never reach later tests, even when a check fails part way.
    struct RestorePalette {
        QPalette saved = QApplication::palette();
        ~RestorePalette() { QApplication::setPalette(saved); }
    } restore;
    struct Scheme {
        const char* name;
        QColor window;
        QColor text;
    };
    // Each scheme sets only the Window and WindowText roles, so every colour checked below must
    // come from those two roles of the current palette.
    const Scheme schemes[] = {
        {"light", QColor(239, 239, 239), QColor(Qt::black)},
        {"dark", QColor(40, 40, 40), QColor(Qt::white)},
        {"grey text", QColor(239, 240, 241), QColor(35, 38, 41)},
    };
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        // Starts from the saved palette each time, so no colour from one scheme is left over in
        // the next.
        QPalette palette = restore.saved;
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.text);
        QApplication::setPalette(palette);

        // Read after setPalette, so the ground belongs to the scheme under test.
        const QColor deepest = AppTheme::deepBackground();
        // Composites the ink over the ground before measuring, because a contrast ratio is only
        // defined between opaque colours. The 4.49 floor leaves room for channels rounded to whole
        // numbers.
        const auto onDeepest = [&](const QColor& ink) {
            return AppTheme::contrastRatio(AppTheme::over(ink, deepest), deepest);
        };
        EXPECT_EQ(AppTheme::textPrimary(), scheme.text);
        EXPECT_GE(onDeepest(AppTheme::textSecondary()), 4.49);
        EXPECT_GE(onDeepest(AppTheme::textTertiary()), 4.49);
        EXPECT_GT(onDeepest(AppTheme::textPrimary()), onDeepest(AppTheme::textSecondary()));
        // Where both are held at the floor they meet (within the rounding to whole channels).
        EXPECT_GE(onDeepest(AppTheme::textSecondary()) + 0.1, onDeepest(AppTheme::textTertiary()));

        const auto onWindow = [&](const QColor& ink) {
            return AppTheme::contrastRatio(AppTheme::over(ink, scheme.window), scheme.window);
        };
        // A ratio under 1.3:1 against the window keeps the wash barely visible. The border must
        // stand out more than the fill, and the shadow composited over the window must lower its
        // luminance.
        EXPECT_LT(onWindow(AppTheme::glassBg()), 1.3);
        EXPECT_GT(onWindow(AppTheme::glassBorder()), onWindow(AppTheme::glassBg()));
        EXPECT_LT(AppTheme::luminanceOf(AppTheme::over(AppTheme::glassShadow(), scheme.window)),
                  AppTheme::luminanceOf(scheme.window));
    }
}

TEST(AppThemeTest, OpacityAndBlending)
{
    // withAlpha leaves the RGB channels as they are and sets only the opacity.
    const QColor half = AppTheme::withAlpha(QColor(255, 149, 0), 0.5);
    EXPECT_EQ(half.rgb(), QColor(255, 149, 0).rgb());
    EXPECT_NEAR(half.alphaF(), 0.5, 0.01);
    // Applying 0.5 to a colour already at 0.5 gives 0.25, so withAlpha multiplies the existing
    // alpha rather than replacing it.
    EXPECT_NEAR(AppTheme::withAlpha(half, 0.5).alphaF(), 0.25, 0.01);
    // Springy animations overshoot: the opacity stays within 0 to 1 instead of being refused.
    EXPECT_EQ(AppTheme::withAlpha(half, 2.5).alpha(), 255);
    // -0.2 clamps to 0, and 1.03 clamps to 255 rather than giving about 263, which would not fit
    // an 8-bit channel.
    EXPECT_EQ(AppTheme::withAlpha(QColor(Qt::white), -0.2).alpha(), 0);
    EXPECT_EQ(AppTheme::withAlpha(QColor(Qt::white), 1.03).alpha(), 255);

    const QColor from(0, 0, 0, 0);
    const QColor to(200, 100, 50, 255);
    // At t = 0 and t = 1 mix returns the endpoints exactly.
    EXPECT_EQ(AppTheme::mix(from, to, 0), from);
    EXPECT_EQ(AppTheme::mix(from, to, 1), to);
    // Each channel is interpolated straight: red (0+200)/2 = 100, green (0+100)/2 = 50, alpha
    // (0+255)/2 = 127.5, which is 128 within 1. A premultiplied blend would give red 200 here.
    const QColor middle = AppTheme::mix(from, to, 0.5);
    EXPECT_NEAR(middle.red(), 100, 1);
    EXPECT_NEAR(middle.green(), 50, 1);
    EXPECT_NEAR(middle.alpha(), 128, 1);
}

TEST(GlassStyleTest, EachSurfaceDrawsItsFallbackColours)
{
    const QColor tint = AppTheme::accentBlue();
    // The second argument becomes the shadow radius, and the shadow's vertical offset is half of
    // it: 8 gives 4 here, and 6 gives 3 for the conditional surface below.
    GlassSurface* card = liquidGlassCard(new QLabel("c"), 8);
    EXPECT_EQ(card->fillColor(), AppTheme::glassBg());
    EXPECT_EQ(card->shadowRadius(), 8);
    EXPECT_EQ(card->shadowOffsetY(), 4);

    // A tinted surface uses the tint at 0.1 fill and 0.25 stroke, with an invalid shadow colour
    // and zero contents margins.
    GlassSurface* tinted = liquidGlassTinted(new QLabel("t"), tint, 0);
    EXPECT_NEAR(tinted->fillColor().alphaF(), 0.1, 0.01);
    EXPECT_NEAR(tinted->strokeColor().alphaF(), 0.25, 0.01);
    EXPECT_FALSE(tinted->shadowColor().isValid()); // never a shadow
    EXPECT_EQ(tinted->contentsMargins(), QMargins());

    // While inactive, the conditional surface matches a card's fill and stroke. setActive(true)
    // switches it to the tint's RGB at 0.15 fill, 0.4 stroke and 0.25 shadow.
    GlassSurface* conditional = liquidGlassConditional(new QLabel("k"), false, tint, 6);
    EXPECT_EQ(conditional->fillColor(), card->fillColor());
    EXPECT_EQ(conditional->strokeColor(), card->strokeColor());
    EXPECT_EQ(conditional->shadowRadius(), 6);
    EXPECT_EQ(conditional->shadowOffsetY(), 3);
    conditional->setActive(true);
    EXPECT_NEAR(conditional->fillColor().alphaF(), 0.15, 0.01);
    EXPECT_NEAR(conditional->strokeColor().alphaF(), 0.4, 0.01);
    EXPECT_NEAR(conditional->shadowColor().alphaF(), 0.25, 0.01);
    EXPECT_EQ(conditional->fillColor().rgb(), tint.rgb());

    // Painting does not fail at any size, square corners included.
    for (GlassSurface* s : {card, tinted, conditional}) {
        // grab() paints the widget off-screen, and a null pixmap means painting failed. The test
        // deletes each surface itself once grabbed.
        s->resize(120, 40);
        EXPECT_FALSE(s->grab().isNull());
        delete s;
    }
}

// A card on a light window is a faint wash with a soft shadow outside it: the shadow
// never shows through the translucent fill, and it fades out before the widget's edge.
TEST(GlassStyleTest, CardsReadAsFaintPanelsWithASoftShadow)
{
    const QColor window(239, 239, 239);
    // Blends a straight-alpha colour over the opaque window channel by channel. For example, 255
    // at alpha 0.1 over 239 gives 0.1×255 + 0.9×239 ≈ 240.6.
    const auto over = [&window](const QColor& c) {
        const double a = c.alphaF();
        return QColor::fromRgbF(static_cast<float>(c.redF() * a + window.redF() * (1 - a)),
                                static_cast<float>(c.greenF() * a + window.greenF() * (1 - a)),
                                static_cast<float>(c.blueF() * a + window.blueF() * (1 - a)));
    };
    // Covers a rounded card, a card with square corners (radius 0) and a rounded conditional
    // surface.
    for (const auto& [kind, radius] : QList<std::pair<GlassSurface::Kind, qreal>>{
             {GlassSurface::Kind::card, 12}, {GlassSurface::Kind::card, 0}, {GlassSurface::Kind::conditional, 10}}) {
        // Tags each case as its kind's value times 100 plus its radius, so a failure shows which
        // case it came from.
        SCOPED_TRACE(static_cast<int>(kind) * 100 + static_cast<int>(radius));
        GlassSurface surface;
        surface.setKind(kind);
        surface.setCornerRadius(radius);
        surface.resize(240, 60);
        // The image filled with the window colour stands in for the window. render() is given
        // DrawChildren without DrawWindowBackground, so only the surface's own painting lands on
        // the fill.
        QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(window);
        surface.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // The centre of the 240×60 surface must equal the fill over the window within 2 per
        // channel, which fails if the shadow shows through the translucent fill.
        const QColor inside = image.pixelColor(120, 30);
        const QColor expected = over(surface.fillColor());
        EXPECT_NEAR(inside.red(), expected.red(), 2);
        EXPECT_NEAR(inside.green(), expected.green(), 2);

        // Below the shape: a shade that lightens towards the edge and is never heavy.
        const int shapeBottom = surface.height() - surface.contentsMargins().bottom();
        // Without a bottom margin the loop below would not run, and the shadow checks would pass
        // having checked nothing.
        ASSERT_GT(surface.contentsMargins().bottom(), 0);
        int previous = 0;
        // shade is how far a row's red falls below the window's 239. It may be at most 71, the
        // truncated 0.3×239, on any row.
        for (int y = shapeBottom; y < surface.height(); ++y) {
            const int shade = window.red() - image.pixelColor(120, y).red();
            EXPECT_LE(shade, static_cast<int>(0.3 * window.red())) << "row " << y;
            if (y > shapeBottom) {
                // From the second row on, each row is no darker than the one above, so the shadow
                // only fades towards the edge.
                EXPECT_LE(shade, previous) << "row " << y;
            }
            previous = shade;
        }
        // 6 of 239 is under 3% darkening on the widget's last row.
        EXPECT_LE(previous, 6); // the last row has all but faded out
    }
}

TEST(GlassStyleTest, ButtonsArePaddedAndScaleWhilePressed)
{
    // The sidebar row is padded to the font height plus 16 and the smaller button to its font
    // height plus 12, and the smaller button's font is the smaller of the two.
    SidebarItemButton row(QStringLiteral("Profiles"));
    PurplePressButton small(QStringLiteral("Scan"));
    const QFontMetrics fm(row.font());
    EXPECT_EQ(row.sizeHint().height(), fm.height() + 16);
    EXPECT_EQ(row.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(small.sizeHint().height(), QFontMetrics(small.font()).height() + 12);
    EXPECT_LT(small.font().pointSizeF(), row.font().pointSizeF());
    row.setSelected(true);
    EXPECT_TRUE(row.isSelected());
    // Sizes the row to its hint so that both grabs have the same size and can be compared.
    row.resize(200, row.sizeHint().height());
    const QImage before = row.grab().toImage();
    // The pressed image is grabbed after the animation has run and before the release, so it shows
    // the pressed scale.
    QTest::mousePress(&row, Qt::LeftButton);
    QTest::qWait(250); // the 0.15 s press animation
    const QImage pressed = row.grab().toImage();
    QTest::mouseRelease(&row, Qt::LeftButton);
    EXPECT_NE(before, pressed);
}

TEST(PrompterTest, ScriptedAnswersAndDismissalGoToTheCancelButton)
{
    // With no answer queued, ask returns the cancel button's index, 1 here because Cancel is
    // listed second.
    ScriptedPrompter prompter;
    const Prompter::Alert alert{
        QStringLiteral("T"),
        QStringLiteral("M"),
        {{QStringLiteral("Delete"), Prompter::Role::destructive}, {QStringLiteral("Cancel"), Prompter::Role::cancel}}};
    EXPECT_EQ(prompter.ask(nullptr, alert), 1); // nothing queued: dismissed
    prompter.nextAnswers = {0};
    EXPECT_EQ(prompter.ask(nullptr, alert), 0);
    // Both calls are recorded in alerts, including the one that had no queued answer.
    EXPECT_EQ(prompter.alerts.size(), 2);
    // With no text queued askText returns nullopt. chooseSaveFile returns the queued path and
    // records its title in fileTitles.
    EXPECT_EQ(prompter.askText(nullptr, {}), std::nullopt);
    prompter.nextTexts = {QStringLiteral("Live")};
    EXPECT_EQ(prompter.askText(nullptr, {}), QStringLiteral("Live"));
    prompter.nextFiles = {QStringLiteral("/tmp/x.pdf")};
    EXPECT_EQ(prompter.chooseSaveFile(nullptr, QStringLiteral("Export"), QStringLiteral("x.pdf"), QString()),
              QStringLiteral("/tmp/x.pdf"));
    EXPECT_EQ(prompter.fileTitles, QStringList{QStringLiteral("Export")});

    // confirm() asks "Cancel" first and is true only for the confirming button; inform() has one "OK".
    prompter.nextAnswers = {1, 0};
    // confirm puts Cancel at index 0 and the confirming button at 1, so the queued 1 gives true
    // and the queued 0 gives false.
    EXPECT_TRUE(prompter.confirm(nullptr, QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Delete"),
                                 Prompter::Role::destructive));
    EXPECT_FALSE(prompter.confirm(nullptr, QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Delete"),
                                  Prompter::Role::destructive));
    prompter.inform(nullptr, QStringLiteral("Done"), QStringLiteral("M"));
    // Five alerts: two from ask, two from confirm (at indexes 2 and 3) and one from inform (at 4).
    ASSERT_EQ(prompter.alerts.size(), 5);
    EXPECT_EQ(prompter.alerts[2].buttons.size(), 2);
    EXPECT_EQ(prompter.alerts[2].buttons[0].text, QStringLiteral("Cancel"));
    EXPECT_EQ(prompter.alerts[2].buttons[1].role, Prompter::Role::destructive);
    ASSERT_EQ(prompter.alerts[4].buttons.size(), 1);
    EXPECT_EQ(prompter.alerts[4].buttons[0].text, QStringLiteral("OK"));
}

TEST(PrompterTest, TheRealDialogReturnsTheIndexOfTheClickedButton)
{
    // makeDialogPrompter returns the prompter that shows real modal dialogs, unlike
    // ScriptedPrompter.
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    const Prompter::Alert alert{QStringLiteral("⚠️ Permanently Delete Plugins"),
                                QStringLiteral("Sure?"),
                                {{QStringLiteral("Cancel"), Prompter::Role::cancel},
                                 {QStringLiteral("Delete Permanently"), Prompter::Role::destructive}}};
    // The first run clicks the destructive button and expects its index, 1. The second, with an
    // empty click, rejects the box and expects 0, Cancel's index.
    for (const auto& [click, expected] : QList<std::pair<QString, int>>{{"Delete Permanently", 1}, {"", 0}}) {
        // The timer is armed before ask because ask blocks until the box closes. After 50 ms the
        // box is the active modal widget.
        QTimer::singleShot(50, qApp, [click] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("⚠️ Permanently Delete Plugins"));
            // Return never confirms a destructive choice.
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
            if (click.isEmpty()) {
                box->reject(); // Escape or the window's close button
                return;
            }
            // Buttons are matched by text, since the prompter builds them from the alert's labels.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == click)
                    b->click();
            }
        });
        // ask returns an index into alert.buttons, not a QMessageBox button code.
        EXPECT_EQ(dialogs->ask(nullptr, alert), expected);
    }
}

// A file dialog opens where the user last chose a file (an import where a profile was just
// exported), and in the home folder before any choice.
TEST(PrompterTest, TheRealFileDialogsOpenWhereAFileWasLastChosen)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ASSERT_TRUE(QDir(place.path()).mkpath(QStringLiteral("exports")));
    // canonicalFilePath resolves links in the temporary path, so it can be compared with the
    // dialog's directory treated the same way. It is empty for a path that does not exist, which
    // is why mkpath runs first.
    const QString folder = QFileInfo(place.path() + QStringLiteral("/exports")).canonicalFilePath();
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    // Arms a timer that records the folder the file dialog opened in, then either rejects the
    // dialog for an empty file or selects the file and accepts it.
    const auto answer = [](const QString& file, QString* openedIn) {
        QTimer::singleShot(50, qApp, [file, openedIn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            *openedIn = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            // QFileDialog::accept is not public, but QDialog::accept is, and being virtual it
            // still runs the file dialog's own accept.
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
        });
    };
    QString openedIn;
    // With no file chosen yet by this prompter, the save dialog is expected to open in the home
    // folder.
    answer(folder + QStringLiteral("/Live.json"), &openedIn);
    const std::optional<QString> saved =
        dialogs->chooseSaveFile(nullptr, QStringLiteral("Export Profile"), QStringLiteral("Live.json"), QString());
    EXPECT_EQ(openedIn, QFileInfo(QDir::homePath()).canonicalFilePath());
    ASSERT_TRUE(saved.has_value());
    answer(QString(), &openedIn);
    // The open dialog is cancelled, so it returns nullopt, yet it opened in the exports folder
    // where the save just chose Live.json.
    EXPECT_EQ(dialogs->chooseOpenFile(nullptr, QStringLiteral("Import Profile"), QString()), std::nullopt);
    EXPECT_EQ(openedIn, folder);
}

namespace {

// A style that only changes the button box's layout policy, to show a dialog as each
// platform would order it.
class ButtonLayoutStyle final : public QProxyStyle {
public:
    // Changes only SH_DialogButtonLayout and passes every other hint to the proxied style.
    explicit ButtonLayoutStyle(QDialogButtonBox::ButtonLayout layout) : m_layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QDialogButtonBox::ButtonLayout m_layout;
};

// Searches all descendants and returns the first push button whose text matches exactly, or
// nullptr if none does.
QPushButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Runs `inspect` on the modal dialog once it is up; `inspect` must close it.
template <typename Dialog, typename Inspect>
void whenShown(Inspect inspect)
{
    // Must be called before the blocking prompt call. The cast to Dialog yields null if the active
    // modal widget is of another type, and the ASSERT then ends the lambda.
    QTimer::singleShot(50, qApp, [inspect] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(dialog);
    });
}

} // namespace

// The buttons read in the order the alert gives them, whatever the platform's button box
// would do with their roles, and the message gets a wide box.
TEST(PrompterTest, TheRealAlertKeepsItsButtonOrderOnEveryPlatformLayout)
{
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    const QString message = QStringLiteral("You are about to permanently delete 63 plugin(s) from your system. This "
                                           "action CANNOT be undone. The plugin(s) will need to be reinstalled.");
    const Prompter::Alert alert{QStringLiteral("⚠️ Permanently Delete Plugins"),
                                message,
                                {{QStringLiteral("Cancel"), Prompter::Role::cancel},
                                 {QStringLiteral("Delete Permanently"), Prompter::Role::destructive}}};
    const QList<QDialogButtonBox::ButtonLayout> layouts = {QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout,
                                                           QDialogButtonBox::KdeLayout, QDialogButtonBox::GnomeLayout,
                                                           QDialogButtonBox::AndroidLayout};
    // If any of the parts is missing, a failure is recorded and the box is still rejected at the
    // end, so ask can return.
    whenShown<QMessageBox>([&layouts](QMessageBox* box) {
        QPushButton* cancel = buttonWithText(box, QStringLiteral("Cancel"));
        QPushButton* destroy = buttonWithText(box, QStringLiteral("Delete Permanently"));
        auto* buttonBox = box->findChild<QDialogButtonBox*>();
        if (cancel && destroy && buttonBox) {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton(), cancel);
            EXPECT_EQ(box->escapeButton(), cancel);
            EXPECT_GE(box->width(), 420);
            // The message takes at most three lines (the label has margins of its own).
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
                EXPECT_LE(label->contentsRect().height(), 3 * label->fontMetrics().lineSpacing() + 2);
            else
                ADD_FAILURE() << "no message label";

            // Positions are mapped into box coordinates so that they compare across parent
            // widgets.
            EXPECT_LT(cancel->mapTo(box, QPoint()).x(), destroy->mapTo(box, QPoint()).x());
            // A plain Ok/Cancel box does follow the policy (so the policies below do apply).
            QDialogButtonBox control(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            QList<bool> okFirst;
            // setStyle does not take ownership, so the vector keeps each style alive while a
            // button box uses it.
            std::vector<std::unique_ptr<ButtonLayoutStyle>> styles;
            for (const QDialogButtonBox::ButtonLayout layout : layouts) {
                SCOPED_TRACE(static_cast<int>(layout));
                styles.push_back(std::make_unique<ButtonLayoutStyle>(layout));
                buttonBox->setStyle(styles.back().get());
                // activate() re-runs the layout at once, so the x positions read next reflect the
                // style just set.
                buttonBox->layout()->activate();
                EXPECT_LT(cancel->x(), destroy->x());
                control.setStyle(styles.back().get());
                control.resize(300, 40);
                control.layout()->activate();
                okFirst.append(control.button(QDialogButtonBox::Ok)->x() <
                               control.button(QDialogButtonBox::Cancel)->x());
            }
            // At least one layout puts Ok first and another puts Cancel first. This shows the
            // styles take effect, so the cancel-first check above is not passing trivially.
            EXPECT_TRUE(okFirst.contains(true) && okFirst.contains(false));
            // Both styles are cleared before the vector frees them. control is declared before
            // styles and so outlives them, and would otherwise keep a pointer to a freed style.
            buttonBox->setStyle(nullptr);
            control.setStyle(nullptr);
        } else {
            ADD_FAILURE() << "the alert lacks its buttons";
        }
        box->reject(); // always close, or the test would hang
    });
    // The box was rejected, which maps to index 0, Cancel.
    EXPECT_EQ(dialogs->ask(nullptr, alert), 0);
}

TEST(PrompterTest, TheRealAlertsIconAndReturnKeyFollowTheirKind)
{
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    struct Row {
        Prompter::Alert alert;
        QMessageBox::Icon icon;
        QString returnButton;
    };
    // A destructive choice gets a Warning icon with Cancel as default, a lone OK gets Critical,
    // and a normal confirmation gets Information with Update as default.
    const QList<Row> rows = {
        {{QStringLiteral("Delete Profile"),
          QStringLiteral("Sure?"),
          {{QStringLiteral("Cancel"), Prompter::Role::cancel},
           {QStringLiteral("Delete"), Prompter::Role::destructive}}},
         QMessageBox::Warning,
         QStringLiteral("Cancel")},
        {{QStringLiteral("Error"),
          QStringLiteral("The move failed."),
          {{QStringLiteral("OK"), Prompter::Role::cancel}}},
         QMessageBox::Critical,
         QStringLiteral("OK")},
        {{QStringLiteral("Update Profile"),
          QStringLiteral("Replace its plug-ins?"),
          {{QStringLiteral("Cancel"), Prompter::Role::cancel}, {QStringLiteral("Update"), Prompter::Role::normal}}},
         QMessageBox::Information,
         QStringLiteral("Update")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alert.title.toStdString());
        whenShown<QMessageBox>([&row](QMessageBox* box) {
            EXPECT_EQ(box->icon(), row.icon);
            EXPECT_GE(box->width(), 420);
            QPushButton* expected = buttonWithText(box, row.returnButton);
            EXPECT_NE(expected, nullptr);
            EXPECT_EQ(box->defaultButton(), expected);
            // Return presses the default button. If the box somehow stays open it is rejected, so
            // ask returns and the test does not hang.
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible())
                box->reject();
        });
        const int chosen = dialogs->ask(nullptr, row.alert);
        // QList::value yields a default button with empty text for an index out of range, so a bad
        // index fails the check instead of crashing.
        EXPECT_EQ(row.alert.buttons.value(chosen).text, row.returnButton);
    }
}

TEST(PrompterTest, TheRealNameQuestionCannotBeConfirmedWhileBlank)
{
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    const Prompter::TextRequest request{QStringLiteral("Save Profile"), QStringLiteral("Enter a name"),
                                        QStringLiteral("Profile name"), QString(), QStringLiteral("Save")};
    whenShown<QDialog>([](QDialog* dialog) {
        QPushButton* save = buttonWithText(dialog, QStringLiteral("Save"));
        QPushButton* cancel = buttonWithText(dialog, QStringLiteral("Cancel"));
        auto* edit = dialog->findChild<QLineEdit*>();
        if (save && cancel && edit) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Profile"));
            EXPECT_EQ(edit->placeholderText(), QStringLiteral("Profile name"));
            EXPECT_LT(cancel->mapTo(dialog, QPoint()).x(), save->mapTo(dialog, QPoint()).x());
            EXPECT_GE(dialog->width(), 420);
            EXPECT_FALSE(save->isEnabled());
            // Spaces and a tab count as blank, so Save stays disabled.
            QTest::keyClicks(edit, QStringLiteral(" \t "));
            EXPECT_FALSE(save->isEnabled());
            QTest::keyClick(edit, Qt::Key_Return); // Return cannot confirm a blank name either
            EXPECT_TRUE(dialog->isVisible());
            // " Mix " enables Save and is returned untrimmed, surrounding spaces included.
            edit->setText(QStringLiteral(" Mix "));
            EXPECT_TRUE(save->isEnabled());
            save->click();
        } else {
            ADD_FAILURE() << "the dialog lacks its line edit or buttons";
            dialog->reject();
        }
    });
    EXPECT_EQ(dialogs->askText(nullptr, request), std::optional<QString>(QStringLiteral(" Mix ")));

    // Return confirms a name; Escape cancels.
    whenShown<QDialog>([](QDialog* dialog) {
        // Types a name and presses Return on whatever holds focus. Return is expected to confirm,
        // so askText returns "Live".
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("Live"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });
    EXPECT_EQ(dialogs->askText(nullptr, request), std::optional<QString>(QStringLiteral("Live")));
    whenShown<QDialog>([](QDialog* dialog) {
        // Escape cancels, so askText returns nullopt.
        QTest::keyClick(dialog, Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject();
    });
    EXPECT_EQ(dialogs->askText(nullptr, request), std::nullopt);
}

// A sheet may have no title bar: the name question shows its title inside, above its message,
// and nothing in it that takes the focus or an action is nameless.
TEST(PrompterTest, TheRealNameQuestionShowsItsTitleAsItsHeading)
{
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    // The longer title checks that a heading of more words is still shown.
    for (const char* title : {"Save Profile", "Create Profile from Selection"}) {
        SCOPED_TRACE(title);
        const Prompter::TextRequest request{QString::fromLatin1(title), QStringLiteral("Enter a name"),
                                            QStringLiteral("Profile name"), QString(), QStringLiteral("Save")};
        whenShown<QDialog>([title](QDialog* dialog) {
            QLabel* heading = nullptr;
            QLabel* message = nullptr;
            // Labels are found by exact text: one matches the title and one the message.
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == QLatin1String(title))
                    heading = label;
                if (label->text() == QLatin1String("Enter a name"))
                    message = label;
            }
            EXPECT_NE(heading, nullptr);
            if (heading && message) {
                EXPECT_TRUE(heading->isVisible());
                EXPECT_LT(heading->mapTo(dialog, QPoint()).y(), message->mapTo(dialog, QPoint()).y());
                EXPECT_GT(heading->font().pointSizeF(), message->font().pointSizeF());
            }
            // namelessControls is expected to return no entries for anything in the dialog.
            EXPECT_EQ(namelessControls(dialog), QStringList());
            dialog->reject();
        });
        EXPECT_EQ(dialogs->askText(nullptr, request), std::nullopt);
    }
}

// Every button of a real alert has a name.
TEST(PrompterTest, TheRealAlertHasNoNamelessControls)
{
    const std::shared_ptr<Prompter> dialogs = Prompts::makeDialogPrompter();
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(namelessControls(box), QStringList());
        box->reject();
    });
    // The result of confirm is not checked here; the box is rejected once its controls have been
    // checked.
    dialogs->confirm(nullptr, QStringLiteral("Confirm Bulk Action"),
                     QStringLiteral("You are about to enable 11 plugins."), QStringLiteral("Continue"),
                     Prompter::Role::destructive);
}
