// profiles.json, or pending_new_plugins.json when built with RACKHAND_FUZZ_PENDING: whatever
// the file holds, loading never crashes, the next save writes what is in memory, and a file
// that could not be used is kept aside whole rather than overwritten.

#include "FuzzSupport.h"
#include "catalogue/ProfileManager.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// True only for well-formed JSON whose top is an array with no elements: " [ ] " passes, while
// "[0]", "{}" and "[" do not.
bool isEmptyList(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && document.isArray() && document.array().isEmpty();
}

// One enabled VST3 plug-in named "Fuzz", built the same way each time so its key() can be compared
// after the reread.
AudioPlugin fuzzPlugin()
{
    AudioPlugin plugin;
    plugin.name = QStringLiteral("Fuzz");
    plugin.format = PluginFormat::vst3;
    plugin.isEnabled = true;
    return plugin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    // Each input starts from an empty data folder, so a copy kept aside from an earlier input
    // cannot pass the kept-aside check.
    Fuzz::clearDataFolder();
    const QByteArray bytes = Fuzz::bytesOf(data, size);
#if defined(RACKHAND_FUZZ_PENDING)
    const QString path = Fuzz::dataFolder() + "/pending_new_plugins.json";
    Fuzz::writeFile(path, bytes);
    {
        // Scoped so the manager is gone before the reread, which then reads only what was saved.
        ProfileManager manager;
        Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
        const qsizetype loaded = manager.pendingNewPluginKeys().size();
        // The reread must then hold exactly this plug-in's key, so whatever keys the file gave are
        // replaced, not added to.
        manager.setPendingNewPlugins({fuzzPlugin()});
        // No keys from bytes that are neither empty nor an empty list means the file was unusable,
        // and its exact bytes must survive under another name.
        if (loaded == 0 && !bytes.isEmpty() && !isEmptyList(bytes))
            Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an unusable pending list was lost");
    }
    ProfileManager reread;
    Fuzz::check(reread.pendingNewPluginKeys() == QSet<QString>{fuzzPlugin().key()},
                "the saved pending list does not read back");
#else
    const QString path = Fuzz::dataFolder() + "/profiles.json";
    Fuzz::writeFile(path, bytes);
    // Declared outside the block so the count check after it can use them.
    qsizetype loaded = 0;
    QList<PluginProfile> expected;
    {
        ProfileManager manager;
        Fuzz::check(Fuzz::readFile(path) == bytes, "loading changed the file");
        loaded = manager.profiles().size();
        // Whatever names the file held, the check after the block demands this adds exactly one
        // profile to the count loaded.
        manager.saveProfile(QStringLiteral("Fuzz"), {fuzzPlugin()});
        expected = manager.profiles();
        if (loaded == 0 && !bytes.isEmpty() && !isEmptyList(bytes))
            Fuzz::check(Fuzz::keptInDataFolder(bytes, path), "an unusable profiles file was lost");
    }
    Fuzz::check(expected.size() == loaded + 1, "saving a profile did not add one");
    ProfileManager reread;
    // The list comparison is order-sensitive, so the reread must keep the saved order as well as
    // the contents.
    Fuzz::check(reread.profiles() == expected, "the saved profiles do not read back");
#endif
    return 0;
}
