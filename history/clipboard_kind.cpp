#include "history/clipboard_kind.h"

namespace kelmar {
namespace {

struct KindTexts {
    const char* raw;
    const char* title;
    const char* icon;
    const char* extension;
};

const KindTexts& texts(ClipboardKind kind)
{
    static const KindTexts table[] = {
        {"text", "Text", "text.alignleft", "txt"},
        {"richText", "Word / Rich Text", "doc.richtext.fill", "rtf"},
        {"image", "Image", "photo.fill", "png"},
    };
    return table[static_cast<int>(kind)];
}

} // namespace

QString rawValue(ClipboardKind kind) { return QString::fromLatin1(texts(kind).raw); }
QString title(ClipboardKind kind) { return QString::fromLatin1(texts(kind).title); }
QString icon(ClipboardKind kind) { return QString::fromLatin1(texts(kind).icon); }
QString payloadExtension(ClipboardKind kind) { return QString::fromLatin1(texts(kind).extension); }

std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw)
{
    for (const ClipboardKind kind : {ClipboardKind::text, ClipboardKind::richText, ClipboardKind::image})
        if (raw == QLatin1String(texts(kind).raw))
            return kind;
    return std::nullopt;
}

} // namespace kelmar
