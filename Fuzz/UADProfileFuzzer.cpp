// The UAD system profile a user exports: any text gives a list without crash or hang, none
// without the authorisation section, and every entry is a line of the text.

#include "FuzzSupport.h"
#include "uadcleanup/UADProfileParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0; // a profile is a few kilobytes; larger inputs only slow the search
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<UADPluginAuth> entries = UADProfileParser::parsePluginAuthorizations(text);
    if (!text.contains(u"Plug-in Authorizations"))
        Fuzz::check(entries.isEmpty(), "entries read from a text without the section");
    Fuzz::check(entries.size() <= text.count(u": "), "more entries than lines of the form name: status");
    for (const UADPluginAuth& entry : entries) {
        Fuzz::check(text.contains(entry.name + ": "), "an entry's name is not in the text", entry.name);
        Fuzz::check(entry.status.daysLeft() >= 0, "a negative number of demo days");
    }
    return 0;
}
