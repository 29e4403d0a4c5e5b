// A CLAP bundle's clap.json, as the scan reads it for a manufacturer: "plugin"."vendor" when
// that is a text, otherwise none, whatever the file holds.

#include "FuzzSupport.h"
#include "catalogue/PluginScanner.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString bundle = [] {
        const QString path = Fuzz::sandbox() + "/home/Fuzz.clap";
        QDir().mkpath(path);
        return path;
    }();
    static PluginScanner scanner;
    const QByteArray bytes = Fuzz::bytesOf(data, size);
    Fuzz::writeFile(bundle + "/clap.json", bytes);
    const std::optional<AudioPlugin> plugin = scanner.createPluginFromURL(bundle, PluginFormat::clap);
    Fuzz::check(plugin.has_value(), "a bundle with any clap.json is still a plug-in");
    const QJsonValue vendor = QJsonDocument::fromJson(bytes).object().value("plugin").toObject().value("vendor");
    const QString expected = vendor.isString() ? vendor.toString() : QString();
    Fuzz::check(plugin->manufacturer == expected, "the manufacturer is not clap.json's vendor",
                plugin->manufacturer + " / " + expected);
    return 0;
}
