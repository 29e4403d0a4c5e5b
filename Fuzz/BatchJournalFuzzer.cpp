// The batch journal a window left behind: whatever the file holds, reading never crashes, and
// the entries read save and read back the same (a damaged file gives an empty list).

#include "FuzzSupport.h"
#include "operations/BatchJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::sandbox();
    const QString path = Fuzz::dataFolder() + "/batch_journal.json";
    Fuzz::writeFile(path, Fuzz::bytesOf(data, size));
    const std::optional<QList<BatchJournal::Entry>> entries = BatchJournal::read(path);
    Fuzz::check(entries.has_value(), "an existing journal reads as none");
    for (const BatchJournal::Entry& entry : *entries)
        Fuzz::check(!entry.source.isEmpty() && !entry.destination.isEmpty(), "an entry without both paths");
    const QString failure = BatchJournal::write(path, *entries);
    Fuzz::check(failure.isEmpty(), "the journal could not be written", failure);
    Fuzz::check(BatchJournal::read(path) == entries, "the journal's entries change when written again");
    return 0;
}
