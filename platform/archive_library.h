#pragma once

#include "platform/expected.h"
#include "platform/safe_archive.h"

#include <archive.h>
#include <archive_entry.h>

namespace kelmar {

// The functions of libarchive that the safe extractor uses. The library and everything it
// depends on is loaded on first use, not at start: only updates and modules unpack archives.
struct ArchiveLibrary final {
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_format_zip) readSupportFormatZip = nullptr;
    decltype(&archive_read_support_filter_none) readSupportFilterNone = nullptr;
    decltype(&archive_read_open_filename) readOpenFilename = nullptr;
    decltype(&archive_read_next_header) readNextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_errno) errorNumber = nullptr;
    decltype(&archive_entry_pathname_utf8) entryPathnameUtf8 = nullptr;
    decltype(&archive_entry_hardlink) entryHardlink = nullptr;
    decltype(&archive_entry_filetype) entryFiletype = nullptr;
    decltype(&archive_entry_perm) entryPerm = nullptr;
    decltype(&archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&archive_entry_size) entrySize = nullptr;
    decltype(&archive_entry_symlink_utf8) entrySymlinkUtf8 = nullptr;

    // The system's libarchive, loaded once for the whole process (from any thread). When it
    // cannot be loaded, every call returns the same libraryMissing error, logged once.
    static Expected<const ArchiveLibrary*, SafeArchiveError> shared();

    // Loads the library by this SONAME and resolves every function above; shared() names
    // libarchive's own. Only tests name another, to see how a missing library is reported.
    static Expected<ArchiveLibrary, SafeArchiveError> load(const char* soname);
};

} // namespace kelmar
