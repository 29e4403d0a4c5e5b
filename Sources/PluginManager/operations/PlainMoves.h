#pragma once

#include "catalogue/DisabledLayout.h"
#include "operations/PluginMover.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace PlainMoves {

/// Makes the moves that need no rights one after another on a worker thread, while this
/// thread's event loop keeps turning (repaints, the panel) as it does during a privileged
/// run; `movedOne` runs here after each move with the number made so far. Returns each
/// move's reason, empty when it went through.
QStringList runPlainMoves(const QList<DisabledLayout::MovePaths>& moves, const PluginMover::PlainMove& move,
                          const std::function<void(qsizetype)>& movedOne);

} // namespace PlainMoves
