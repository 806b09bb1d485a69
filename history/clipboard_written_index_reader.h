#pragma once

#include "history/clipboard_record.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace kelmar {

// Reads an index laid out exactly as encodeHistoryIndex writes it (keys in their order,
// no white space, the escapes it uses), which is every index this program saved, in one
// pass without a general JSON parser. Anything else (another layout, a malformed record,
// bytes that are not JSON) gives nothing, and the general reader judges it; what this
// accepts, the general reader decodes to the same records. The records' previews share
// `bytes`, which must own its data (not be made with QByteArray::fromRawData).
std::optional<std::vector<ClipboardRecord>> readWrittenHistoryIndex(const QByteArray& bytes);

} // namespace kelmar
