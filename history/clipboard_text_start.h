#pragma once

#include "history/clipboard_kind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kelmar {

// The first part of a stored text, for a view that shows it at once: a very long text is
// decoded only as far as that part, so it shows without first becoming a string twice
// its stored size.
struct ClipboardTextStart final {
    // The whole text, or its first part (at most the length asked for, never ending
    // inside a surrogate pair).
    QString text;
    bool isWhole = true;

    // The text of a text item's payload (strict UTF-8) or a rich-text item's (RTF);
    // nothing when the payload is not one. A text item's bytes after its first part are
    // not checked here: ClipboardTextCounts checks them when it counts the whole.
    static std::optional<ClipboardTextStart> of(ClipboardKind kind, const QByteArray& payload, qsizetype length);
    // The first part of a strict UTF-8 payload; nothing when its first part is not one.
    static std::optional<ClipboardTextStart> ofUtf8(const QByteArray& payload, qsizetype length);
    // The first part of a decoded text.
    static ClipboardTextStart ofText(const QString& text, qsizetype length);
};

// Gathers the first part of a UTF-8 text from its pieces (ClipboardSecureStorage::
// readInPieces), keeping only the bytes that part needs.
class ClipboardTextStartGatherer final {
public:
    explicit ClipboardTextStartGatherer(qsizetype length);
    void add(QByteArrayView piece);
    // The first part of all that was added; nothing when it is not strict UTF-8.
    std::optional<ClipboardTextStart> finish() const;

private:
    qsizetype length_;
    QByteArray kept_;
    qint64 total_ = 0;
};

} // namespace kelmar
