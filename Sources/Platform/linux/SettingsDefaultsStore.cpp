/*
 * Keeps per-suite settings values in memory and writes them to INI files on one background thread.
 * setValue records a value in `held` and queues its write under one mutex; run takes writes off
 * the queue in order, writes each with the lock released, then records per suite whether that
 * write failed. value looks in `held` first and only then reads the file, so a queued value is
 * seen before it reaches the disk. The destructor sets `stopping`, and run empties the queue
 * before returning, so the join waits for every queued write.
 */
#include "Platform/linux/SettingsDefaultsStore.h"

#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QHash>
#include <QSettings>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct SettingsDefaultsStore::Writer {
    struct Write {
        QString path;
        QString suite;
        QString key;
        QVariant value;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Write> queue;
    // Counted so that waitForWrites does not return while a write already taken off the queue is
    // still on its way to the file; an empty queue alone would let it return early.
    int writing = 0; // taken from the queue, not yet in the file
    bool stopping = false;
    // Per suite: the values set through this store (written or queued).
    QHash<QString, QHash<QString, QVariant>> held;
    // Per suite, whether the latest finished write of that suite failed; a later write that
    // succeeds sets it back to false.
    QHash<QString, bool> failed;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // Waking for `stopping` while writes remain only continues the loop; run returns only
            // once stopping and the queue is empty, so queued writes still reach their files.
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            Write write = std::move(queue.front());
            queue.pop_front();
            ++writing;
            // Released during the file work so that value and setValue callers never wait on the
            // disk; the count raised just before keeps waitForWrites blocked meanwhile.
            lock.unlock();
            bool written = false;
            {
                QSettings settings(write.path, QSettings::IniFormat);
                if (settings.isWritable()) {
                    settings.setValue(write.key, write.value);
                    settings.sync();
                    written = settings.status() == QSettings::NoError;
                }
            }
            lock.lock();
            --writing;
            failed.insert(write.suite, !written);
            // A value that did not reach the file is read from the file again, and set again.
            if (!written && held.value(write.suite).value(write.key) == write.value)
                held[write.suite].remove(write.key);
            // Wakes waitForWrites after every write, so it can check its condition again.
            changed.notify_all();
        }
    }

    void waitForWrites()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return queue.empty() && writing == 0; });
    }
};

SettingsDefaultsStore::SettingsDefaultsStore() : m_writer(std::make_shared<Writer>())
{
    // The thread gets a raw pointer; the Writer lives at least until the destructor has joined the
    // thread.
    m_writer->thread = std::thread([writer = m_writer.get()] { writer->run(); });
    // Quitting the program leaves no value unwritten (this store may outlive the application object).
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A weak pointer, so a quit after this store is gone does nothing.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak = std::weak_ptr<Writer>(m_writer)] {
            if (const std::shared_ptr<Writer> writer = weak.lock())
                writer->waitForWrites();
        });
    }
}

SettingsDefaultsStore::~SettingsDefaultsStore()
{
    {
        const std::lock_guard lock(m_writer->mutex);
        // Set under the mutex so that the wait in run cannot miss it between testing its condition
        // and sleeping.
        m_writer->stopping = true;
    }
    m_writer->changed.notify_all();
    m_writer->thread.join();
}

QString SettingsDefaultsStore::suitePath(const QString& suite)
{
    return Paths::configHome() + QStringLiteral("/Rackhand/") + suite + QStringLiteral(".conf");
}

QVariant SettingsDefaultsStore::value(const QString& suite, const QString& key, const QVariant& fallback) const
{
    {
        const std::lock_guard lock(m_writer->mutex);
        const auto values = m_writer->held.constFind(suite);
        if (values != m_writer->held.constEnd()) {
            if (const auto found = values->constFind(key); found != values->constEnd())
                return *found;
        }
    }
    const QSettings settings(suitePath(suite), QSettings::IniFormat);
    return settings.value(key, fallback);
}

bool SettingsDefaultsStore::setValue(const QString& suite, const QString& key, const QVariant& value)
{
    const std::lock_guard lock(m_writer->mutex);
    QHash<QString, QVariant>& values = m_writer->held[suite];
    const auto found = values.constFind(key);
    // Setting the same value twice queues a single write; a different value replaces the held one
    // and queues another.
    if (found == values.constEnd() || *found != value) {
        values.insert(key, value);
        m_writer->queue.push_back({suitePath(suite), suite, key, value});
        m_writer->changed.notify_all();
    }
    // Reports how the suite's latest finished write went; the write queued just now has not run
    // yet.
    return !m_writer->failed.value(suite);
}

void SettingsDefaultsStore::waitForWrites() const
{
    m_writer->waitForWrites();
}
