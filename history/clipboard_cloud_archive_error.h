#pragma once

#include <QHashFunctions>
#include <QString>

namespace kelmar {

// Why the history refused a backup archive or a restore.
struct ClipboardCloudArchiveError final {
    enum class Code {
        unsupportedArchive, // wrong version, too many records, an identifier twice, or too many items to restore
    };
    Code code = Code::unsupportedArchive;

    static ClipboardCloudArchiveError unsupportedArchive() { return {Code::unsupportedArchive}; }

    QString description() const;
    bool operator==(const ClipboardCloudArchiveError&) const = default;
};

inline size_t qHash(const ClipboardCloudArchiveError& error, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(error.code), seed);
}

} // namespace kelmar
