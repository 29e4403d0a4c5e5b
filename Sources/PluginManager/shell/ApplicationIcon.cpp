#include "shell/ApplicationIcon.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace {

const auto kPicture = QStringLiteral(":/app/com.yourcompany.Rackhand.svg");

class ApplicationIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        auto it = m_drawn.find(side);
        if (it == m_drawn.end())
            it = m_drawn.insert(side, render(side));
        return *it;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        Q_UNUSED(state);
        // The sizes a window manager is handed (X11 sends every listed size to the server when
        // the window is made): up to 128 px, as larger ones held the window's show back some
        // 30 ms. Larger sizes are still rendered when asked for.
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }

    [[nodiscard]] QIconEngine* clone() const override { return new ApplicationIconEngine(*this); }
    [[nodiscard]] QString key() const override { return QStringLiteral("RackhandApplicationIcon"); }

private:
    QPixmap render(int side)
    {
        // Parsed once, on the first size asked for; clones share it.
        if (!m_picture)
            m_picture = std::make_shared<QSvgRenderer>(kPicture);
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        m_picture->render(&painter, QRectF(0, 0, side, side));
        painter.end();
        return pixmap;
    }

    std::shared_ptr<QSvgRenderer> m_picture;
    QHash<int, QPixmap> m_drawn;
};

} // namespace

namespace ApplicationIcon {

QIcon icon()
{
    return QIcon(new ApplicationIconEngine);
}

} // namespace ApplicationIcon
