/*
 * Keeps one fixed row of traits for each clipboard kind and answers every question about kinds
 * from it: raw values, titles, icons and payload extensions are read off the row, and the reverse
 * lookups scan allClipboardKinds for a row that matches. Each row is a function-local static,
 * built once on first use and returned by reference, so a caller may hold the reference for the
 * life of the program. The reverse lookups accept only captured kinds, and unsupported is not one,
 * so no stored raw value or file extension ever maps back to unsupported.
 */
#include "history/clipboard_kind.h"

#include "platform/localized_text.h"

namespace kelmar {

const ClipboardKindTraits& kindTraits(ClipboardKind kind)
{
    // Text is the only row whose payload is the UTF-8 text itself; rich text also reads as text,
    // but its payload is RTF, so isUtf8Payload is false there.
    static const ClipboardKindTraits textTraits{.kind = ClipboardKind::text,
                                                .rawValue = "text",
                                                .title = "Text",
                                                .icon = "text.alignleft",
                                                .extension = "txt",
                                                .isText = true,
                                                .isUtf8Payload = true,
                                                .isImage = false,
                                                .isCaptured = true,
                                                .storageGroup = ClipboardStorageGroup::text,
                                                .look = ClipboardKindLook::textLines,
                                                .badgeTitle = KELMAR_TEXT("Text"),
                                                .badgeSymbol = "text.alignleft"};
    // The title names Word because it is shown to the user, while the badge says only Rich Text;
    // both rows of text share the textLines look and the same badge symbol.
    static const ClipboardKindTraits richTextTraits{.kind = ClipboardKind::richText,
                                                    .rawValue = "richText",
                                                    .title = "Word / Rich Text",
                                                    .icon = "doc.richtext.fill",
                                                    .extension = "rtf",
                                                    .isText = true,
                                                    .isUtf8Payload = false,
                                                    .isImage = false,
                                                    .isCaptured = true,
                                                    .storageGroup = ClipboardStorageGroup::richText,
                                                    .look = ClipboardKindLook::textLines,
                                                    .badgeTitle = KELMAR_TEXT("Rich Text"),
                                                    .badgeSymbol = "text.alignleft"};
    // The image row is the only one drawn as a picture and counted in the images storage group;
    // its "png" extension is what clipboardKindFromPayloadExtension maps back to this kind.
    static const ClipboardKindTraits imageTraits{.kind = ClipboardKind::image,
                                                 .rawValue = "image",
                                                 .title = "Image",
                                                 .icon = "photo.fill",
                                                 .extension = "png",
                                                 .isText = false,
                                                 .isUtf8Payload = false,
                                                 .isImage = true,
                                                 .isCaptured = true,
                                                 .storageGroup = ClipboardStorageGroup::images,
                                                 .look = ClipboardKindLook::picture,
                                                 .badgeTitle = KELMAR_TEXT("Image"),
                                                 .badgeSymbol = "photo"};
    // Its records keep their own raw kind; this version writes no payload file for it.
    static const ClipboardKindTraits unsupportedTraits{.kind = ClipboardKind::unsupported,
                                                       .rawValue = "",
                                                       .title = "Unsupported item",
                                                       .icon = "questionmark.circle",
                                                       .extension = "",
                                                       .isText = false,
                                                       .isUtf8Payload = false,
                                                       .isImage = false,
                                                       .isCaptured = false,
                                                       .storageGroup = ClipboardStorageGroup::other,
                                                       .look = ClipboardKindLook::textLines,
                                                       .badgeTitle = KELMAR_TEXT("Unsupported item"),
                                                       .badgeSymbol = "questionmark.circle"};
    // Without a default, -Wswitch flags any kind that still has no row.
    switch (kind) {
    case ClipboardKind::text: return textTraits;
    case ClipboardKind::richText: return richTextTraits;
    case ClipboardKind::image: return imageTraits;
    case ClipboardKind::unsupported: return unsupportedTraits;
    }
    // Reached only by a value outside the enumeration, for example a cast integer, which then gets
    // the unsupported row.
    return unsupportedTraits;
}

// fromLatin1 is enough because every row holds plain ASCII literals; for unsupported, rawValue and
// payloadExtension give empty strings.
QString rawValue(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).rawValue); }
QString title(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).title); }
QString icon(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).icon); }
QString payloadExtension(ClipboardKind kind) { return QString::fromLatin1(kindTraits(kind).extension); }

std::optional<ClipboardKind> clipboardKindFromRawUtf8(std::string_view raw)
{
    // A linear scan of the four kinds that skips any kind not captured. The comparison is exact
    // and case-sensitive, so "image" gives the image kind but "Image" gives nothing.
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && raw == kindTraits(kind).rawValue)
            return kind;
    return std::nullopt;
}

// toStdString gives UTF-8, so the result is the same as clipboardKindFromRawUtf8, and a raw value
// with any non-ASCII character matches no row.
std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw)
{
    return clipboardKindFromRawUtf8(raw.toStdString());
}

// The extension is compared without a leading dot and with case kept: "png" gives image, but
// ".png" or "PNG" gives nothing.
std::optional<ClipboardKind> clipboardKindFromPayloadExtension(QStringView extension)
{
    for (const ClipboardKind kind : allClipboardKinds)
        if (isCapturedKind(kind) && extension == QLatin1String(kindTraits(kind).extension))
            return kind;
    return std::nullopt;
}

} // namespace kelmar
