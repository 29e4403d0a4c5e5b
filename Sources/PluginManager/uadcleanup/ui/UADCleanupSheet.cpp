/*
 * Builds the UAD demo clean-up sheet as a plain widget: a header with a close button, a divider,
 * and a stack of five pages (loading, complete, error, empty, list) that shows one page at a time.
 * The sheet keeps no workflow state of its own: six of the manager's change signals call
 * refresh(), which derives a State from the manager, shows the page at that index and refills the
 * texts. The list page is rebuilt only when the set, order or grouping of visible rows changes;
 * otherwise only the selection marks are updated. The buttons call the manager's selection, retry
 * and disable actions, and closing only clears the manager's sheet flag.
 */
#include "uadcleanup/ui/UADCleanupSheet.h"

#include "uadcleanup/UADCleanupManager.h"
#include "uadcleanup/ui/UADEntryList.h"
#include "widgets/AppTheme.h"
#include "widgets/BusySpinner.h"
#include "widgets/Styles.h"
#include "widgets/SymbolIcons.h"
#include "widgets/Typography.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Margin used around the header, the footer and the centred pages; the toolbar uses it only at its
// sides.
constexpr int kPadding = 16;

// Plain-text label whose colour is run through AppTheme::legible against the reading background;
// plain text keeps characters in a plugin name from being read as markup.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Through the palette: a style sheet per label makes a long list slow to build.
    Styles::setTextColor(label, AppTheme::legible(colour, AppTheme::readingBackground()));
    return label;
}

// A plain horizontal line drawn in the text colour the style sheet sets, here the glass border
// colour.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(Styles::textColor(AppTheme::glassBorder()));
    return line;
}

// A filled button in the tint: the sheet's main actions.
QPushButton* prominentButton(const QString& text, const QColor& tint)
{
    auto* button = new QPushButton(text);
    // Auto-default is off so no button becomes a default button; Enter reaches a button only
    // through keyPressEvent.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(Styles::prominentButton(tint));
    return button;
}

// An outlined button; a tint colours its text and border.
QPushButton* borderedButton(const QString& text, const QColor& tint = {}, const QString& symbol = {})
{
    auto* button = new QPushButton(text);
    // Auto-default is off for the same reason as in prominentButton.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // A default-constructed QColor is invalid, so an untinted button falls back to the primary
    // text colour for its label, border and icon.
    const QColor ink = tint.isValid() ? tint : AppTheme::textPrimary();
    if (!symbol.isEmpty())
        button->setIcon(SymbolIcons::tinted(symbol, ink));
    button->setFont(Typography::sheetFootnote());
    button->setStyleSheet(Styles::outlinedButton(ink));
    return button;
}

QWidget* centredColumn(const QList<QWidget*>& widgets, int spacing)
{
    // The stretches above and below centre the widgets vertically, and each widget is centred
    // horizontally; the returned page owns them all.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// The error text, read-only: it grows with the text up to the room its page has, then
// scrolls; a word wider than the sheet (a long file name, a path) breaks anywhere, so every
// part of every line can be read.
class MessageView final : public QTextEdit {
public:
    // m_textWidth is the fixed width the message is laid out and measured at, independent of the
    // widget's current size.
    explicit MessageView(int textWidth) : m_textWidth(textWidth)
    {
        setReadOnly(true);
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFont(Typography::sheetCallout());
        QPalette colours = palette();
        colours.setColor(QPalette::Text, AppTheme::legible(AppTheme::textSecondary(), AppTheme::readingBackground()));
        setPalette(colours);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setAccessibleName(QStringLiteral("Message"));
        // A Tab stop only while there is something to scroll with the keyboard.
        setFocusPolicy(Qt::NoFocus);
        // A scroll range above zero means the text is taller than the viewport, so only then can
        // Tab reach the view to scroll it with the keys.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    }

    void setMessage(const QString& text)
    {
        // refresh() calls this on every signal, so unchanged text returns early instead of
        // resetting the document and its layout.
        if (text == m_text)
            return;
        m_text = text;
        setPlainText(text);
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        // The height the text takes at the width it is laid out in.
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        measure.setDefaultTextOption(option);
        measure.setPlainText(text);
        measure.setTextWidth(m_textWidth);
        m_textHeight = int(std::ceil(measure.size().height()));
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        // With NoFrame the frame width is 0, so the hint is the measured text height and the fixed
        // width plus room for a scroll bar.
        const int frame = 2 * frameWidth();
        const int bar = verticalScrollBar()->sizeHint().width();
        return {m_textWidth + bar + frame, m_textHeight + frame};
    }
    // A minimum height of 0 lets the layout give the view less than the text needs; the rest is
    // then reached by scrolling.
    QSize minimumSizeHint() const override { return {sizeHint().width(), 0}; }

private:
    int m_textWidth;
    int m_textHeight = 0;
    QString m_text;
};

// Already-disabled entries never appear in the three selectable sections; they are shown only in
// the last, non-interactive one.
bool isVisibleRow(const UADPluginAuth& entry)
{
    return !entry.isAlreadyDisabled;
}

} // namespace

// Pages are added in the order whose positions refresh() selects by casting State to int, so this
// order has to follow State's values.
UADCleanupSheet::UADCleanupSheet(UADCleanupManager& manager, PluginManagerViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("uadCleanupSheet"));
    setAccessibleName(QStringLiteral("UAD Demo Plugin Cleanup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider());
    m_pages = new QStackedWidget;
    m_pages->addWidget(buildLoadingPage());
    m_pages->addWidget(buildCompletePage());
    m_pages->addWidget(buildErrorPage());
    m_pages->addWidget(buildEmptyPage());
    m_pages->addWidget(buildListPage());
    layout->addWidget(m_pages, 1);

    // Each published change redraws the sheet; refresh() only reads the manager, so several
    // signals in a row are harmless.
    for (auto signal : {&UADCleanupManager::isLoadingChanged, &UADCleanupManager::demoPluginsChanged,
                        &UADCleanupManager::authorizedPluginsChanged, &UADCleanupManager::errorMessageChanged,
                        &UADCleanupManager::cleanupCompleteChanged, &UADCleanupManager::disabledCountChanged})
        connect(&m_manager, signal, this, &UADCleanupSheet::refresh);
    // Shows the manager's current state at once instead of the first page.
    refresh();
}

// Enter and Return press the focused button. The sheet's buttons are no dialog's default
// buttons (the sheet is content inside whatever window holds it), so no dialog does it for them.
void UADCleanupSheet::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked out so keypad Enter counts, while Enter with any other modifier
    // goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        // Only an enabled, visible button inside this sheet is clicked; focus elsewhere falls
        // through to normal handling.
        if (button && isAncestorOf(button) && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// --- Texts and state ---

UADCleanupSheet::State UADCleanupSheet::stateFor(const UADCleanupManager& manager)
{
    // Precedence is loading, complete, error, then the list: a run that is loading while an old
    // error message is still set shows the loading page.
    if (manager.isLoading())
        return State::loading;
    if (manager.cleanupComplete())
        return State::complete;
    if (manager.errorMessage())
        return State::error;
    const auto& demos = manager.demoPlugins();
    // An empty demo list, or one in which every entry is already disabled, gives the empty page.
    if (std::none_of(demos.cbegin(), demos.cend(), isVisibleRow))
        return State::empty;
    return State::list;
}

QString UADCleanupSheet::completionText(int disabledCount)
{
    // The plural suffix is empty only for 1: 1 gives "1 demo plugin disabled", 3 gives "3 demo
    // plugins disabled".
    return QStringLiteral("%1 demo plugin%2 disabled")
        .arg(disabledCount)
        .arg(disabledCount == 1 ? QString() : QStringLiteral("s"));
}

QString UADCleanupSheet::selectionText(int selectedCount)
{
    return QStringLiteral("%1 selected").arg(selectedCount);
}

QString UADCleanupSheet::footerText(int authorizedCount, int alreadyDisabledCount)
{
    // For example, 12 authorised entries and 2 already-disabled demos give "12 authorized · 2
    // already off".
    return QStringLiteral("%1 authorized · %2 already off").arg(authorizedCount).arg(alreadyDisabledCount);
}

QString UADCleanupSheet::disableTitle(int selectedCount)
{
    return QStringLiteral("Disable %1 Plugins").arg(selectedCount);
}

QStringList UADCleanupSheet::sectionTitles() const
{
    // The titles of the sections at the last model rebuild; they change only when refreshList()
    // sees a new row shape.
    return m_sectionTitles;
}

// --- Building ---

QWidget* UADCleanupSheet::buildHeader()
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // The warning icon and the close icon are sized to the line height of the display font.
    const int iconSize = QFontMetrics(Typography::sheetDisplay()).height();
    QLabel* warning = SymbolIcons::symbolLabel(QStringLiteral("bolt.trianglebadge.exclamationmark.fill"),
                                               AppTheme::systemOrange(), iconSize);
    warning->setAccessibleName(QStringLiteral("UAD demo warning"));
    layout->addWidget(warning);
    auto* title = new QLabel(QStringLiteral("UAD Demo Plugin Cleanup"));
    title->setFont(Typography::sheetHeadline());
    layout->addWidget(title);
    layout->addStretch(1);
    m_close = new QToolButton;
    m_close->setAutoRaise(true);
    m_close->setIcon(SymbolIcons::tinted(QStringLiteral("xmark.circle.fill"), AppTheme::textSecondary()));
    m_close->setIconSize(QSize(iconSize, iconSize));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &UADCleanupSheet::close);
    layout->addWidget(m_close);
    return header;
}

QWidget* UADCleanupSheet::buildLoadingPage()
{
    const QString text = QStringLiteral("Analyzing UAD plugin authorizations...");
    // The spinner is twice the sheet font's line height.
    auto* spinner = new BusySpinner(QFontMetrics(font()).height() * 2, text);
    return centredColumn({spinner, textLabel(text, Typography::sheetCallout(), AppTheme::textSecondary())}, 12);
}

QWidget* UADCleanupSheet::buildCompletePage()
{
    auto* title = new QLabel(QStringLiteral("Cleanup Complete!"));
    title->setFont(Typography::sheetLargeTitle());
    m_completion = textLabel(QString(), Typography::sheetCallout(), AppTheme::textSecondary());
    m_done = prominentButton(QStringLiteral("Done"), palette().color(QPalette::Highlight));
    connect(m_done, &QPushButton::clicked, this, &UADCleanupSheet::close);
    QLabel* mark = SymbolIcons::symbolLabel(QStringLiteral("checkmark.circle.fill"), AppTheme::systemGreen(), 48);
    mark->setAccessibleName(QStringLiteral("Complete"));
    return centredColumn({mark, title, m_completion, m_done}, 16);
}

QWidget* UADCleanupSheet::buildErrorPage()
{
    // 420 px is the width the error text wraps at; the view's hint adds room for a scroll bar.
    m_message = new MessageView(420);
    m_message->setObjectName(QStringLiteral("uadMessage"));
    m_tryAgain = prominentButton(QStringLiteral("Try Again"), palette().color(QPalette::Highlight));
    // Try Again rereads a profile already on disk and does not ask the control panel or rescan.
    connect(m_tryAgain, &QPushButton::clicked, &m_manager, &UADCleanupManager::retryWithExistingProfile);
    m_errorCancel = borderedButton(QStringLiteral("Cancel"));
    // borderedButton sets the footnote font; Cancel goes back to the sheet's own font to match the
    // prominent button beside it.
    m_errorCancel->setFont(font());
    connect(m_errorCancel, &QPushButton::clicked, this, &UADCleanupSheet::close);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_tryAgain);
    row->addWidget(m_errorCancel);
    QLabel* warning =
        SymbolIcons::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), AppTheme::systemOrange(), 36);
    warning->setAccessibleName(QStringLiteral("Warning"));
    return centredColumn({warning, m_message, buttons}, 16);
}

QWidget* UADCleanupSheet::buildEmptyPage()
{
    return centredColumn(
        {textLabel(QStringLiteral("No demo plugins found"), Typography::sheetCallout(), AppTheme::textSecondary())},
        12);
}

QWidget* UADCleanupSheet::buildToolbar()
{
    auto* toolbar = new QWidget;
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(kPadding, 8, kPadding, 8);
    layout->setSpacing(8);
    m_expiredOnly =
        borderedButton(QStringLiteral("Expired Only"), AppTheme::systemRed(), QStringLiteral("clock.badge.xmark"));
    m_allDemos =
        borderedButton(QStringLiteral("All Demos"), AppTheme::systemOrange(), QStringLiteral("checkmark.circle"));
    m_none = borderedButton(QStringLiteral("None"));
    // These buttons only change the manager's selection; the resulting signal then reaches
    // refresh(), which updates the rows and counts.
    connect(m_expiredOnly, &QPushButton::clicked, &m_manager, &UADCleanupManager::selectExpiredOnly);
    connect(m_allDemos, &QPushButton::clicked, &m_manager, &UADCleanupManager::selectAll);
    connect(m_none, &QPushButton::clicked, &m_manager, &UADCleanupManager::deselectAll);
    m_selection = textLabel(QString(), Typography::sheetFootnote(), AppTheme::textSecondary());
    layout->addWidget(m_expiredOnly);
    layout->addWidget(m_allDemos);
    layout->addWidget(m_none);
    layout->addStretch(1);
    layout->addWidget(m_selection);
    return toolbar;
}

QWidget* UADCleanupSheet::buildFooter()
{
    auto* footer = new QWidget;
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_footer = textLabel(QString(), Typography::sheetFootnote(), AppTheme::textSecondary());
    m_cancel = borderedButton(QStringLiteral("Cancel"));
    m_cancel->setFont(font());
    connect(m_cancel, &QPushButton::clicked, this, &UADCleanupSheet::close);
    m_disable = prominentButton(QString(), AppTheme::systemRed());
    // The view model is passed through so the manager can disable the matched catalogue rows in
    // its batch.
    connect(m_disable, &QPushButton::clicked, this, [this] { m_manager.disableSelectedUADDemos(m_viewModel); });
    layout->addWidget(m_footer);
    layout->addStretch(1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_disable);
    return footer;
}

QWidget* UADCleanupSheet::buildListPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(divider());
    m_model = new UADEntryListModel(
        [this](const QUuid& id) {
            const auto& demos = m_manager.demoPlugins();
            const auto it =
                std::find_if(demos.cbegin(), demos.cend(), [&](const UADPluginAuth& e) { return e.id == id; });
            if (it != demos.cend())
                m_manager.toggleSelection(*it);
        },
        this);
    // One view over a model: a long profile builds no widget per entry.
    m_list = new UADEntryList;
    // The object and accessible names let the list be found by name.
    m_list->setObjectName(QStringLiteral("uadList"));
    m_list->setAccessibleName(QStringLiteral("Demo plugins"));
    m_list->setModel(m_model);
    layout->addWidget(m_list, 1);
    layout->addWidget(divider());
    layout->addWidget(buildFooter());
    return page;
}

// --- Rows ---

QModelIndex UADCleanupSheet::rowIndex(const QUuid& id) const
{
    // Index of the row showing the entry with this id, as the model resolves it.
    return m_model->indexOf(id);
}

QList<UADCleanupSheet::Section> UADCleanupSheet::sections() const
{
    // Keeps only the entries that are not already disabled, in the order the manager's derived
    // list gives.
    auto open = [](const QList<UADPluginAuth>& entries) {
        QList<UADPluginAuth> rows;
        std::copy_if(entries.cbegin(), entries.cend(), std::back_inserter(rows), isVisibleRow);
        return rows;
    };
    QList<UADPluginAuth> off;
    const auto& demos = m_manager.demoPlugins();
    // Already-disabled entries are gathered from the whole demo list, whatever their category.
    std::copy_if(demos.cbegin(), demos.cend(), std::back_inserter(off), [](const auto& e) { return !isVisibleRow(e); });
    const QList<Section> all{
        {QStringLiteral("Demo Expired — no longer usable"), QStringLiteral("clock.badge.xmark"), AppTheme::systemRed(),
         open(m_manager.expiredPlugins()), true},
        {QStringLiteral("Active Demo — still playable but not owned"), QStringLiteral("clock"),
         AppTheme::systemOrange(), open(m_manager.activeDemoPlugins()), true},
        {QStringLiteral("Demo Not Started — never owned or trialed"), QStringLiteral("xmark.circle"),
         AppTheme::textSecondary(), open(m_manager.notStartedPlugins()), true},
        {QStringLiteral("Already disabled"), QStringLiteral("eye.slash"), AppTheme::textSecondary(), off, false}};
    // Sections without rows are dropped, so section positions shift when a category empties.
    QList<Section> shown;
    std::copy_if(all.cbegin(), all.cend(), std::back_inserter(shown),
                 [](const Section& s) { return !s.rows.isEmpty(); });
    return shown;
}

// --- Refreshing ---

void UADCleanupSheet::refreshList()
{
    const QList<Section> shown = sections();
    // Each visible row is encoded as its id and its shown section position times two plus one when
    // selectable; for example, a selectable row in the second shown section gives 3. Any change of
    // membership, order or section changes this list.
    QList<std::pair<QUuid, int>> shape;
    for (qsizetype s = 0; s < shown.size(); ++s) {
        for (const UADPluginAuth& entry : shown[s].rows)
            shape.append({entry.id, static_cast<int>(s) * 2 + (shown[s].interactive ? 1 : 0)});
    }
    // A new shape rebuilds the model's sections and titles; an equal shape only refreshes the
    // selection marks, so clicking a row does not rebuild the list.
    if (shape != m_rowShape) {
        m_rowShape = shape;
        m_sectionTitles.clear();
        for (const Section& section : shown)
            m_sectionTitles.append(section.title);
        m_model->setSections(shown);
    } else {
        m_model->updateSelection(m_manager.demoPlugins());
    }

    const auto expired = m_manager.expiredPlugins();
    // Expired Only is shown only while at least one expired entry can still be selected.
    m_expiredOnly->setVisible(std::any_of(expired.cbegin(), expired.cend(), isVisibleRow));
    const int selected = m_manager.selectedCount();
    m_selection->setText(selectionText(selected));
    m_footer->setText(
        footerText(static_cast<int>(m_manager.authorizedPlugins().size()), m_manager.alreadyDisabledCount()));
    m_disable->setText(disableTitle(selected));
    // Disabling is offered only when at least one entry is selected.
    m_disable->setEnabled(selected > 0);
}

void UADCleanupSheet::refresh()
{
    // The page index is the State's integer value, matching the order in which the constructor
    // added the pages.
    m_state = stateFor(m_manager);
    m_pages->setCurrentIndex(static_cast<int>(m_state));
    // The completion and error texts are refilled on every refresh, even while another page shows,
    // so each page is current when it appears.
    m_completion->setText(completionText(m_manager.disabledCount()));
    // m_message is the MessageView built in buildErrorPage; with no error the message is empty.
    static_cast<MessageView*>(m_message)->setMessage(m_manager.errorMessage().value_or(QString()));
    // The list and its counts are refreshed only while the list page shows.
    if (m_state == State::list)
        refreshList();
}

void UADCleanupSheet::close()
{
    // Only clears the manager's sheet flag; this method does not hide the widget itself.
    m_manager.setShowCleanupSheet(false);
}
