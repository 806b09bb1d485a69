/*
 * Keeps one static view row per item kind and hands it out by reference, so a caller may hold it
 * for the program's life. The rows are built on the first call. Text, rich text and images each
 * carry a storage row title with a %lld count and no restore reason. The unsupported kind has no
 * storage row and has a reason, so its restores() is false.
 */
#include "widgets/clipboard_kind_view.h"

#include "platform/localized_text.h"

namespace kelmar {

const ClipboardKindView& kindView(ClipboardKind kind)
{
    static const ClipboardKindView textView{.kind = ClipboardKind::text,
                                            .content = ClipboardKindContentView::text,
                                            .storageRowTitle = KELMAR_TEXT("Text (%lld items)"),
                                            .restoreUnavailableReason = {}};
    static const ClipboardKindView richTextView{.kind = ClipboardKind::richText,
                                                .content = ClipboardKindContentView::text,
                                                .storageRowTitle = KELMAR_TEXT("Rich text (%lld items)"),
                                                .restoreUnavailableReason = {}};
    static const ClipboardKindView imageView{.kind = ClipboardKind::image,
                                             .content = ClipboardKindContentView::picture,
                                             .storageRowTitle = KELMAR_TEXT("Images (%lld items)"),
                                             .restoreUnavailableReason = {}};
    // Shown by its title alone; its content is in a form only a newer version knows.
    static const ClipboardKindView unsupportedView{
        .kind = ClipboardKind::unsupported,
        .content = ClipboardKindContentView::text,
        .storageRowTitle = {},
        .restoreUnavailableReason =
            KELMAR_TEXT("This item was saved by a newer version of Kelmar Clipboard and cannot be restored.")};
    switch (kind) {
    case ClipboardKind::text: return textView;
    case ClipboardKind::richText: return richTextView;
    case ClipboardKind::image: return imageView;
    case ClipboardKind::unsupported: return unsupportedView;
    }
    // Reached only for a value outside the enumerators; it is shown as the unsupported kind.
    return unsupportedView;
}

} // namespace kelmar
