#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelmar {

// How long a text reads: its characters (grapheme clusters, as a reader counts them and
// Unicode defines them) and its words (runs of anything but white space).
struct ClipboardTextCounts final {
    int characters = 0;
    int words = 0;

    bool operator==(const ClipboardTextCounts&) const = default;

    static ClipboardTextCounts of(QStringView text);
    // The same for a text held as UTF-8, decoded a piece at a time, so that a very long
    // text is never held whole as a string (twice its size). Nothing when the bytes are
    // not strict UTF-8.
    static std::optional<ClipboardTextCounts> ofUtf8(QByteArrayView utf8);
};

// Counts a UTF-8 text given in pieces cut anywhere (inside a byte sequence or a
// character), as ClipboardTextCounts::ofUtf8 counts it whole.
class ClipboardUtf8TextCounter final {
public:
    void add(QByteArrayView bytes);
    // The counts of all that was added; nothing when it was not strict UTF-8 (a sequence
    // cut short at the end included).
    std::optional<ClipboardTextCounts> finish();

private:
    void addDecodable(QByteArrayView bytes, bool isLast);

    // The start of a sequence the last piece ended inside.
    QByteArray unfinished_;
    ClipboardTextCounts counts_;
    bool inWord_ = false;
    bool isUtf8_ = true;
    // The last character decoded, which the next piece may still add marks to.
    QString carried_;
};

} // namespace kelmar
