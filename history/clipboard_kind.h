#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace kelmar {

// What a history item holds. A new kind joins the list below and the traits in
// clipboard_kind.cpp; every place that treats kinds apart is a switch without a
// default, so the compiler names each one.
enum class ClipboardKind { text, richText, image };

inline constexpr std::array<ClipboardKind, 3> allClipboardKinds{ClipboardKind::text, ClipboardKind::richText,
                                                                ClipboardKind::image};
inline constexpr std::size_t clipboardKindCount = allClipboardKinds.size();

// The kind's position in allClipboardKinds, for arrays sized clipboardKindCount.
constexpr std::size_t kindIndex(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::text: return 0;
    case ClipboardKind::richText: return 1;
    case ClipboardKind::image: return 2;
    }
    return 0;
}

// How an item of a kind is drawn, the same in the window's rows, the tray's rows and
// the backup cards.
enum class ClipboardKindLook {
    // Preview lines, with the source application's icon (rows) or the kind's symbol (cards).
    textLines,
    // A thumbnail of the payload picture beside the preview (window), in place of the
    // icon (tray, cards).
    picture,
};

// The group of Settings → Storage an item's payload file is counted in.
enum class ClipboardStorageGroup { text, richText, images };

// Everything that depends on an item's kind and is not behaviour of its own.
struct ClipboardKindTraits final {
    ClipboardKind kind;
    const char* rawValue;      // the form stored in files and archives
    const char* title;         // plain English title, a translation key
    const char* icon;          // the kind's symbol
    const char* extension;     // the payload file's extension
    bool isText;               // the payload reads as text (plain or rich)
    bool isImage;              // the payload is a picture
    ClipboardStorageGroup storageGroup;
    ClipboardKindLook look;
    QString badgeTitle;        // English text of the kind badge, a translation key
    const char* badgeSymbol;   // the kind badge's symbol
};

const ClipboardKindTraits& kindTraits(ClipboardKind kind);

inline bool isTextKind(ClipboardKind kind) { return kindTraits(kind).isText; }
inline bool isImageKind(ClipboardKind kind) { return kindTraits(kind).isImage; }

// "text", "richText" or "image": the form stored in files and archives.
QString rawValue(ClipboardKind kind);
// Exactly one of the raw values (case-sensitive); nothing otherwise.
std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw);

// Plain English title ("Text", "Word / Rich Text", "Image"), untranslated.
QString title(ClipboardKind kind);
// Icon name of the kind ("text.alignleft", "doc.richtext.fill", "photo.fill").
QString icon(ClipboardKind kind);
// Extension of the kind's payload file ("txt", "rtf", "png").
QString payloadExtension(ClipboardKind kind);

} // namespace kelmar
