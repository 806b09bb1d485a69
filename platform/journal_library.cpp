#include "platform/journal_library.h"

#include "platform/system_library.h"

namespace kelmar {

const JournalLibrary* JournalLibrary::shared()
{
    // Never destroyed: a message may still be logged while the program's statics go.
    static const JournalLibrary* const loaded = []() -> const JournalLibrary* {
        auto library = SystemLibrary::open("libsystemd.so.0");
        if (!library)
            return nullptr;
        JournalLibrary functions;
        if (!library->resolve(functions.sendv, "sd_journal_sendv"))
            return nullptr;
        library->keep();
        return new JournalLibrary(functions);
    }();
    return loaded;
}

} // namespace kelmar
