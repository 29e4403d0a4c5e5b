#pragma once

#include "Platform/DefaultsStore.h"

#include <memory>

/// Each suite is an INI file: $XDG_CONFIG_HOME/Rackhand/<suite>.conf.
///
/// Like the platform's defaults, a value set is held at once and reaches its file a little later:
/// the writes (each flushed to the disk) run on a thread of their own, so a caller never waits on
/// a busy disk, and a value equal to the one already set is not written again.
class SettingsDefaultsStore final : public DefaultsStore {
public:
    SettingsDefaultsStore();
    /// Waits for the values set so far to reach their files.
    ~SettingsDefaultsStore() override;
    SettingsDefaultsStore(const SettingsDefaultsStore&) = delete;
    SettingsDefaultsStore& operator=(const SettingsDefaultsStore&) = delete;

    static QString suitePath(const QString& suite);

    QVariant value(const QString& suite, const QString& key, const QVariant& fallback = {}) const override;
    /// False when an earlier write of the suite failed (that value is then not held either).
    bool setValue(const QString& suite, const QString& key, const QVariant& value) override;
    /// Returns once every value set so far has been written (or has failed to be).
    void waitForWrites() const;

private:
    struct Writer;
    std::shared_ptr<Writer> m_writer;
};
