#pragma once

#include "history/clipboard_kind.h"
#include "history/clipboard_text_start.h"
#include "platform/pasteboard.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// What the engine does differently for each kind of item, one row of functions per kind.
// Views draw kinds through their own table (widgets/clipboard_kind_view.h); the data that
// differs by kind is in kindTraits.
struct ClipboardKindHandler final {
    ClipboardKind kind;
    // The clipboard content (every format the kind writes) of an item copied back, from its
    // payload, or nothing when the payload does not read as the kind. `payload` is empty for
    // an item without a payload file, which some kinds copy back from their preview.
    std::optional<PasteboardContent> (*copyBackContent)(const std::optional<QByteArray>& payload,
                                                        const QString& preview);
    // The whole text of a payload; nothing for a kind without text or a payload that does not read.
    std::optional<QString> (*plainText)(const QByteArray& payload);
    // The first part of that text, at most `length` code units (see ClipboardTextStart).
    std::optional<ClipboardTextStart> (*textStart)(const QByteArray& payload, qsizetype length);
    // The preview line of an item rebuilt from its payload file alone when the index is
    // lost; nothing for a kind whose files are never rebuilt.
    std::optional<QString> (*recoveredPreview)(const QByteArray& content);

    // Whether an item of the kind can be put back on the clipboard at all: only kinds this
    // version captures.
    bool copiesBack() const { return isCapturedKind(kind); }
    // Extension of the kind's payload files (empty: the kind writes none).
    QString payloadExtension() const { return kelmar::payloadExtension(kind); }
};

// The kind's handler: a switch without a default, so a new kind must bring one.
const ClipboardKindHandler& handlerFor(ClipboardKind kind);

} // namespace kelmar
