// A profile document a user imports: any file is either one profile or a reason, and an
// imported profile exports and imports again unchanged.

#include "FuzzSupport.h"
#include "catalogue/PluginProfile.h"
#include "catalogue/ProfileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::sandbox() + "/home/import.json";
    Fuzz::writeFile(path, Fuzz::bytesOf(data, size));
    QString reason;
    const std::optional<PluginProfile> profile = ProfileManager::readProfileFile(path, &reason);
    Fuzz::check(profile.has_value() == reason.isEmpty(), "an import must give a profile or a reason", reason);
    if (!profile)
        return 0;
    const std::optional<QByteArray> exported = ProfileDocument{profile}.write();
    Fuzz::check(exported.has_value(), "an imported profile cannot be exported");
    Fuzz::writeFile(path, *exported);
    const std::optional<PluginProfile> again = ProfileManager::readProfileFile(path, &reason);
    Fuzz::check(again.has_value(), "an exported profile does not import", reason);
    Fuzz::check(*again == *profile, "a profile changes on export and import", QString::fromUtf8(*exported));
    return 0;
}
