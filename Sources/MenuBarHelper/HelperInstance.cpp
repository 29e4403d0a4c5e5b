#include "MenuBarHelper/HelperInstance.h"

#include "MenuBarHelper/HelperLog.h"
#include "Platform/InstanceLock.h"
#include "Platform/Paths.h"
#include "Platform/RackhandBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

HelperInstance::HelperInstance(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

HelperInstance::~HelperInstance()
{
    releaseName();
}

HelperInstance::Outcome HelperInstance::claim()
{
    // The name settles it within a session; the lock in D settles it among sessions, and for a
    // helper without a bus, since the stores and the known plug-ins in D are the same for all.
    Outcome named = Outcome::standalone;
    if (m_bus.isConnected()) {
        named = claimName();
        if (named == Outcome::alreadyRunning)
            return named;
    }
    const Outcome locked = claimLock();
    if (locked == Outcome::alreadyRunning) {
        releaseName();
        return locked;
    }
    return named == Outcome::primary || locked == Outcome::primary ? Outcome::primary : Outcome::standalone;
}

void HelperInstance::releaseName()
{
    if (!m_owner)
        return;
    m_bus.unregisterObject(QString::fromLatin1(RackhandBus::kHelperObjectPath));
    m_bus.unregisterService(QString::fromLatin1(RackhandBus::kHelperServiceName));
    m_owner = false;
}

HelperInstance::Outcome HelperInstance::claimName()
{
    const QString service = QString::fromLatin1(RackhandBus::kHelperServiceName);
    // Exported before the name is taken: whoever sees the name can already ask it to quit.
    m_bus.registerObject(QString::fromLatin1(RackhandBus::kHelperObjectPath), this,
                         QDBusConnection::ExportScriptableSlots);
    if (m_bus.registerService(service)) {
        m_owner = true;
        return Outcome::primary;
    }
    m_bus.unregisterObject(QString::fromLatin1(RackhandBus::kHelperObjectPath));
    if (m_bus.interface()->isServiceRegistered(service)) {
        HelperLog::print(QStringLiteral("The helper already runs in this session: leaving"));
        return Outcome::alreadyRunning;
    }
    HelperLog::print(QStringLiteral("Could not claim ") + service + QStringLiteral(" on the session bus (") +
                     m_bus.lastError().message() + QStringLiteral("): running anyway"));
    return Outcome::standalone;
}

HelperInstance::Outcome HelperInstance::claimLock()
{
    const QString path = Paths::dataFile(QString::fromLatin1(RackhandBus::kHelperLockFile));
    m_lock = std::make_unique<InstanceLock>(path);
    // A helper asked to quit (the login switch's hand-over) lets the lock go as it ends.
    const QDeadlineTimer handOver(kHandOverWaitMs);
    InstanceLock::Result result = m_lock->tryLock();
    while (result == InstanceLock::Result::heldByAnother && !handOver.hasExpired()) {
        QThread::msleep(kLockPollMs);
        result = m_lock->tryLock();
    }
    switch (result) {
    case InstanceLock::Result::acquired:
        return Outcome::primary;
    case InstanceLock::Result::heldByAnother:
        HelperLog::print(QStringLiteral("The helper already runs for this data folder (process %1): leaving")
                             .arg(InstanceLock::holder(path)));
        m_lock.reset();
        return Outcome::alreadyRunning;
    case InstanceLock::Result::failed:
        break;
    }
    HelperLog::print(m_lock->errorString() + QStringLiteral(": running anyway"));
    return Outcome::standalone;
}

void HelperInstance::Quit()
{
    HelperLog::print(QStringLiteral("Asked to quit over the session bus"));
    Q_EMIT quitRequested();
}
