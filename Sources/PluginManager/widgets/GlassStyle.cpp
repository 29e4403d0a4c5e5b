/*
 * Paints rounded, translucent "glass" panels, each with a soft drop shadow and a hairline outline,
 * for framed widgets and two push-button styles. lookFor turns a kind, tint and active flag into a
 * GlassLook of colours and shadow geometry. shadowMargins reserves room for the shadow around the
 * shape, and paintLook draws in a fixed order: the shadow pixmap, then the fill, then the stroke.
 * The shadow is computed pixel by pixel and kept in QPixmapCache. GlassSurface keeps its kind,
 * tint, active flag and radius and repaints through paintLook, and the factory functions wrap
 * content in it with a zero-margin layout. Both button styles own a PressScale child that animates
 * a shrink while pressed; paintEvent reads it back through pressScaleOf.
 */
#include "widgets/GlassStyle.h"

#include "widgets/AppTheme.h"
#include "widgets/Motion.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyleOptionButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One surface state. lookFor produces it, and shadowMargins and paintLook consume it. An invalid
// shadow colour turns off both the shadow margins and the shadow painting.
struct GlassLook {
    QColor fill;
    QColor stroke;
    QColor shadow; // invalid: no shadow
    qreal shadowRadius = 0;
    qreal shadowOffsetY = 0;
};

// Card uses fixed theme colours with an 8 px blur and a 4 px drop. Tinted uses the tint at 10% for
// the fill and 25% for the stroke, and has no shadow. Conditional switches between a tinted look
// with a tinted shadow and the card colours; both of its branches use a 6 px blur and a 3 px drop.
GlassLook lookFor(GlassSurface::Kind kind, const QColor& tint, bool active)
{
    switch (kind) {
    case GlassSurface::Kind::card:
        return {AppTheme::glassBg(), AppTheme::glassBorder(), AppTheme::glassShadow(), 8, 4};
    case GlassSurface::Kind::tinted:
        return {AppTheme::withAlpha(tint, 0.1), AppTheme::withAlpha(tint, 0.25), QColor(), 0, 0};
    case GlassSurface::Kind::conditional:
        if (active)
            return {AppTheme::withAlpha(tint, 0.15), AppTheme::withAlpha(tint, 0.4), AppTheme::withAlpha(tint, 0.25), 6,
                    3};
        return {AppTheme::glassBg(), AppTheme::glassBorder(), AppTheme::glassShadow(), 6, 3};
    }
    // Reached only for a kind outside the enumerators. The default GlassLook has invalid colours,
    // so it casts no shadow.
    return {};
}

QPainterPath roundedShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // The radius is clamped to half the shorter side so opposite corners can meet but never
    // overlap. For example, a 40x20 rect with radius 12 uses 10. A zero or negative result gives a
    // plain rectangle.
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, r, r);
    return path;
}

// Signed distance from `p` to a rounded rectangle (negative inside).
qreal roundedRectDistance(const QPointF& p, const QRectF& rect, qreal radius)
{
    // Uses the same clamp as roundedShape, so this distance field matches the painted path.
    const qreal r = std::clamp(radius, qreal(0), std::min(rect.width(), rect.height()) / 2);
    const QPointF c = rect.center();
    // qx and qy fold the point into one quadrant, measured from the inner rectangle on whose
    // corners the arcs are centred.
    const qreal qx = std::abs(p.x() - c.x()) - (rect.width() / 2 - r);
    const qreal qy = std::abs(p.y() - c.y()) - (rect.height() / 2 - r);
    const qreal outside = std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0));
    // Worked example with rect (0,0,20,10) and radius 0. At (25,5): qx=5 and qy=-5, so the result
    // is hypot(5,0)+0=5, five pixels outside. At the centre: qx=-10 and qy=-5, so the result is
    // 0+(-5)=-5, the distance to the nearer edge, negated.
    return outside + std::min<qreal>(std::max(qx, qy), 0) - r;
}

// 1 well inside the margin's inner edge, 0 at the widget's edge: the shadow fades out
// instead of being cut off where the widget ends.
qreal edgeFade(qreal position, qreal outerStart, qreal innerStart, qreal innerEnd, qreal outerEnd)
{
    // Positions between innerStart and innerEnd keep full strength.
    qreal t = 1;
    if (position < innerStart)
        t = innerStart > outerStart ? (position - outerStart) / (innerStart - outerStart) : 0;
    else if (position > innerEnd)
        t = outerEnd > innerEnd ? (outerEnd - position) / (outerEnd - innerEnd) : 0;
    t = std::clamp<qreal>(t, 0, 1);
    // Smoothstep 3t²−2t³ softens both ends of the ramp. For example, t=0.5 gives 0.5 and t=0.25
    // gives 0.15625.
    return t * t * (3 - 2 * t);
}

// The shadow of the shape as the platform casts it: the shape moved down and blurred
// (a Gaussian whose spread is half the radius), visible only outside the shape, so a
// translucent fill never shows a dark slab through it. Rendered once per size and look.
QPixmap shadowPixmap(const QSizeF& outerSize, const QRectF& shape, qreal cornerRadius, const GlassLook& look, qreal dpr)
{
    // Sizes are rounded up so a fractional pixel ratio still covers the whole logical rect. For
    // example, 101x41 at ratio 1.5 gives 152x62 device pixels.
    const QSize pixels(static_cast<int>(std::ceil(outerSize.width() * dpr)),
                       static_cast<int>(std::ceil(outerSize.height() * dpr)));
    if (pixels.isEmpty())
        return {};
    // The key holds every input that changes the image (device size, shape, radius, blur, offset,
    // colour as 32-bit ARGB, and ratio), so differing surfaces never share a pixmap.
    const QString key = QStringLiteral("rackhand-glass-shadow:%1x%2:%3,%4,%5x%6:r%7:b%8:y%9:c%10:d%11")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(shape.x())
                            .arg(shape.y())
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(cornerRadius)
                            .arg(look.shadowRadius)
                            .arg(look.shadowOffsetY)
                            .arg(look.shadow.rgba64().toArgb32())
                            .arg(dpr);
    QPixmap cached;
    // A cache hit skips the per-pixel loop. The cache may evict entries, in which case the image
    // is simply rebuilt.
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Sigma is half the blur radius, with a floor of 0.5 so the erfc argument never divides by
    // zero. The card's radius 8 gives sigma 4.
    const qreal sigma = std::max<qreal>(look.shadowRadius / 2, 0.5);
    const qreal alpha = look.shadow.alphaF();
    const QRectF cast = shape.translated(0, look.shadowOffsetY);
    const qreal r = std::clamp(cornerRadius, qreal(0), std::min(shape.width(), shape.height()) / 2);
    // Pixel columns that lie wholly inside the shape on rows inside it: nothing to draw there.
    const int innerFirst = static_cast<int>(std::ceil((shape.left() + r + 0.5) * dpr - 0.5));
    const int innerLast = static_cast<int>(std::floor((shape.right() - r - 0.5) * dpr - 0.5));
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each pixel is sampled at its centre, in logical coordinates.
        const qreal py = (y + 0.5) / dpr;
        // The vertical fade depends only on the row, so it is computed once per row.
        const qreal fadeY = edgeFade(py, 0, shape.top(), shape.bottom(), outerSize.height());
        // Only rows at least half a pixel inside the top and bottom edges may skip the middle
        // span.
        const bool rowInside = py >= shape.top() + 0.5 && py <= shape.bottom() - 0.5;
        for (int x = 0; x < pixels.width(); ++x) {
            // Setting x to innerLast lets the loop's ++x resume at innerLast+1, so every column
            // from innerFirst to innerLast stays transparent.
            if (rowInside && x == innerFirst && innerLast >= innerFirst) {
                x = innerLast;
                continue;
            }
            const QPointF p((x + 0.5) / dpr, py);
            // This factor is 0 inside the shape and 1 beyond it, with a one-pixel ramp across the
            // edge (distance −0.5 to 0.5) that antialiases the cut.
            const qreal outsideShape = std::clamp<qreal>(roundedRectDistance(p, shape, cornerRadius) + 0.5, 0, 1);
            if (outsideShape <= 0)
                continue;
            // The horizontal and vertical fades multiply, so the corners of the margin fade in
            // both directions.
            const qreal fade = fadeY * edgeFade(p.x(), 0, shape.left(), shape.right(), outerSize.width());
            if (fade <= 0)
                continue;
            const qreal coverage =
                0.5 * std::erfc(roundedRectDistance(p, cast, cornerRadius) / (sigma * std::numbers::sqrt2));
            const qreal a = alpha * coverage * outsideShape * fade;
            // Alpha is rounded into 0–255. Pixels that round to zero are left transparent.
            const int a8 = std::clamp(static_cast<int>(std::lround(a * 255)), 0, 255);
            if (a8 > 0)
                line[x] = qPremultiply(qRgba(look.shadow.red(), look.shadow.green(), look.shadow.blue(), a8));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the pixel ratio set, drawPixmap places the image at its logical size.
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintShadow(QPainter& painter, const QRectF& outer, const QRectF& shape, qreal cornerRadius, const GlassLook& look)
{
    // Nothing is drawn when the shadow colour is invalid (the tinted look), the blur is not
    // positive, or the colour is fully transparent.
    if (!look.shadow.isValid() || look.shadowRadius <= 0 || look.shadow.alpha() == 0)
        return;
    // A painter without a device falls back to ratio 1. The call below also raises any ratio under
    // 1 to 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap shadow =
        shadowPixmap(outer.size(), shape.translated(-outer.topLeft()), cornerRadius, look, std::max<qreal>(dpr, 1));
    if (!shadow.isNull())
        painter.drawPixmap(outer.topLeft(), shadow);
}

// Room for the shadow around the shape (left/right, top, bottom).
QMargins shadowMargins(const GlassLook& look)
{
    // With no shadow, the margins are zero and the shape fills the whole rect.
    if (!look.shadow.isValid())
        return {};
    // Card (blur 8, offset 4) gives side 2, top 1 and bottom 2+2=4. Conditional (6, 3) gives side
    // ceil(1.5)=2, top 1 and bottom 2+2=4 as well.
    const int side = static_cast<int>(std::ceil(look.shadowRadius / 4));
    return {side, side / 2, side, side + static_cast<int>(std::ceil(look.shadowOffsetY / 2))};
}

void paintLook(QPainter& painter, const QRectF& outer, qreal cornerRadius, const GlassLook& look)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QMargins m = shadowMargins(look);
    // The shape is the outer rect inset by the shadow margins; the shadow lives in the band left
    // around it.
    const QRectF shape = outer.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // The shadow goes down first, and the fill then paints over it.
    paintShadow(painter, outer, shape, cornerRadius, look);
    const QPainterPath path = roundedShape(shape, cornerRadius);
    painter.fillPath(path, look.fill);
    // Hairline stroke inside the shape, so it is not clipped at the widget edge.
    QPen pen(look.stroke, 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel centres the 1 px pen on the shape's outermost pixel row. Reducing
    // the radius by 0.5 keeps the stroke concentric with the fill.
    painter.drawPath(roundedShape(shape.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, cornerRadius - 0.5)));
}

// The zero-margin, zero-spacing layout makes the content fill the surface's contents rect, which
// already excludes the shadow margins. addWidget reparents the content into the surface. Null
// content leaves an empty surface.
GlassSurface* wrap(QWidget* content, GlassSurface* surface)
{
    if (content) {
        auto* layout = new QHBoxLayout(surface);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }
    return surface;
}

// The press feedback shared by both button styles: 1.0 -> 0.96 over 0.15 s, ease-in-out.
class PressScale final : public QObject {
public:
    // As a QObject child of the button, it is deleted with the button, and pressScaleOf can find
    // it as a direct child.
    explicit PressScale(QPushButton* button) : QObject(button), m_button(button)
    {
        m_animation.setDuration(150);
        m_animation.setEasingCurve(QEasingCurve::InOutQuad);
        // Each animation step stores the current scale and schedules a repaint that reads it.
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_scale = v.toReal();
            m_button->update();
        });
        connect(button, &QPushButton::pressed, this, [this] { animateTo(0.96); });
        connect(button, &QPushButton::released, this, [this] { animateTo(1.0); });
    }
    qreal scale() const { return m_scale; }

private:
    void animateTo(qreal target)
    {
        // Stopping first makes a reversal start from wherever the scale is now. For example, a
        // release at 0.98 animates from 0.98 to 1.0.
        m_animation.stop();
        // Without motion the button takes its pressed size (and back) at once.
        if (!Motion::enabled(m_button)) {
            m_scale = target;
            m_button->update();
            return;
        }
        // The start value comes from the live m_scale, not from a fixed 1.0 or 0.96.
        m_animation.setStartValue(m_scale);
        m_animation.setEndValue(target);
        MotionTimeline::current().start(m_animation);
    }
    QPushButton* m_button;
    QVariantAnimation m_animation;
    qreal m_scale = 1.0;
};

qreal pressScaleOf(const QPushButton* button)
{
    // Looks only at direct children. A button without a PressScale jumps between 0.96 and 1.0
    // based on isDown.
    const auto* scale = button->findChild<PressScale*>(QString(), Qt::FindDirectChildrenOnly);
    if (!scale)
        return button->isDown() ? 0.96 : 1.0;
    return scale->scale();
}

void applyScale(QPainter& painter, const QRectF& rect, qreal scale)
{
    // At rest the painter's transform is left untouched.
    if (qFuzzyCompare(scale, 1.0))
        return;
    // Translate, scale, translate back scales about the centre. A 100x30 button at 0.96 covers
    // 96x28.8 around the same centre.
    const QPointF c = rect.center();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
}

} // namespace

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal cornerRadius)
{
    // save and restore keep the caller's pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 1.5));
    // The ring is inset one pixel and its radius is reduced by the same amount, so it stays
    // concentric with the surface outline.
    const qreal inset = 1.0;
    const qreal radius = std::max<qreal>(0, cornerRadius - inset);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void paintGlassSurface(QPainter& painter, const QRectF& rect, GlassSurface::Kind kind, const QColor& tint, bool active,
                       qreal cornerRadius)
{
    // paintLook changes render hints, pen and brush, so save and restore keep the caller's painter
    // unchanged.
    painter.save();
    paintLook(painter, rect, cornerRadius, lookFor(kind, tint, active));
    painter.restore();
}

// --- GlassSurface ---

GlassSurface::GlassSurface(QWidget* parent) : QFrame(parent)
{
    // The surface paints everything itself in paintEvent, with no frame and no auto-filled
    // background.
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
    // Contents margins keep children and layouts out of the shadow band around the shape.
    setContentsMargins(shadowMargins(lookFor(m_kind, m_tint, m_active)));
}

void GlassSurface::setKind(Kind kind)
{
    m_kind = kind;
    // Only a kind change recomputes the margins, because the shadow geometry follows the kind;
    // setTint, setActive and setCornerRadius just repaint.
    setContentsMargins(shadowMargins(lookFor(m_kind, m_tint, m_active)));
    update();
}

void GlassSurface::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void GlassSurface::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void GlassSurface::setActive(bool active)
{
    m_active = active;
    update();
}

// Each accessor rebuilds the look from the current kind, tint and active flag, so it always
// matches what is painted.
QColor GlassSurface::fillColor() const
{
    return lookFor(m_kind, m_tint, m_active).fill;
}
QColor GlassSurface::strokeColor() const
{
    return lookFor(m_kind, m_tint, m_active).stroke;
}
QColor GlassSurface::shadowColor() const
{
    return lookFor(m_kind, m_tint, m_active).shadow;
}
qreal GlassSurface::shadowRadius() const
{
    return lookFor(m_kind, m_tint, m_active).shadowRadius;
}
qreal GlassSurface::shadowOffsetY() const
{
    return lookFor(m_kind, m_tint, m_active).shadowOffsetY;
}

void GlassSurface::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The whole widget rect is the outer rect; paintLook insets the shape by the shadow margins.
    paintLook(painter, QRectF(rect()), m_cornerRadius, lookFor(m_kind, m_tint, m_active));
}

GlassSurface* liquidGlassCard(QWidget* content, qreal cornerRadius)
{
    // The surface takes the content's current parent, and wrap then moves the content inside it.
    auto* surface = new GlassSurface(content ? content->parentWidget() : nullptr);
    surface->setKind(GlassSurface::Kind::card);
    surface->setCornerRadius(cornerRadius);
    return wrap(content, surface);
}

GlassSurface* liquidGlassTinted(QWidget* content, const QColor& tint, qreal cornerRadius)
{
    auto* surface = new GlassSurface(content ? content->parentWidget() : nullptr);
    surface->setKind(GlassSurface::Kind::tinted);
    surface->setTint(tint);
    surface->setCornerRadius(cornerRadius);
    return wrap(content, surface);
}

GlassSurface* liquidGlassConditional(QWidget* content, bool isActive, const QColor& tint, qreal cornerRadius)
{
    auto* surface = new GlassSurface(content ? content->parentWidget() : nullptr);
    surface->setKind(GlassSurface::Kind::conditional);
    surface->setTint(tint);
    surface->setActive(isActive);
    surface->setCornerRadius(cornerRadius);
    return wrap(content, surface);
}

// --- SidebarItemButton ---

namespace {
constexpr int kSidebarPadX = 10;
constexpr int kSidebarPadY = 8;
constexpr int kPurplePadX = 12;
constexpr int kPurplePadY = 6;

QFont captionFont(const QFont& base)
{
    QFont f = base;
    // Point-sized fonts shrink to 85% with an 8 pt floor; for example, 13 pt becomes 11.05 and 9
    // pt becomes 8. Pixel-sized fonts shrink to 85% with a 9 px floor.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(8.0, f.pointSizeF() * 0.85));
    else
        f.setPixelSize(std::max(9, static_cast<int>(f.pixelSize() * 0.85)));
    return f;
}

QSize paddedHint(const QPushButton& button, const QFont& font, int padX, int padY)
{
    const QFontMetrics fm(font);
    // Example: text 60 px wide and 16 high, a 16x16 icon, and pads of 10 and 8 give 60+16+6+20=102
    // wide and 16+16=32 high.
    int width = fm.horizontalAdvance(button.text());
    int height = fm.height();
    if (!button.icon().isNull()) {
        width += button.iconSize().width() + 6;
        height = std::max(height, button.iconSize().height());
    }
    return {width + 2 * padX, height + 2 * padY};
}
} // namespace

SidebarItemButton::SidebarItemButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button owns the PressScale, and pressScaleOf finds it at paint time.
    new PressScale(this);
}

void SidebarItemButton::setSelected(bool selected)
{
    // An unchanged value causes no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize SidebarItemButton::sizeHint() const
{
    return paddedHint(*this, font(), kSidebarPadX, kSidebarPadY);
}

QSize SidebarItemButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // The button may shrink to roughly three average characters plus padding, and paintEvent
    // elides the text to fit. It is never wider than sizeHint.
    return {std::min(hint.width(), 2 * kSidebarPadX + fontMetrics().averageCharWidth() * 3), hint.height()};
}

void SidebarItemButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRectF area(rect());
    // The scale is applied before any drawing, so the surface, focus ring, icon and text all
    // shrink together.
    applyScale(painter, area, pressScaleOf(this));
    // The selected state drives the conditional look: purple-tinted while selected, card-like
    // otherwise.
    paintGlassSurface(painter, area, GlassSurface::Kind::conditional, AppTheme::accentPurple(), m_selected, 10);
    if (hasFocus())
        paintFocusRing(painter, *this, area, 10);

    painter.setRenderHint(QPainter::Antialiasing, true);
    QRect content = rect().adjusted(kSidebarPadX, kSidebarPadY, -kSidebarPadX, -kSidebarPadY);
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QRect iconRect(content.left(), content.center().y() - is.height() / 2, is.width(), is.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(iconRect.right() + 7);
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    // The text is elided to the width left after the icon.
    const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, elided);
}

// --- PurplePressButton ---

PurplePressButton::PurplePressButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The font is set here, before any sizeHint, so size hints measure the smaller caption font.
    setFont(captionFont(font()));
    new PressScale(this);
}

QSize PurplePressButton::sizeHint() const
{
    return paddedHint(*this, font(), kPurplePadX, kPurplePadY);
}

QSize PurplePressButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {std::min(hint.width(), 2 * kPurplePadX + fontMetrics().averageCharWidth() * 3), hint.height()};
}

void PurplePressButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRectF area(rect());
    applyScale(painter, area, pressScaleOf(this));
    // The button counts as active while held down, so it turns purple-tinted only during the
    // press.
    paintGlassSurface(painter, area, GlassSurface::Kind::conditional, AppTheme::accentPurple(), isDown(), 8);
    if (hasFocus())
        paintFocusRing(painter, *this, area, 8);

    painter.setRenderHint(QPainter::Antialiasing, true);
    QRect content = rect().adjusted(kPurplePadX, kPurplePadY, -kPurplePadX, -kPurplePadY);
    QColor textColour = AppTheme::textPrimary();
    if (!isEnabled())
        textColour.setAlphaF(0.4f);
    painter.setPen(textColour);
    painter.setFont(font());
    const QFontMetrics fm(font());
    const QString elided = fm.elidedText(text(), Qt::ElideRight, content.width());
    if (!icon().isNull()) {
        const QSize is = iconSize();
        // The icon, the 6 px gap and the elided text are centred as one group: the group starts at
        // the centre minus half its total width.
        const int total = is.width() + 6 + fm.horizontalAdvance(elided);
        const int left = content.center().x() - total / 2;
        icon().paint(&painter, QRect(left, content.center().y() - is.height() / 2, is.width(), is.height()),
                     Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawText(QRect(left + is.width() + 6, content.top(), total, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, elided);
        return;
    }
    // Without an icon, the elided text is centred in the padded area.
    painter.drawText(content, Qt::AlignCenter, elided);
}
