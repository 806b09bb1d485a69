#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// What a history item holds.
enum class ClipboardKind { text, richText, image };

// "text", "richText" or "image": the form stored in files and archives.
QString rawValue(ClipboardKind kind);
// Exactly one of the three raw values (case-sensitive); nothing otherwise.
std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw);

// Plain English title ("Text", "Word / Rich Text", "Image"), untranslated.
QString title(ClipboardKind kind);
// Icon name of the kind ("text.alignleft", "doc.richtext.fill", "photo.fill").
QString icon(ClipboardKind kind);
// Extension of the kind's payload file ("txt", "rtf", "png").
QString payloadExtension(ClipboardKind kind);

} // namespace kelmar
