#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace kelmar {

// Files are read in pieces of at most 1 MiB, so that a large file never has to fit in memory.
inline constexpr size_t largestFilePiece = 1'048'576;

// The buffer for reading one file in pieces, sized to the file (as fstat reported it) up to a
// whole piece: a small file, the common case in a folder walk, costs a small allocation
// instead of a fresh megabyte. Left uninitialised: each read fills what it uses.
struct FilePieceBuffer final {
    explicit FilePieceBuffer(const struct stat& info)
        : length(std::clamp<size_t>(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : largestFilePiece,
                                    1, largestFilePiece)),
          bytes(std::make_unique_for_overwrite<char[]>(length))
    {
    }

    size_t length;
    std::unique_ptr<char[]> bytes;
};

} // namespace kelmar
