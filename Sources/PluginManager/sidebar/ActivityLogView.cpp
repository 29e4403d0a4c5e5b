/*
 * Lists the activity log's entries in a scrolling column under a header with a Clear button, or
 * shows an empty placeholder when there are none. rebuild() recreates every row whenever the log
 * changes, keeps keyboard focus on the same position, and places the rows after Clear in the Tab
 * order. The rows form one Tab stop: reachRow() gives only one row StrongFocus. The event filter
 * installed on each row moves between rows with the arrow, page, Home and End keys. Clearing asks
 * for confirmation and reports if the cleared log could not be saved.
 */
#include "sidebar/ActivityLogView.h"

#include "catalogue/ActivityLogManager.h"
#include "sidebar/ActivityLogRow.h"
#include "sidebar/RowButton.h"
#include "widgets/AppTheme.h"
#include "widgets/Prompter.h"
#include "widgets/SymbolIcons.h"
#include "widgets/TabChain.h"
#include "widgets/ThemedLabel.h"
#include "widgets/Typography.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QFrame* divider(QWidget* parent, qreal opacity)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QColor color = AppTheme::textTertiary();
    // Alpha is the tertiary text alpha × 0.5 × opacity; with opacity 1.0 an opaque colour becomes
    // half transparent.
    color.setAlphaF(color.alphaF() * 0.5 * opacity);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, color);
    line->setPalette(pal);
    return line;
}

// The widget holding the rows: read as the list of entries it is, not as a nameless filler.
class EntriesHost final : public QWidget {
public:
    EntriesHost() { setAccessibleName(QStringLiteral("Entries")); }
};

QAccessibleInterface* entriesHostAccessible(const QString& className, QObject* object)
{
    // The factory answers only for objects with this class name and returns nullptr for anything
    // else, so all other widgets keep their usual accessibility handling.
    if (className != QLatin1String("EntriesHost") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::List);
}

} // namespace

ActivityLogView::ActivityLogView(ActivityLogManager& log, Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_log(log), m_prompter(prompter)
{
    setObjectName(QStringLiteral("activityLogView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->addWidget(
        new ThemedLabel(QStringLiteral("Recent Activity"), Typography::sidebarHeadline(), &AppTheme::textPrimary));
    header->addStretch(1);
    m_clearButton = new RowButton(QStringLiteral("Clear"), this);
    m_clearButton->row()->setContentsMargins(4, 2, 4, 2);
    m_clearButton->row()->addWidget(
        new ThemedLabel(QStringLiteral("Clear"), Typography::sidebarCaption(), &AppTheme::textTertiary, m_clearButton));
    m_clearButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_clearButton, &QAbstractButton::clicked, this, &ActivityLogView::requestClear);
    header->addWidget(m_clearButton);
    layout->addLayout(header);
    layout->addWidget(divider(this, 1.0));

    m_scroll = new QScrollArea(this);
    // The entries are the Tab stop (and the arrows move between them); the area around them is none.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(QStringLiteral("Recent Activity"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->setAccessibleName(QStringLiteral("Recent Activity"));
    QAccessible::installFactory(&entriesHostAccessible); // a second install is ignored
    // Transparent host inside a transparent viewport, so the sidebar background shows through
    // between rows.
    m_rowsHost = new EntriesHost;
    m_rowsHost->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rowsHost);
    layout->addWidget(m_scroll, 1);

    m_emptyState = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 40, 0, 40);
    empty->setSpacing(8);
    auto* clock = SymbolIcons::symbolLabel(QStringLiteral("clock"), AppTheme::textTertiary(), 22, 28);
    empty->addWidget(clock, 0, Qt::AlignHCenter);
    auto* emptyText =
        new ThemedLabel(QStringLiteral("No activity yet"), Typography::sidebarCaption(), &AppTheme::textTertiary);
    empty->addWidget(emptyText, 0, Qt::AlignHCenter);
    // The placeholder shares the stretch with the scroll area; rebuild() shows exactly one of the
    // two.
    layout->addWidget(m_emptyState, 1);

    connect(&m_log, &ActivityLogManager::entriesChanged, this, &ActivityLogView::rebuild);
    rebuild();
}

QList<ActivityLogRow*> ActivityLogView::rows() const
{
    // Only direct children count, and rows removed in rebuild() are unparented at once, so this
    // list never includes rows that are waiting for deletion.
    return m_rowsHost->findChildren<ActivityLogRow*>(Qt::FindDirectChildrenOnly);
}

bool ActivityLogView::isShowingEmptyState() const
{
    return !m_emptyState->isHidden();
}

void ActivityLogView::requestClear()
{
    if (!m_prompter.confirm(this, QStringLiteral("Clear activity log?"), QString(), QStringLiteral("Clear Log"),
                            Prompter::Role::destructive))
        return;
    // The entries go from the list either way; said when the file still holds them.
    if (const QString reason = m_log.clearLog(); !reason.isEmpty())
        m_prompter.inform(this, QStringLiteral("Couldn't Clear the Activity Log"),
                          QStringLiteral("The cleared log could not be saved (%1), so its entries come back the next "
                                         "time Rackhand starts.")
                              .arg(reason));
}

void ActivityLogView::rebuild()
{
    const QList<ActivityLogRow*> before = rows();
    int reached = -1;
    // Records which position had focus before the rows are destroyed, so focus can return to the
    // same place afterwards.
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i)->hasFocus())
            reached = i;
    }
    // Drop the old rows at once so that rows() and the layout agree immediately.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Unparenting removes the row from findChildren at once; deleteLater then frees it
            // safely, even if the row is the object currently handling an event.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<ActivityLogEntry>& entries = m_log.entries();
    const QDateTime now = m_log.now();
    QList<QWidget*> made;
    for (const ActivityLogEntry& entry : entries) {
        auto* row = new ActivityLogRow(entry, now, m_rowsHost);
        // Each row's key and focus events go through eventFilter below.
        row->installEventFilter(this);
        m_rowsLayout->addWidget(row);
        made.append(row);
    }
    // A trailing stretch keeps the rows packed at the top when they are fewer than the viewport
    // can hold.
    m_rowsLayout->addStretch(1);
    // Rows made later than the rest keep their place in the Tab chain: after "Clear".
    TabChain::placeAfter(m_clearButton, made);
    if (!made.isEmpty())
        reachRow(reached < 0 ? 0 : std::min<int>(reached, int(made.size()) - 1), reached >= 0);
    const bool empty = entries.isEmpty();
    m_clearButton->setVisible(!empty);
    m_scroll->setVisible(!empty);
    m_emptyState->setVisible(empty);
}

void ActivityLogView::reachRow(int index, bool focus)
{
    const QList<ActivityLogRow*> all = rows();
    if (index < 0 || index >= all.size())
        return;
    for (int i = 0; i < all.size(); ++i)
        all.at(i)->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
    if (focus) {
        all.at(index)->setFocus(Qt::OtherFocusReason);
        m_scroll->ensureWidgetVisible(all.at(index), 0, 0);
    }
}

bool ActivityLogView::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<ActivityLogRow*>(watched);
    if (!row)
        return QWidget::eventFilter(watched, event);
    const QList<ActivityLogRow*> all = rows();
    const int index = int(all.indexOf(row));
    if (event->type() == QEvent::FocusIn) {
        // Wherever the keyboard came back from, it returns to the entry it was on.
        reachRow(index, false);
        // A click or a Tab into the list also scrolls the focused row fully into view.
        m_scroll->ensureWidgetVisible(row, 0, 0);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A page is how many rows of the current row's height fit in the viewport, at least 1. A
        // 300px viewport with 40px rows gives 7.
        const int page = std::max(1, m_scroll->viewport()->height() / std::max(1, row->height()));
        int target = -1;
        switch (key->key()) {
        case Qt::Key_Up:
            target = index - 1;
            break;
        case Qt::Key_Down:
            target = index + 1;
            break;
        case Qt::Key_PageUp:
            target = std::max(0, index - page);
            break;
        case Qt::Key_PageDown:
            target = std::min(int(all.size()) - 1, index + page);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = int(all.size()) - 1;
            break;
        default:
            break;
        }
        // Up on the first row or Down on the last gives an out-of-range target; the key is then
        // not consumed and goes on to the row.
        if (target >= 0 && target < all.size()) {
            reachRow(target, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
