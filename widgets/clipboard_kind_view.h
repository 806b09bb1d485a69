#pragma once

#include "history/clipboard_kind.h"

#include <QString>

namespace kelmar {

// How an item's content is shown where it is opened whole: the detail view, and the
// expanded backup card when the backed-up record holds its payload.
enum class ClipboardKindContentView {
    text,    // selectable text
    picture, // the payload's picture, fitted and zoomable
};

// What the views do differently for each kind of item; the engine's part is
// handlerFor (history/clipboard_kind_handler.h), what only differs in data kindTraits.
struct ClipboardKindView final {
    ClipboardKind kind;
    ClipboardKindContentView content;
    // Settings → Storage: the title of the kind's row, a translation key with the item
    // count as its value; empty: the kind's files count in the total only.
    QString storageRowTitle;
    // The backup card: why Restore is not offered for a record of the kind, a translation
    // key; empty: it is offered.
    QString restoreUnavailableReason;

    bool restores() const { return restoreUnavailableReason.isEmpty(); }
};

// The kind's view row: a switch without a default, so a new kind must bring one.
const ClipboardKindView& kindView(ClipboardKind kind);

} // namespace kelmar
