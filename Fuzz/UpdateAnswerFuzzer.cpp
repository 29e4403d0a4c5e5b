// The update server's answer, as the window's checker and the helper read it: any body either
// decodes or gives a reason, a decoded answer survives being written again, and an offered
// download address is only ever one the download rule accepts.

#include "FuzzSupport.h"
#include "MenuBarHelper/HelperUpdateCheck.h"
#include "Platform/UpdateServer.h"
#include "shell/UpdateChecker.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = Fuzz::bytesOf(data, size);
    QString error;
    const std::optional<UpdateResponse> response = UpdateResponse::decode(body, &error);
    Fuzz::check(response.has_value() == error.isEmpty(), "an answer must decode or give a reason", error);
    if (response) {
        const QByteArray again = QJsonDocument(response->toJson()).toJson(QJsonDocument::Compact);
        const std::optional<UpdateResponse> reread = UpdateResponse::decode(again);
        Fuzz::check(reread && reread->toJson() == response->toJson(), "a decoded answer changes when written again",
                    QString::fromUtf8(again));
        UpdateChecker checker;
        checker.apply(*response);
        Fuzz::check(checker.updateAvailable() == response->updateAvailable.value_or(false),
                    "the verdict is not the server's update_available");
        const QString url = checker.updateDownloadURL();
        Fuzz::check(url == UpdateServer::acceptedDownloadURL(url), "the window offers an untrusted download", url);
    }
    if (const std::optional<HelperUpdateCheck::Answer> answer = HelperUpdateCheck::parse(body)) {
        Fuzz::check(answer->downloadURL == UpdateServer::acceptedDownloadURL(answer->downloadURL),
                    "the helper offers an untrusted download", answer->downloadURL);
        if (response)
            Fuzz::check(response->latestVersion == answer->latestVersion,
                        "the two programs read different latest versions");
    }
    return 0;
}
