/*
 * Builds a SHA-256 digest of everything that decides how a record's row is painted, so two rows
 * with equal digests can share one kept picture. The constructor feeds in the record, the
 * thumbnail, the font, the direction, the pixel ratio and the palette, then the surface and card
 * colours. The three add() overloads frame each part so that different inputs cannot run together
 * into the same bytes. Callers may chain further add() calls before reading digest().
 */
#include "history-views/clipboard_row_look.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_card_style.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_source_icons.h"
#include "history/clipboard_record.h"
#include "translations/clipboard_language.h"

#include <QImage>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace kelmar {

ClipboardRowLook::ClipboardRowLook(const QStyleOptionViewItem& option, const ClipboardRecord& record, bool unsaved,
                                   const std::optional<QImage>& thumbnail)
{
    const QWidget* widget = option.widget;
    // Pinned and unsaved go in as 1 or 0, so toggling either one changes the digest.
    add(record.preview.text()).add(static_cast<qint64>(record.kind)).add(record.isPinned ? 1 : 0).add(unsaved ? 1 : 0);
    add(record.sourceApp.value_or(QString()));
    // The icon's cache key is added only when the source has an icon, so a newly found icon yields
    // a new look.
    if (const auto icon = ClipboardSourceIcons::iconFor(record.sourceApp))
        add(icon->cacheKey());
    // With no thumbnail, 0 stands in for the missing key.
    add(thumbnail ? thumbnail->cacheKey() : 0);
    add(ClipboardLanguage::storedCode()).add(option.font.key()).add(static_cast<qint64>(option.direction));
    // The pixel ratio is scaled to a whole number, so 1.25 becomes 125. Without a widget, 100 is
    // used.
    add(widget ? qRound64(widget->devicePixelRatioF() * 100) : 100);
    add({option.palette.color(QPalette::WindowText), option.palette.color(QPalette::PlaceholderText),
         option.palette.color(QPalette::Window)});
    // Without a widget there is no surface or card to read, so the digest stops at the palette.
    if (!widget)
        return;
    const auto surface = ClipboardAppearanceEnvironment::valuesFor(widget);
    add(static_cast<qint64>(surface.colorScheme));
    add({surface.accentColor, surface.foreground, surface.backdrop, surface.tint, surface.sheen,
         surface.cardColor.value_or(QColor()), surface.borderColor.value_or(QColor()),
         surface.surfaceColor.value_or(QColor()), surface.glowingBackdrop.value_or(QColor())});
    const ClipboardCardStyle::Colors card = ClipboardCardStyle::colorsFor(widget);
    add({card.fill, card.border, ClipboardSourceIcon::symbolColor(widget)});
}

ClipboardRowLook& ClipboardRowLook::add(QStringView text)
{
    // Read where it lies: the text is never copied.
    const qint64 length = text.size();
    // Each text is prefixed by its length. For example, "ab" then "c" hashes as lengths 2 and 1,
    // while "a" then "bc" hashes as 1 and 2, so the two digests differ.
    hash_.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash_.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    return *this;
}

ClipboardRowLook& ClipboardRowLook::add(qint64 number)
{
    constexpr qint64 numberMark = -1; // no text has this length
    // A text length is never negative, so the -1 mark keeps a number from ever reading like the
    // start of a text.
    hash_.addData(QByteArrayView(reinterpret_cast<const char*>(&numberMark), sizeof numberMark));
    hash_.addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
    return *this;
}

ClipboardRowLook& ClipboardRowLook::add(std::initializer_list<QColor> colors)
{
    for (const QColor& color : colors)
        add(color.isValid() ? static_cast<qint64>(color.rgba64()) : -1);
    return *this;
}

} // namespace kelmar
