#include "operations/PlainMoves.h"

#include <QEventLoop>
#include <QObject>

#include <thread>

namespace PlainMoves {

QStringList runPlainMoves(const QList<DisabledLayout::MovePaths>& moves, const PluginMover::PlainMove& move,
                          const std::function<void(qsizetype)>& movedOne)
{
    QStringList reasons(moves.size());
    if (moves.isEmpty())
        return reasons;
    QEventLoop loop;
    QObject here; // receives the worker's reports on this thread
    std::thread worker([&moves, &move, &movedOne, &reasons, &loop, &here] {
        for (qsizetype i = 0; i < moves.size(); ++i) {
            reasons[i] = move(moves[i]);
            QMetaObject::invokeMethod(
                &here, [&movedOne, i] { movedOne(i + 1); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program quits: the moves under way still finish first.
    worker.join();
    return reasons;
}

} // namespace PlainMoves
