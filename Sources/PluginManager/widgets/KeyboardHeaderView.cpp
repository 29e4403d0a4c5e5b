/*
 * A header view that the keyboard can walk: it keeps one focused section, moves it over shown
 * sections with the arrow keys, Home and End, turns Space or Return into a section click, and
 * rings that section while the header has focus. Each move made while focused is announced through
 * ItemViewAccessible, which needs the header's parent to be a QAbstractItemView. The focused index
 * is copied into the "focusedSection" property whenever it is set.
 */
#include "widgets/KeyboardHeaderView.h"

#include "widgets/ItemViewAccessible.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>

KeyboardHeaderView::KeyboardHeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    setFocusPolicy(Qt::TabFocus);
    // Heard as the focus arrives, just before the section reached.
    setAccessibleName(QStringLiteral("Column headers"));
    setProperty("focusedSection", m_focused);
}

int KeyboardHeaderView::focusedSection() const
{
    const int sections = count();
    // Clamped because sections can be removed after m_focused was set: with m_focused 5 and 3
    // sections this gives 2.
    return sections == 0 ? -1 : std::clamp(m_focused, 0, sections - 1);
}

void KeyboardHeaderView::setFocusedSection(int logicalIndex)
{
    if (logicalIndex < 0 || logicalIndex >= count())
        return;
    const int previous = m_focused;
    m_focused = logicalIndex;
    setProperty("focusedSection", m_focused);
    // An unchanged section is still repainted and spoken while focused, so Home on the first
    // section is heard again.
    if (previous != m_focused || hasFocus()) {
        viewport()->update();
        if (hasFocus())
            announce();
    }
}

// Steps by visual position, counting only shown sections, and stops at an edge. Starting from -1
// (Home) or count() (End) makes the first step land on the first or last position. For example,
// with visual 1 hidden, fromVisual 0 and steps 1 give the section at visual 2.
int KeyboardHeaderView::shownSection(int fromVisual, int steps) const
{
    int visual = fromVisual;
    const int step = steps < 0 ? -1 : 1;
    for (int moved = 0; moved != steps;) {
        const int next = visual + step;
        if (next < 0 || next >= count())
            break;
        visual = next;
        if (!isSectionHidden(logicalIndex(visual)))
            moved += step;
    }
    return logicalIndex(visual);
}

void KeyboardHeaderView::keyPressEvent(QKeyEvent* event)
{
    const int focused = focusedSection();
    // Any modifier other than the keypad one hands the key to QHeaderView, as does an empty
    // header.
    if (focused < 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QHeaderView::keyPressEvent(event);
        return;
    }
    const bool horizontal = orientation() == Qt::Horizontal;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Left moves back only in a horizontal header and Up only in a vertical one; the
        // cross-axis key falls through to QHeaderView.
        if ((event->key() == Qt::Key_Left) == horizontal) {
            setFocusedSection(shownSection(visualIndex(focused), -1));
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if ((event->key() == Qt::Key_Right) == horizontal) {
            setFocusedSection(shownSection(visualIndex(focused), 1));
            return;
        }
        break;
    case Qt::Key_Home:
        setFocusedSection(shownSection(-1, 1));
        return;
    case Qt::Key_End:
        setFocusedSection(shownSection(count(), -1));
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The road a click on the section takes.
        if (sectionsClickable())
            Q_EMIT sectionClicked(focused);
        return;
    default:
        break;
    }
    QHeaderView::keyPressEvent(event);
}

void KeyboardHeaderView::focusInEvent(QFocusEvent* event)
{
    QHeaderView::focusInEvent(event);
    viewport()->update();
    // The header's own focus is told after this event returns: the section is told after it,
    // so a reader ends on the section reached, not on the header.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                announce();
        },
        Qt::QueuedConnection);
}

void KeyboardHeaderView::focusOutEvent(QFocusEvent* event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void KeyboardHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style leaves its own clip behind (an empty one): the ring is drawn on a clean state.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!hasFocus() || logicalIndex != focusedSection())
        return;
    painter->save();
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // Inset by 1.5 so the 2-pixel pen stays inside the clip rect.
    painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    painter->restore();
}

void KeyboardHeaderView::announce()
{
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget()))
        ItemViewAccessible::announceHeaderFocus(view, focusedSection());
}
