/*
 * Draws one entry of the activity log: an action symbol, the plug-in name and format on the left,
 * and the action word and relative time on the right. The symbol and colour for each action come
 * from the static symbolFor and colorFor. paintEvent draws a faint separator along the bottom
 * pixel row and a rounded highlight ring while the row has keyboard focus. The focus handlers
 * repaint so the ring appears and disappears. The text getters read back what the labels show.
 */
#include "sidebar/ActivityLogRow.h"

#include "sidebar/SidebarTexts.h"
#include "widgets/AppTheme.h"
#include "widgets/SymbolIcons.h"
#include "widgets/ThemedLabel.h"
#include "widgets/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ActivityLogRow::ActivityLogRow(const ActivityLogEntry& entry, const QDateTime& now, QWidget* parent)
    : QWidget(parent), m_entry(entry)
{
    auto* row = new QHBoxLayout(this);
    // The last pixel row is the line under the entry (painted: no widget for a reader to meet).
    row->setContentsMargins(16, 6, 16, 7);
    row->setSpacing(10);
    m_symbol = SymbolIcons::symbolLabel(symbolFor(entry.action), colorFor(entry.action), 12, 16, this);
    row->addWidget(m_symbol);

    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    // One line: long names are cut, the format line below is not limited.
    auto* name = new ThemedLabel(SidebarTexts::singleLine(entry.pluginName), Typography::sidebarCaption(),
                                 &AppTheme::textPrimary, this);
    name->setWordWrap(false);
    name->setElideMode(Qt::ElideRight);
    // The Ignored horizontal policy keeps a long name from widening the sidebar; the label shrinks
    // to the space it gets, down to 20px, and elides. The tooltip keeps the full name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(20);
    name->setToolTip(entry.pluginName);
    m_name = name;
    m_format = new ThemedLabel(entry.format, Typography::sidebarCaption2(), &AppTheme::textTertiary, this);
    left->addWidget(m_name);
    left->addWidget(m_format);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(1);
    const ActivityLogEntry::Action action = entry.action;
    // The action's colour, in a shade that reads on the sidebar.
    m_action = new ThemedLabel(
        ActivityLogEntry::actionRawValue(action), Typography::sidebarCaption2(),
        [action] { return AppTheme::legible(colorFor(action), AppTheme::readingBackground()); }, this);
    // The time is worked out once, from the now passed in, so the row shows the age it had when it
    // was built.
    m_time = new ThemedLabel(entry.timeAgo(now), Typography::sidebarCaption2(), &AppTheme::textTertiary, this);
    m_action->setAlignment(Qt::AlignRight);
    m_time->setAlignment(Qt::AlignRight);
    right->addWidget(m_action);
    right->addWidget(m_time);
    row->addLayout(right);

    // The accessible name joins all four visible texts, so a screen reader hears the whole entry
    // as one item.
    setAccessibleName(entry.pluginName + QStringLiteral(", ") + entry.format + QStringLiteral(", ") + m_action->text() +
                      QStringLiteral(", ") + m_time->text());
}

QString ActivityLogRow::nameText() const
{
    return m_name->text();
}
QString ActivityLogRow::formatText() const
{
    return m_format->text();
}
QString ActivityLogRow::actionText() const
{
    return m_action->text();
}
QString ActivityLogRow::timeText() const
{
    return m_time->text();
}
QString ActivityLogRow::symbolName() const
{
    // Read back from the "symbolName" property on the icon label.
    return m_symbol->property("symbolName").toString();
}

QString ActivityLogRow::symbolFor(ActivityLogEntry::Action action)
{
    switch (action) {
    case ActivityLogEntry::Action::enabled:
        return QStringLiteral("checkmark.circle.fill");
    case ActivityLogEntry::Action::disabled:
        return QStringLiteral("xmark.circle.fill");
    case ActivityLogEntry::Action::deleted:
        return QStringLiteral("trash.fill");
    }
    // Only reached for a value outside the three named actions.
    return QStringLiteral("trash.fill");
}

QColor ActivityLogRow::colorFor(ActivityLogEntry::Action action)
{
    switch (action) {
    case ActivityLogEntry::Action::enabled:
        return AppTheme::systemGreen();
    case ActivityLogEntry::Action::disabled:
        return AppTheme::withAlpha(AppTheme::systemRed(), 0.8);
    case ActivityLogEntry::Action::deleted:
        return AppTheme::textTertiary();
    }
    return AppTheme::textTertiary();
}

void ActivityLogRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QColor line = AppTheme::textTertiary();
    // The line takes the tertiary text colour at 0.5 × 0.4 = 0.2 of its alpha; an opaque colour
    // becomes 20% opaque. This matches divider() in ActivityLogView with opacity 0.4.
    line.setAlphaF(line.alphaF() * 0.5 * 0.4);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    if (!hasFocus())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset 2px horizontally and 1px vertically so the 1.5px antialiased pen is not clipped at the
    // widget edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
}

void ActivityLogRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus ring drawn in paintEvent follows the change in focus.
    update();
}

void ActivityLogRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
