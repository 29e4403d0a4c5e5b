/*
 * Implements a manufacturer list whose rows have two hit areas: a check circle that toggles the
 * filter, and the name with an arrow that opens a link. A custom delegate paints both areas.
 * checkRect and linkRect compute the same geometry from kLeadingPadding, kCheckWidth and the text
 * width, so clicks land where the painting puts things. Mouse release, Space and Return, and the
 * accessibility actions all end in the same two signals, each carrying the row's display text. At
 * the list's scroll ends the wheel handler passes scrolling on to the enclosing scroll area.
 */
#include "sidebar/ManufacturerListView.h"

#include "sidebar/ManufacturerListModel.h"
#include "sidebar/SidebarIcons.h"
#include "sidebar/SidebarTexts.h"
#include "widgets/AppTheme.h"
#include "widgets/ItemViewAccessible.h"
#include "widgets/Typography.h"

#include <QAbstractScrollArea>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// Width kept for the arrow after the name. Painting and hit testing both use it, so they agree.
constexpr int kArrowWidth = 12;

QFont rowFont()
{
    return Typography::sidebarCallout();
}

int linkWidth(const QString& name, int available)
{
    const QFontMetrics metrics(rowFont());
    // The link width is the name's width plus 3, plus the 12 px arrow, plus 10, capped at
    // available. For example, an 80 px name gives 105 px, or 90 if only 90 px remain.
    return std::min(available, metrics.horizontalAdvance(SidebarTexts::singleLine(name)) + 3 + kArrowWidth + 10);
}

class ManufacturerRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every row has the same height, the font height plus 10. The view sets uniform item
        // sizes, so this one hint serves all rows.
        return {120, QFontMetrics(rowFont()).height() + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect r = option.rect;
        // The focused row gets a 15% alpha wash of the palette highlight.
        if (option.state & QStyle::State_HasFocus) {
            QColor focus = option.palette.color(QPalette::Highlight);
            focus.setAlphaF(0.15);
            painter->fillRect(r, focus);
        }
        const bool selected = index.data(ManufacturerListModel::SelectedRole).toBool();
        const QPixmap check =
            SidebarIcons::tinted(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                 selected ? AppTheme::accentPurple() : AppTheme::textTertiary(), 14);
        // This box must match ManufacturerListView::checkRect, or clicks and the drawn check would
        // drift apart.
        const QRect checkBox(r.left() + ManufacturerListView::kLeadingPadding, r.top(),
                             ManufacturerListView::kCheckWidth, r.height());
        if (!check.isNull()) {
            const QSize size = check.deviceIndependentSize().toSize();
            // The icon is centred in the check box using its device-independent size, so high-DPI
            // pixmaps are placed by their logical size.
            painter->drawPixmap(
                QRect(QPoint(0, 0), size).translated(checkBox.center() - QRect(QPoint(0, 0), size).center()), check);
        }
        const int textLeft = checkBox.right() + 1;
        const QString name = SidebarTexts::singleLine(index.data(Qt::DisplayRole).toString());
        const QFontMetrics metrics(rowFont());
        // Space for the name is what remains after the 10, 3 and arrow margins, never below 0. For
        // example, with r.right() at 200 and textLeft at 38, that is 200 - 38 - 25 = 137.
        const int available = std::max(0, r.right() - textLeft - 10 - 3 - kArrowWidth);
        const QString shown = metrics.elidedText(name, Qt::ElideRight, available);
        painter->setFont(rowFont());
        painter->setPen(AppTheme::textPrimary());
        // The text rect is as wide as the elided text, so the arrow sits right after the name, not
        // at the row's end.
        const QRect textRect(textLeft, r.top(), metrics.horizontalAdvance(shown), r.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        const QPixmap arrow = SidebarIcons::tinted(QStringLiteral("arrow.up.right"), AppTheme::textTertiary(), 9);
        if (!arrow.isNull())
            painter->drawPixmap(textRect.right() + 4, r.center().y() - 4, arrow);
        painter->restore();
    }
};

// For assistive technology a row is a tick (toggle, as Space) and a link (press, as Return).
class ManufacturerRowActions final : public ItemViewActions {
public:
    explicit ManufacturerRowActions(ManufacturerListView& view) : m_view(view) {}

    QStringList actionNames(const QModelIndex&) const override
    {
        return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QModelIndex& index, const QString& action) override
    {
        if (action == QAccessibleActionInterface::toggleAction())
            Q_EMIT m_view.checkToggled(index.data().toString());
        else if (action == QAccessibleActionInterface::pressAction())
            Q_EMIT m_view.linkActivated(index.data().toString());
    }
    QStringList keyBindings(const QModelIndex&, const QString& action) const override
    {
        // Any action other than toggle reports Return as its key.
        return {action == QAccessibleActionInterface::toggleAction() ? QStringLiteral("Space")
                                                                     : QStringLiteral("Return")};
    }
    std::optional<bool> checkedState(const QModelIndex& index) const override
    {
        return index.data(ManufacturerListModel::SelectedRole).toBool();
    }
    QString description(const QModelIndex& index) const override
    {
        return QStringLiteral("Visit ") + index.data().toString() + QStringLiteral(" website");
    }

private:
    ManufacturerListView& m_view;
};

} // namespace

ManufacturerListView::~ManufacturerListView() = default;

ManufacturerListView::ManufacturerListView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new ManufacturerRowDelegate(this));
    setUniformItemSizes(true);
    // No view selection is used; the tick comes from SelectedRole. The current index is still kept
    // for the Space and Return keys.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Manufacturers"));
    // The action object is owned here, so it lives as long as the view it is installed on.
    m_accessibleActions = std::make_unique<ManufacturerRowActions>(*this);
    ItemViewAccessible::install(this, m_accessibleActions.get());
}

QRect ManufacturerListView::checkRect(const QModelIndex& index) const
{
    const QRect r = visualRect(index);
    // Matches the check box the delegate paints.
    return {r.left() + kLeadingPadding, r.top(), kCheckWidth, r.height()};
}

QRect ManufacturerListView::linkRect(const QModelIndex& index) const
{
    const QRect r = visualRect(index);
    const int left = r.left() + kLeadingPadding + kCheckWidth;
    // The link starts after the check column. Its width follows the painted name, so a click past
    // the arrow hits neither area.
    return {left, r.top(), linkWidth(index.data().toString(), std::max(0, r.right() - left)), r.height()};
}

void ManufacturerListView::fitHeight(int maxHeight)
{
    const int rows = model() ? model()->rowCount() : 0;
    // When row 0 gives no positive hint, for example with no rows, the delegate's own formula is
    // used instead.
    const int rowHeight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : QFontMetrics(rowFont()).height() + 10;
    // For example, 5 rows of 26 px with no spacing or frame give 130 px, and the result is clamped
    // to 0 to maxHeight.
    setFixedHeight(std::clamp(rows * (rowHeight + spacing()) + 2 * frameWidth(), 0, maxHeight));
}

void ManufacturerListView::wheelEvent(QWheelEvent* event)
{
    // At its end (or with nothing to scroll) the list hands the wheel on, so the sidebar it
    // sits in moves instead of the wheel being spent on a list that cannot.
    const QScrollBar* bar = verticalScrollBar();
    const int delta = event->angleDelta().y();
    // A positive delta scrolls up, so the end is the minimum; otherwise it is the maximum. With no
    // scroll range, minimum equals maximum and either direction counts as the end.
    const bool atEnd = delta > 0 ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum();
    if (delta != 0 && atEnd) {
        QWidget* outer = parentWidget();
        // Walks up to the nearest ancestor that is a scroll area.
        while (outer && !qobject_cast<QAbstractScrollArea*>(outer))
            outer = outer->parentWidget();
        if (!outer) {
            // With no scroll area above, the event is ignored so normal propagation applies.
            event->ignore();
            return;
        }
        QWidget* viewport = static_cast<QAbstractScrollArea*>(outer)->viewport();
        // The position is remapped into the outer viewport's coordinates; the deltas, buttons,
        // modifiers, phase and source are copied unchanged.
        const QPointF at = viewport->mapFromGlobal(event->globalPosition());
        QWheelEvent handed(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                           event->modifiers(), event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(viewport, &handed);
        // This event is accepted only if the outer viewport accepted the copy.
        event->setAccepted(handed.isAccepted());
        return;
    }
    QListView::wheelEvent(event);
}

void ManufacturerListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the usual press and release handling, such as updating the
    // current index, still happens.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const QPoint pos = event->position().toPoint();
    // The check area is tested first; a release outside both areas emits nothing.
    if (checkRect(index).contains(pos))
        Q_EMIT checkToggled(index.data().toString());
    else if (linkRect(index).contains(pos))
        Q_EMIT linkActivated(index.data().toString());
}

void ManufacturerListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    // Space and Return or Enter are taken only when there is a current row; otherwise the base
    // class handles the key.
    if (index.isValid() && event->key() == Qt::Key_Space) {
        Q_EMIT checkToggled(index.data().toString());
        return;
    }
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT linkActivated(index.data().toString());
        return;
    }
    QListView::keyPressEvent(event);
}
