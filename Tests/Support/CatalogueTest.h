#pragma once

#include "Platform/Paths.h"
#include "Support/SandboxTest.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/PluginDatabase.h"
#include "catalogue/PluginModels.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

/// What a test says of a catalogue record; the rest takes these defaults.
struct RecordFields {
    QString name;
    PluginFormat format = PluginFormat::vst3;
    QString manufacturer = QStringLiteral("Acme");
    QString originalPath{};
    QString currentPath{}; ///< empty: the original path
    bool isEnabled = true;
    std::optional<QString> version{};
    std::optional<QString> bundleIdentifier{};
    std::optional<QDateTime> lastUsed{};
    QUuid id{}; ///< null: a fresh one
};

/// The one catalogue record builder of the tests: the given fields (a fresh id unless given).
inline AudioPlugin pluginRecord(RecordFields fields)
{
    AudioPlugin plugin;
    plugin.id = fields.id.isNull() ? QUuid::createUuid() : fields.id;
    plugin.name = std::move(fields.name);
    plugin.manufacturer = std::move(fields.manufacturer);
    plugin.format = fields.format;
    plugin.currentPath = fields.currentPath.isEmpty() ? fields.originalPath : std::move(fields.currentPath);
    plugin.originalPath = std::move(fields.originalPath);
    plugin.isEnabled = fields.isEnabled;
    plugin.version = std::move(fields.version);
    plugin.bundleIdentifier = std::move(fields.bundleIdentifier);
    plugin.lastUsed = std::move(fields.lastUsed);
    return plugin;
}

/// The sandbox and the catalogue in D, which the fixtures of what reads it build on.
class CatalogueTest : public SandboxTest {
protected:
    void SetUp() override
    {
        SandboxTest::SetUp();
        openCatalogue();
    }
    void TearDown() override
    {
        closeCatalogue();
        SandboxTest::TearDown();
    }

    PluginDatabase& db() { return *m_database; }
    const PluginDatabase& db() const { return *m_database; }
    /// The catalogue's file in D.
    static QString catalogueFile() { return Paths::dataFile(QString::fromLatin1(CatalogueSchema::kFileName)); }
    /// Opens D's catalogue again (what was open is closed first).
    void openCatalogue()
    {
        closeCatalogue();
        m_database = std::make_unique<PluginDatabase>(catalogueFile());
    }
    /// Closes the catalogue; db() is not there until it is opened again.
    void closeCatalogue() { m_database.reset(); }
    /// The catalogue's rows become these.
    void writeCatalogue(const QList<AudioPlugin>& plugins) { ASSERT_EQ(db().replaceAllPlugins(plugins), QString()); }

private:
    std::unique_ptr<PluginDatabase> m_database;
};
