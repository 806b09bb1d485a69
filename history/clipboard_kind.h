#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kelmar {

// What a history item holds. A new kind joins the enumeration, allClipboardKinds (checked
// at compile time), its row of traits in clipboard_kind.cpp, its engine handler in
// clipboard_kind_handler.cpp (what it writes back to the clipboard, its text, its
// rebuilt preview) and its view row in widgets/clipboard_kind_view.cpp (detail content,
// storage row, backup card); each of the three is a switch without a default, so
// -Wswitch names every one a new kind still lacks.
enum class ClipboardKind {
    text,
    richText,
    image,
    // A record written by a version that knows a kind this one does not: it is kept and
    // written back as it was read, shown, pinned and deleted, never copied or edited.
    unsupported,
};

// How an item of a kind is drawn, the same in the window's rows, the tray's rows and
// the backup cards.
enum class ClipboardKindLook {
    // Preview lines, with the source application's icon (rows) or the kind's symbol (cards).
    textLines,
    // A thumbnail of the payload picture beside the preview (window), in place of the
    // icon (tray, cards).
    picture,
};

// The group of Settings → Storage an item's payload file is counted in; `other` counts
// in the total only.
enum class ClipboardStorageGroup { text, richText, images, other };

// Everything that depends on an item's kind and is not behaviour of its own.
struct ClipboardKindTraits final {
    ClipboardKind kind;
    const char* rawValue;      // the form stored in files and archives; empty: the record keeps its own
    const char* title;         // plain English title, a translation key
    const char* icon;          // the kind's symbol
    const char* extension;     // the payload file's extension; empty: this version writes none
    bool isText;               // the payload reads as text (plain or rich)
    bool isUtf8Payload;        // the payload is the text itself, read in pieces when large
    bool isImage;              // the payload is a picture
    bool isCaptured;           // this version makes, reads and writes items of the kind
    ClipboardStorageGroup storageGroup;
    ClipboardKindLook look;
    QString badgeTitle;        // English text of the kind badge, a translation key
    const char* badgeSymbol;   // the kind badge's symbol
};

// Every kind, in the enumeration's order (unsupported stays last).
inline constexpr std::array<ClipboardKind, 4> allClipboardKinds{ClipboardKind::text, ClipboardKind::richText,
                                                                ClipboardKind::image, ClipboardKind::unsupported};
inline constexpr std::size_t clipboardKindCount = allClipboardKinds.size();

// The kind's position in allClipboardKinds, for arrays sized clipboardKindCount.
constexpr std::size_t kindIndex(ClipboardKind kind) { return static_cast<std::size_t>(kind); }

namespace detail {
constexpr bool listsEveryKindInOrder()
{
    for (std::size_t i = 0; i < clipboardKindCount; ++i)
        if (kindIndex(allClipboardKinds[i]) != i)
            return false;
    return kindIndex(ClipboardKind::unsupported) + 1 == clipboardKindCount;
}
} // namespace detail
static_assert(detail::listsEveryKindInOrder(), "allClipboardKinds lists every kind once, in the enumeration's order");

// The kind's row of traits: a switch without a default, so a new kind must have one.
const ClipboardKindTraits& kindTraits(ClipboardKind kind);

inline bool isTextKind(ClipboardKind kind) { return kindTraits(kind).isText; }
inline bool isImageKind(ClipboardKind kind) { return kindTraits(kind).isImage; }
inline bool isCapturedKind(ClipboardKind kind) { return kindTraits(kind).isCaptured; }

// "text", "richText" or "image": the form stored in files and archives (empty for
// unsupported, whose records keep their own).
QString rawValue(ClipboardKind kind);
// Exactly one of the raw values this version writes (case-sensitive); nothing otherwise.
std::optional<ClipboardKind> clipboardKindFromRawValue(const QString& raw);
std::optional<ClipboardKind> clipboardKindFromRawUtf8(std::string_view raw);

// Plain English title ("Text", "Word / Rich Text", "Image"), untranslated.
QString title(ClipboardKind kind);
// Icon name of the kind ("text.alignleft", "doc.richtext.fill", "photo.fill").
QString icon(ClipboardKind kind);
// Extension of the kind's payload file ("txt", "rtf", "png").
QString payloadExtension(ClipboardKind kind);
// The kind whose payload files carry this extension, among the kinds this version writes.
std::optional<ClipboardKind> clipboardKindFromPayloadExtension(QStringView extension);

} // namespace kelmar
