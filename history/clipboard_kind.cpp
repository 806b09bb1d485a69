#include "history/clipboard_kind.h"

#include "platform/localized_text.h"

namespace kelmar {

const ClipboardKindTraits& kindTraits(ClipboardKind kind)
{
    static const ClipboardKindTraits textTraits{ClipboardKind::text,
                                                "text",
                                                "Text",
                                                "text.alignleft",
                                                "txt",
                                                true,
                                                false,
                                                ClipboardStorageGroup::text,
                                                ClipboardKindLook::textLines,
                                                KELMAR_TEXT("Text"),
                                                "text.alignleft"};
    static const ClipboardKindTraits richTextTraits{ClipboardKind::richText,
                                                    "richText",
                                                    "Word / Rich Text",
                                                    "doc.richtext.fill",
                                                    "rtf",
                                                    true,
                                                    false,
                                                    ClipboardStorageGroup::richText,
                                                    ClipboardKindLook::textLines,
                                                    KELMAR_TEXT("Rich Text"),
                                                    "text.alignleft"};
    static const ClipboardKindTraits imageTraits{ClipboardKind::image,
                                                 "image",
                                                 "Image",
                                                 "photo.fill",
                                                 "png",
                                                 false,
                                                 true,
                                                 ClipboardStorageGroup::images,
                                                 ClipboardKindLook::picture,
                                                 KELMAR_TEXT("Image"),
                                                 "photo"};
    switch (kind) {
    case ClipboardKind::text: return textTraits;
    case ClipboardKind::richText: return richTextTraits;
    case ClipboardKind::image: return imageTraits;
    }
    return textTraits;
}

QString rawValue(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).rawValue); }
QString title(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).title); }
QString icon(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).icon); }
QString payloadExtension(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).extension); }

std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw)
{
    for (const ClipboardKind kind : allClipboardKinds)
        if (raw == QLatin1String(kindTraits(kind).rawValue))
            return kind;
    return std::nullopt;
}

} // namespace kelmar
