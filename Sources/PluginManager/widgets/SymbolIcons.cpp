/*
 * Maps the views' symbol names to freedesktop theme icons and, where no theme icon is available,
 * paints a monochrome glyph of its own. The SVG glyphs sit in a Qt resource that is registered on
 * the first renderer lookup. Each parsed renderer is cached for the life of the program, and a
 * symbol with no usable SVG is cached as null so it gets the letter-in-circle fallback.
 * renderSymbol draws the glyph or fallback in black and then recolours it. GlyphEngine calls
 * renderSymbol on every paint, at whatever size is asked for, using either a fixed colour or the
 * palette's window-text colour.
 */
#include "widgets/SymbolIcons.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <memory>

// The resources live in a static library, so they are registered by hand; outside any namespace.
static void registerSymbolResources()
{
    // This runs only once, from renderer(), before the first resource path is checked for
    // existence.
    Q_INIT_RESOURCE(symbols);
}

namespace {

// Symbol name -> freedesktop icon names (tried in order, symbolic variants first).
const QHash<QString, QStringList>& themeTable()
{
    // The table is built on the first call and shared afterwards. Order matters, because icon()
    // takes the first name the theme has. The last three symbols map to empty lists, so
    // themeName() returns empty for them and icon() goes straight to the glyph.
    static const QHash<QString, QStringList> table{
        {"magnifyingglass", {"edit-find-symbolic", "edit-find", "system-search"}},
        {"arrow.clockwise", {"view-refresh-symbolic", "view-refresh"}},
        {"arrow.counterclockwise", {"edit-undo-symbolic", "edit-undo"}},
        {"arrow.triangle.2.circlepath", {"media-playlist-repeat-symbolic", "media-playlist-repeat"}},
        {"arrow.triangle.2.circlepath.circle.fill", {"media-playlist-repeat-symbolic", "media-playlist-repeat"}},
        {"square.and.arrow.up", {"document-send-symbolic", "document-export", "document-send"}},
        {"square.and.arrow.up.circle.fill", {"document-send-symbolic", "document-export", "document-send"}},
        {"square.and.arrow.down", {"document-save-symbolic", "document-save", "document-import"}},
        {"xmark", {"window-close-symbolic", "window-close"}},
        {"xmark.circle", {"process-stop-symbolic", "process-stop"}},
        {"xmark.circle.fill", {"edit-clear-symbolic", "edit-clear"}},
        {"checkmark", {"object-select-symbolic", "object-select"}},
        {"checkmark.circle", {"emblem-ok-symbolic", "emblem-default"}},
        {"checkmark.circle.fill", {"emblem-ok-symbolic", "emblem-default"}},
        {"checkmark.square.fill", {"checkbox-checked-symbolic", "checkbox-checked"}},
        {"checkmark.shield.fill", {"security-high-symbolic", "security-high"}},
        {"square", {"checkbox-symbolic", "checkbox"}},
        {"sparkles", {"starred-symbolic", "starred"}},
        {"waveform", {"audio-x-generic-symbolic", "audio-x-generic"}},
        {"waveform.badge.magnifyingglass", {"system-search-symbolic", "system-search"}},
        {"puzzlepiece", {"application-x-addon-symbolic", "application-x-addon"}},
        {"puzzlepiece.extension.fill", {"application-x-addon-symbolic", "application-x-addon"}},
        {"trash", {"user-trash-symbolic", "user-trash", "edit-delete"}},
        {"trash.fill", {"user-trash-full-symbolic", "user-trash-full", "edit-delete"}},
        {"trash.circle.fill", {"edit-delete-symbolic", "edit-delete"}},
        {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning"}},
        {"bolt.trianglebadge.exclamationmark.fill", {"dialog-warning-symbolic", "dialog-warning"}},
        {"info.circle", {"dialog-information-symbolic", "dialog-information"}},
        {"info.circle.fill", {"dialog-information-symbolic", "dialog-information"}},
        {"doc.on.doc", {"edit-copy-symbolic", "edit-copy"}},
        {"doc.fill", {"text-x-generic-symbolic", "text-x-generic"}},
        {"gear", {"emblem-system-symbolic", "preferences-system"}},
        {"clock", {"appointment-soon-symbolic", "appointment-soon"}},
        {"clock.badge.xmark", {"appointment-missed-symbolic", "appointment-missed"}},
        {"eye.fill", {"view-reveal-symbolic", "view-visible"}},
        {"eye.slash", {"view-conceal-symbolic", "view-hidden"}},
        {"list.bullet", {"view-list-symbolic", "view-list"}},
        {"music.note.list", {"audio-x-generic-symbolic", "audio-x-generic"}},
        {"arrow.up.right", {"external-link-symbolic", "go-jump"}},
        {"arrow.down.to.line", {"go-bottom-symbolic", "go-bottom"}},
        {"arrow.up.circle.fill", {"go-up-symbolic", "go-up"}},
        {"arrow.down.circle.fill", {"go-down-symbolic", "go-down"}},
        {"arrow.left", {"go-previous-symbolic", "go-previous"}},
        {"arrow.right", {"go-next-symbolic", "go-next"}},
        {"chevron.down", {"pan-down-symbolic", "go-down"}},
        {"chevron.right", {"pan-end-symbolic", "go-next"}},
        {"safari", {"web-browser-symbolic", "web-browser"}},
        {"lock.shield", {"changes-prevent-symbolic", "system-lock-screen"}},
        {"folder.fill.badge.checkmark", {"folder-symbolic", "folder"}},
        {"plus.circle", {"list-add-symbolic", "list-add"}},
        {"play.circle.fill", {"media-playback-start-symbolic", "media-playback-start"}},
        {"slider.horizontal.3", {"preferences-other-symbolic", "preferences-other"}},
        {"line.3.horizontal.decrease.circle.fill", {"view-filter-symbolic", "view-filter"}},
        {"bolt.circle.fill", {"battery-full-charging-symbolic"}},
        {"menubar.rectangle", {"window-symbolic", "window-new"}},
        {"square.stack.3d.up", {"view-paged-symbolic"}},
        {"square.stack.3d.up.fill", {"view-paged-symbolic"}},
        {"cube", {"package-x-generic-symbolic", "package-x-generic"}},
        {"w.circle", {}},
        {"hexagon", {}},
        {"diamond", {}},
    };
    return table;
}

QString resourcePath(const QString& symbolName)
{
    // For example, "xmark.circle.fill" gives ":/symbols/xmark.circle.fill.svg".
    return QStringLiteral(":/symbols/%1.svg").arg(symbolName);
}

// One parsed renderer per symbol, kept for the life of the program; null for an unknown symbol.
QSvgRenderer* renderer(const QString& symbolName)
{
    // The comma expression registers the resources exactly once, during the static's first
    // initialisation, before any path below is tested.
    static const bool registered = (registerSymbolResources(), true);
    Q_UNUSED(registered);
    // Entries are never removed, so the raw pointer returned below stays valid for as long as the
    // program runs.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.constFind(symbolName);
    if (found == cache.constEnd()) {
        std::shared_ptr<QSvgRenderer> loaded;
        const QString path = resourcePath(symbolName);
        // An empty name or a missing file is never parsed. A file that exists but fails to parse
        // is dropped, so both cases end as null.
        if (!symbolName.isEmpty() && QFile::exists(path)) {
            loaded = std::make_shared<QSvgRenderer>(path);
            if (!loaded->isValid())
                loaded.reset();
        }
        // Null results are cached too, so an unknown symbol costs only one file check over the
        // whole run.
        found = cache.insert(symbolName, loaded);
    }
    return found->get();
}

// Unknown symbol: its first letter in a circle, so something always shows.
void paintFallback(QPainter& p, const QString& symbolName, qreal size)
{
    // The fallback is laid out in a 24-unit box and scaled to fit. With size 48 the scale is 2,
    // the circle's radius of 10 becomes 20 pixels and the pen of 2 becomes 4.
    p.scale(size / 24.0, size / 24.0);
    // The pen is black because renderSymbol replaces the colour of every covered pixel afterwards;
    // only the coverage matters here.
    p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    // "trash" shows "T", and an empty name shows "?".
    const QString letter = symbolName.isEmpty() ? QStringLiteral("?") : symbolName.left(1).toUpper();
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, letter);
}

// The glyphs are black shapes; every colour is laid on here, in one place.
QImage renderSymbol(const QString& symbolName, const QColor& color, qreal side, qreal devicePixelRatio)
{
    // The side is given in logical units. For example, side 16 at ratio 1.5 gives a 24-pixel
    // image. The qMax keeps a zero or negative size at a 1×1 image.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Setting the ratio lets the painter work in logical units, so a side of 16 fills all 24
    // pixels in the example above.
    image.setDevicePixelRatio(devicePixelRatio);
    // The image must start transparent: the SourceIn fill keeps colour only where something was
    // drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (QSvgRenderer* svg = renderer(symbolName))
        svg->render(&p, QRectF(0, 0, side, side));
    else
        paintFallback(p, symbolName, side);
    // This drops the scale paintFallback set, so the colour fill spans the whole image.
    p.resetTransform();
    // With SourceIn, each pixel takes `color` at the drawn pixel's coverage, so shapes turn
    // `color`, empty areas stay clear and antialiased edges keep their softness. The colour's own
    // alpha multiplies in as well.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Scales cleanly to any size by painting on demand.
class GlyphEngine final : public QIconEngine {
public:
    // When followPalette is true, m_color is ignored and the palette is read on every paint, so a
    // palette change shows at the next repaint.
    GlyphEngine(QString name, QColor color, bool followPalette)
        : m_name(std::move(name)), m_color(color), m_followPalette(followPalette)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        if (m_followPalette)
            color = QGuiApplication::palette().color(QPalette::WindowText);
        // A disabled icon keeps 35% of its alpha: an opaque colour ends at 0.35.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35);
        // The glyph is a square centred in the rect. For a 40×24 rect, the side is 24 and the
        // origin is shifted 8 to the right.
        const qreal side = qMin(rect.width(), rect.height());
        const QPointF origin(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        // The device's ratio makes renderSymbol produce device pixels, so the icon stays sharp on
        // high-density screens. With no device, 1 is used.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(QRectF(origin, QSizeF(side, side)), renderSymbol(m_name, color, side, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The buffer is size×scale device pixels with that ratio set, so paint() works in the logical
    // `size` coordinates.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // A clone carries the same name, colour and palette flag, so it paints identically.
    QIconEngine* clone() const override { return new GlyphEngine(m_name, m_color, m_followPalette); }
    QString key() const override { return QStringLiteral("RackhandGlyph"); }

private:
    QString m_name;
    QColor m_color;
    bool m_followPalette;
};

} // namespace

namespace SymbolIcons {

QString themeName(const QString& symbolName)
{
    // An unknown symbol or an empty mapping yields an empty list, and so an empty name.
    const QStringList names = themeTable().value(symbolName);
    return names.isEmpty() ? QString() : names.first();
}

bool hasGlyph(const QString& symbolName)
{
    return renderer(symbolName) != nullptr;
}

QIcon icon(const QString& symbolName)
{
    // Theme lookup runs only when a theme name is set. The mapped names are tried in table order
    // and the first that the theme has wins. Otherwise, or when none is found, the
    // palette-coloured glyph is used.
    if (!QIcon::themeName().isEmpty()) {
        for (const QString& name : themeTable().value(symbolName)) {
            if (QIcon::hasThemeIcon(name))
                return QIcon::fromTheme(name);
        }
    }
    // QIcon takes ownership of the engine. The invalid QColor is never used, because followPalette
    // is true.
    return QIcon(new GlyphEngine(symbolName, QColor(), true));
}

QIcon tinted(const QString& symbolName, const QColor& color)
{
    // This is always our glyph, never a theme icon, in a fixed colour that ignores palette
    // changes.
    return QIcon(new GlyphEngine(symbolName, color, false));
}

QPixmap pixmap(const QString& symbolName, int size, const QColor& color, qreal devicePixelRatio)
{
    // Here `size` is the side in logical pixels, and the pixmap carries `devicePixelRatio`.
    return QPixmap::fromImage(renderSymbol(symbolName, color, size, devicePixelRatio));
}

QLabel* symbolLabel(const QString& symbolName, const QColor& color, int size, int frameWidth, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Only the width is fixed, and only when frameWidth is above 0; the height follows the pixmap.
    if (frameWidth > 0)
        label->setFixedWidth(frameWidth);
    label->setAlignment(Qt::AlignCenter);
    // Clicks and hovers reach whatever widget lies beneath the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSymbol(label, symbolName, color, size);
    return label;
}

void setSymbol(QLabel* label, const QString& symbolName, const QColor& color, int size)
{
    // This uses the application's ratio, not that of the label's screen. Without an application
    // object it falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    label->setPixmap(pixmap(symbolName, size, color, ratio));
    // The `symbolName` property keeps the shown symbol readable from the label, since a pixmap
    // alone does not record it.
    label->setProperty("symbolName", symbolName);
}

} // namespace SymbolIcons
