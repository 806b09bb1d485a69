/*
 * Loads libarchive at run time and fills the ArchiveLibrary table of function pointers. load opens
 * the library by SONAME and resolves every function through SystemLibrary. It keeps the library
 * loaded only when all of them resolve, and turns any failure into a libraryMissing error that
 * carries the loader's words. shared() runs load once per process in a static initializer, then
 * returns either a pointer to that one table or the same stored error.
 */
#include "platform/archive_library.h"

#include "platform/log_categories.h"
#include "platform/system_library.h"

namespace kelmar {
namespace {

constexpr const char* archiveLibrarySoname = "libarchive.so.13";

// Each resolve call runs while the initializer list is built, so all sixteen lookups happen before
// the loop starts; the loop then returns the first failure in list order.
Expected<void, QString> resolveArchiveFunctions(const SystemLibrary& library, ArchiveLibrary& functions)
{
    for (auto resolved : {
             library.resolve(functions.readNew, "archive_read_new"),
             library.resolve(functions.readFree, "archive_read_free"),
             library.resolve(functions.readSupportFormatZip, "archive_read_support_format_zip"),
             library.resolve(functions.readSupportFilterNone, "archive_read_support_filter_none"),
             library.resolve(functions.readOpenFilename, "archive_read_open_filename"),
             library.resolve(functions.readNextHeader, "archive_read_next_header"),
             library.resolve(functions.readData, "archive_read_data"),
             library.resolve(functions.errorString, "archive_error_string"),
             library.resolve(functions.errorNumber, "archive_errno"),
             library.resolve(functions.entryPathnameUtf8, "archive_entry_pathname_utf8"),
             library.resolve(functions.entryHardlink, "archive_entry_hardlink"),
             library.resolve(functions.entryFiletype, "archive_entry_filetype"),
             library.resolve(functions.entryPerm, "archive_entry_perm"),
             library.resolve(functions.entrySizeIsSet, "archive_entry_size_is_set"),
             library.resolve(functions.entrySize, "archive_entry_size"),
             library.resolve(functions.entrySymlinkUtf8, "archive_entry_symlink_utf8"),
         }) {
        if (!resolved)
            return resolved;
    }
    // An empty Expected<void> stands for success.
    return {};
}

} // namespace

Expected<ArchiveLibrary, SafeArchiveError> ArchiveLibrary::load(const char* soname)
{
    const auto missing = [](const QString& detail) {
        // Only the kind and the loader's detail are filled; the other fields are left empty and
        // the number is 0.
        return unexpected(SafeArchiveError{SafeArchiveError::Kind::libraryMissing, {}, {}, detail, 0});
    };
    auto library = SystemLibrary::open(soname);
    if (!library)
        return missing(library.error());
    ArchiveLibrary functions;
    if (auto resolved = resolveArchiveFunctions(*library, functions); !resolved)
        return missing(resolved.error());
    // Reached only after every function resolved; the pointers stored in functions depend on the
    // library staying loaded.
    library->keep();
    return functions;
}

Expected<const ArchiveLibrary*, SafeArchiveError> ArchiveLibrary::shared()
{
    // Never destroyed: another thread may still be unpacking while the program's statics go.
    static const auto* loaded = [] {
        auto library = load(archiveLibrarySoname);
        if (!library)
            qCWarning(lcPlatform).noquote() << library.error().description() << library.error().detail;
        // The result is kept on the heap even when it is an error, so a failure is logged once and
        // later calls return it again without retrying the load.
        return new Expected<ArchiveLibrary, SafeArchiveError>(std::move(library));
    }();
    if (!*loaded)
        return unexpected(loaded->error());
    // A pointer into the heap object, which lives for the rest of the process.
    return &**loaded;
}

} // namespace kelmar
