/*
 * Paints each bulk-list row: the mark's glass, the flash's fill and scale, the name elided at the
 * left, and one badge per format variant at the right, whose dot shows whether that variant is
 * active. badgeRects is the single layout routine. paint, helpEvent and editorEvent each call it
 * with the row inset by one pixel at top and bottom, so hit tests match what is drawn. A left
 * click on a badge toggles that variant in the view model, a left click elsewhere toggles the
 * row's mark, and hovering a badge shows the variant's path. A row's height and opacity shrink
 * with the model's leaving level.
 */
#include "pluginlist/BulkPluginRow.h"

#include "operations/PluginManagerViewModel.h"
#include "pluginlist/BulkListModel.h"
#include "widgets/AppTheme.h"
#include "widgets/GlassStyle.h"
#include "widgets/Typography.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
// Horizontal padding at each side of the row; the name starts and the last badge ends this far
// from the edges.
constexpr int kPadX = 10;
constexpr int kPadY = 4;
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 2;
// The status dot's diameter inside each badge.
constexpr int kDot = 6;
// The gap between badges, and between the name and the first badge.
constexpr int kSpacing = 8;
// The name width kept free before badge labels are cut.
constexpr int kMinimumNameWidth = 60;
} // namespace

BulkPluginRow::BulkPluginRow(BulkListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

// One font serves both layout and painting, so measured widths match drawn text.
QFont BulkPluginRow::badgeFont()
{
    return Typography::listCaption2();
}

QList<QRect> BulkPluginRow::badgeRects(const QRect& row, const QList<ConsolidatedPlugin::FormatVariant>& variants)
{
    const QFontMetrics metrics(badgeFont());
    const int height = metrics.height() + 2 * kBadgePadY;
    // A badge's width apart from its label: the left padding, a 3 px gap, the dot and the right
    // padding, 6 + 3 + 6 + 6 = 21 px.
    const int frame = kBadgePadX + 3 + kDot + kBadgePadX;
    QList<int> labels;
    int natural = 0;
    for (const auto& variant : variants) {
        labels.append(metrics.horizontalAdvance(variant.badgeLabel()));
        // The natural width counts one spacing after every badge, the last included.
        natural += frame + labels.last() + kSpacing;
    }
    // A narrow row keeps some of the name and cuts the longest badge labels first (they
    // elide), so the badges stay inside the row instead of widening the panel.
    const int room = row.width() - 2 * kPadX - kMinimumNameWidth;
    // Room is the row width less the padding and the reserved name width; a 300 px row leaves 300
    // - 20 - 60 = 220 px. Labels are cut only when the natural width exceeds it.
    if (natural > room && !labels.isEmpty()) {
        // The cap never drops below one character's width, so a cut label still shows something.
        const int floor = metrics.horizontalAdvance(QChar(0x2026));
        // The cap starts at the widest label and falls one pixel at a time, limiting only labels
        // wider than the cap. With labels 40 and 70 and room 150, the total is 98 + min(70, cap),
        // so the cap stops at 52: the 70 px label is cut to 52 and the 40 stays.
        int cap = *std::max_element(labels.cbegin(), labels.cend());
        auto total = [&](int limit) {
            int sum = 0;
            for (int label : labels)
                sum += frame + qMin(label, limit) + kSpacing;
            return sum;
        };
        // If the cap reaches its floor and the total still exceeds the room, the loop stops
        // anyway. The badges then reach into the name's room and past it, and paint's clip cuts
        // them.
        while (cap > floor && total(cap) > room)
            --cap;
        for (int& label : labels)
            label = qMin(label, cap);
    }
    QList<QRect> rects;
    // Badges are laid from the right edge leftwards, and prepend keeps rects[i] matched to
    // variants[i].
    int right = row.right() - kPadX;
    for (qsizetype i = variants.size() - 1; i >= 0; --i) {
        const int width = frame + labels.at(i);
        // Each badge is centred vertically on the row.
        rects.prepend(QRect(right - width + 1, row.center().y() - height / 2 + 1, width, height));
        right -= width + kSpacing;
    }
    return rects;
}

// The width is nominal; the height fits the taller of the name line and a badge with its padding.
QSize BulkPluginRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QFontMetrics name(Typography::listCallout());
    const QFontMetrics badge(badgeFont());
    const int height = qMax(name.height(), badge.height() + 2 * kBadgePadY + 2) + 2 * kPadY + 2;
    // A row on its way out closes up.
    const ConsolidatedPlugin* plugin = m_model.entry(index.row());
    const qreal leaving = plugin ? m_model.leavingLevel(plugin->name) : 0;
    // Height scales down with the leaving level: a 30 px row halfway out (0.5) is 15 px high.
    return {200, qRound(height * (1.0 - leaving))};
}

void BulkPluginRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ConsolidatedPlugin* plugin = m_model.entry(index.row());
    if (!plugin)
        return;
    // The same one-pixel inset as in helpEvent and editorEvent, so clicks land on the badges as
    // drawn.
    const QRect row = option.rect.adjusted(0, 1, 0, -1);
    // Opacity, clip and transform all change below; restore puts the painter back for the next
    // row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A row on its way out fades as it closes.
    if (const qreal leaving = m_model.leavingLevel(plugin->name); leaving > 0) {
        // Clips to the full option rect, so a shrinking row draws nothing into its neighbours.
        painter->setClipRect(option.rect);
        painter->setOpacity(painter->opacity() * (1.0 - leaving));
    }

    // The mark's glass is painted before the scale is applied, so it keeps its size.
    if (m_model.isMarked(plugin->name))
        paintGlassSurface(*painter, QRectF(row), GlassSurface::Kind::tinted, option.palette.color(QPalette::Highlight),
                          true, 5);
    // The flash grows the row about its centre; the mark's glass around it keeps its size.
    const qreal scale = m_model.flashScale(plugin->name);
    // Scales about the row's centre: move the centre to the origin, scale, move back.
    if (scale != 1.0) {
        const QPointF centre = QRectF(row).center();
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
    }
    // Badges that still do not fit are cut at the row's edge, never drawn beside it.
    painter->setClipRect(row);
    const qreal flash = m_model.flashLevel(plugin->name);
    if (flash > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::withAlpha(AppTheme::accentPink(), flash));
        painter->drawRoundedRect(QRectF(row), 5, 5);
    }

    const QList<QRect> badges = badgeRects(row, plugin->variants);
    // The name ends one spacing before the first badge, or at the right padding when there are no
    // badges.
    const int nameRight = badges.isEmpty() ? row.right() - kPadX : badges.first().left() - kSpacing;
    // qMax keeps the width at zero when the badges take the whole row.
    const QRect nameRect(row.left() + kPadX, row.top(), qMax(0, nameRight - row.left() - kPadX), row.height());
    painter->setFont(Typography::listCallout());
    painter->setPen(AppTheme::textPrimary());
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(Typography::listCallout()).elidedText(plugin->name, Qt::ElideRight, nameRect.width()));

    const QSet<QUuid>& active = m_model.viewModel().bulkActiveVariants();
    painter->setFont(badgeFont());
    for (qsizetype i = 0; i < badges.size(); ++i) {
        const auto& variant = plugin->variants.at(i);
        const bool on = active.contains(variant.id);
        const QRect badge = badges.at(i);
        paintGlassSurface(*painter, QRectF(badge), GlassSurface::Kind::card, QColor(), false, 4);
        // Small text on the badge's wash: both states stay readable; the dot tells them apart.
        const QColor ground = AppTheme::over(AppTheme::glassBg(), AppTheme::readingBackground());
        // The inactive state uses half-alpha secondary text. Both colours pass through legible
        // against the badge's ground.
        const QColor text = on ? AppTheme::legible(AppTheme::textSecondary(), ground)
                               : AppTheme::legible(AppTheme::withAlpha(AppTheme::textSecondary(), 0.5), ground);
        painter->setPen(text);
        // The label leaves room at its right for the 3 px gap and the dot.
        const QRect label(badge.left() + kBadgePadX, badge.top(), badge.width() - 2 * kBadgePadX - 3 - kDot,
                          badge.height());
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(variant.badgeLabel(), Qt::ElideRight, label.width() + 1));
        painter->setPen(Qt::NoPen);
        painter->setBrush(on ? AppTheme::systemGreen() : AppTheme::withAlpha(AppTheme::systemGray(), 0.35));
        // The dot starts 4 px past label.right(), which is the label's last pixel, so the gap is 3
        // px.
        painter->drawEllipse(QRectF(label.right() + 4, badge.center().y() - kDot / 2.0 + 0.5, kDot, kDot));
    }
    // Where the keyboard is: a ring around the row's name or around one of its badges.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1.5));
        painter->setBrush(Qt::NoBrush);
        // m_focusedBadge rings a badge only when it is a valid index into this row's badges;
        // otherwise the ring goes round the whole row.
        const bool onBadge = m_focusedBadge >= 0 && m_focusedBadge < badges.size();
        painter->drawRoundedRect(QRectF(onBadge ? badges.at(m_focusedBadge) : row).adjusted(1, 1, -1, -1), 4, 4);
    }
    painter->restore();
}

bool BulkPluginRow::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    const ConsolidatedPlugin* plugin = m_model.entry(index.row());
    // Only tooltip requests on a listed row are checked against the badges.
    if (event && event->type() == QEvent::ToolTip && plugin) {
        const QList<QRect> badges = badgeRects(option.rect.adjusted(0, 1, 0, -1), plugin->variants);
        for (qsizetype i = 0; i < badges.size(); ++i) {
            // The first badge under the pointer shows its variant's current path. The badge rect
            // is passed so the tip stays while the pointer remains inside it, and returning true
            // stops the base tooltip.
            if (badges.at(i).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), m_model.variantPath(plugin->variants.at(i).id), view->viewport(),
                                   badges.at(i));
                return true;
            }
        }
    }
    // Off the badges the base class shows the model's ToolTipRole, the plug-in's name.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool BulkPluginRow::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Presses and other events return false and are left to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const ConsolidatedPlugin* plugin = m_model.entry(index.row());
    // Only a left-button release on a listed row acts.
    if (mouse->button() != Qt::LeftButton || !plugin)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const QList<QRect> badges = badgeRects(option.rect.adjusted(0, 1, 0, -1), plugin->variants);
    for (qsizetype i = 0; i < badges.size(); ++i) {
        if (badges.at(i).contains(pos)) {
            // A badge click never reaches the row's own action.
            m_model.viewModel().toggleBulkVariant(plugin->variants.at(i).id);
            return true;
        }
    }
    // A left release anywhere else in the row, name or gaps, flips the mark, and the event is
    // consumed.
    m_model.toggleMarked(plugin->name);
    return true;
}
