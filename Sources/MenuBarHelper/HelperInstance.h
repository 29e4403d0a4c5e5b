#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

class InstanceLock;

/// Keeps one helper per data folder D: the helper holds a lock on a file in D, taken with or
/// without a session bus, so two login sessions of one user (or a start with and one without a
/// bus) never run two helpers on the same snapshot stores and known plug-ins. Within a session
/// the helper also owns the helper's name on the bus and ends when Quit is called there (the
/// main application's login switch stops it so); a later start of the session finds the name
/// taken and ends at once. A start finding the lock held waits a moment for a helper that is
/// handing over to end.
class HelperInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelperInstance)
    Q_CLASSINFO("D-Bus Interface", "com.yourcompany.Rackhand.Helper")
public:
    /// How long a start waits for a helper that holds D to end.
    static constexpr int kHandOverWaitMs = 3'000;
    static constexpr int kLockPollMs = 50;

    enum class Outcome {
        primary,        ///< this helper is the one of its session and data folder: run
        alreadyRunning, ///< another helper runs for this session or data folder: end without doing anything
        standalone      ///< neither the name nor the lock could be had for another reason: run
    };

    explicit HelperInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~HelperInstance() override;

    Outcome claim();

public Q_SLOTS:
    /// Called over the bus by the login switch.
    Q_SCRIPTABLE void Quit();

Q_SIGNALS:
    void quitRequested();

private:
    Outcome claimName();
    Outcome claimLock();
    void releaseName();

    QDBusConnection m_bus;
    bool m_owner = false;
    std::unique_ptr<InstanceLock> m_lock;
};
