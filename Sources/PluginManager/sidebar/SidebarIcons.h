#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

/// Symbol images of the sidebar, recoloured to the theme colour a row asks for.
namespace SidebarIcons {
/// The symbol drawn in `color` at `size` device-independent pixels.
QPixmap tinted(const QString& symbolName, const QColor& color, int size);
QIcon tintedIcon(const QString& symbolName, const QColor& color, int size);
} // namespace SidebarIcons
