#pragma once

#include <QIcon>

/// The program's icon: the scalable picture installed for the desktop, the one source of its look.
namespace ApplicationIcon {
/// Renders each size from the picture when it is first asked for, not at start-up, so setting
/// the icon holds the window's first paint back by nothing but the sizes a window manager takes.
QIcon icon();
} // namespace ApplicationIcon
