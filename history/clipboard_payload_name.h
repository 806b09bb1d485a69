#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace kelmar {

// A name this store gives payload files: a record's identifier in its canonical form
// (upper-case, no braces), a dot and the payload extension of a kind it writes ("txt",
// "rtf" or "png"). Only such files are ever
// swept from the history folder. Two names are the same file exactly when their keys
// are equal, so a folder of thousands of files is checked without making strings.
struct ClipboardPayloadName final {
    QUuid id;
    char extension = 0; // the extension's first letter, one per kind: 't', 'r' or 'p'

    friend bool operator==(const ClipboardPayloadName&, const ClipboardPayloadName&) = default;
    friend bool operator<(const ClipboardPayloadName& a, const ClipboardPayloadName& b)
    {
        return a.id != b.id ? a.id < b.id : a.extension < b.extension;
    }
};

std::optional<ClipboardPayloadName> ownPayloadName(QStringView fileName);
std::optional<ClipboardPayloadName> ownPayloadName(QByteArrayView fileName);

} // namespace kelmar
