#pragma once

#include "history/clipboard_record.h"

#include <QUuid>

namespace kelmar::testing {

// A record as the history lists show it: a fresh identifier, a kind, a preview.
inline ClipboardRecord listedRecord(ClipboardKind kind, const char* preview, bool pinned = false)
{
    ClipboardRecord item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.preview = QString::fromUtf8(preview);
    item.isPinned = pinned;
    return item;
}

} // namespace kelmar::testing
