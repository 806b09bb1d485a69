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
                                                true,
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
                                                    true,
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
                                                 true,
                                                 ClipboardStorageGroup::images,
                                                 ClipboardKindLook::picture,
                                                 KELMAR_TEXT("Image"),
                                                 "photo"};
    // Its records keep their own raw kind; this version writes no payload file for it.
    static const ClipboardKindTraits unsupportedTraits{ClipboardKind::unsupported,
                                                       "",
                                                       "Unsupported item",
                                                       "questionmark.circle",
                                                       "",
                                                       false,
                                                       false,
                                                       false,
                                                       ClipboardStorageGroup::other,
                                                       ClipboardKindLook::textLines,
                                                       KELMAR_TEXT("Unsupported item"),
                                                       "questionmark.circle"};
    switch (kind) {
    case ClipboardKind::text: return textTraits;
    case ClipboardKind::richText: return richTextTraits;
    case ClipboardKind::image: return imageTraits;
    case ClipboardKind::unsupported: return unsupportedTraits;
    }
    return unsupportedTraits;
}

QString rawValue(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).rawValue); }
QString title(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).title); }
QString icon(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).icon); }
QString payloadExtension(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).extension); }

std::optional<ClipboardKind> clipboardKindFromRawUtf8(std::string_view raw)
{
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && raw == kindTraits(kind).rawValue)
            return kind;
    return std::nullopt;
}

std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw)
{
    return clipboardKindFromRawUtf8(raw.toStdString());
}

std::optional<ClipboardKind> clipboardKindFromPayloadExtension(QStringView extension)
{
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && extension == QLatin1String(kindTraits(kind).extension))
            return kind;
    return std::nullopt;
}

} // namespace kelmar
