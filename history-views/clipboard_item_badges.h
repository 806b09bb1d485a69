#pragma once

#include "history/clipboard_history_writer.h"
#include "history/clipboard_record.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace kelmar {

class ClipboardTypeBadge;

// The badges of one history item: its kind ("Image", "Code", "Link", "Rich Text" or
// "Text") and, for a pinned item, a pin badge ("Pinned", or the pin alone when compact).
// The list rows add a "Not saved" mark after them while the item waits for room on the
// disk.
class ClipboardItemBadges final : public QWidget {
    Q_OBJECT

public:
    ClipboardItemBadges(const ClipboardRecord& item, bool compact, QWidget* parent = nullptr);

    void setItem(const ClipboardRecord& item);

    struct Badge {
        QString title;  // English interface text
        QString symbol;
        QColor color;
        bool operator==(const Badge&) const = default;
    };
    // The kind badge of a record: the first of image, code, link, text that applies.
    // The accent colour is the surface's; dark selects the dark variants of the colours.
    static Badge kindBadge(const ClipboardRecord& item, bool dark, const QColor& accent);
    // The pin badge of a pinned record; nothing for others.
    static std::optional<Badge> pinBadge(const ClipboardRecord& item, bool compact, bool dark);
    // The mark of an item not saved yet (the disk is full, or the keyring has no key). It
    // keeps its word when compact: the symbol alone would not say what is wrong.
    static Badge unsavedBadge(bool dark);
    // What the mark's tooltip says for the cause, translated.
    static QString unsavedExplanation(ClipboardHistoryWriter::Wait wait);
    // The badges of a record side by side (kind first, at the leading edge; the unsaved
    // mark last), as the widget lays them out: their size and their look, for the list
    // delegates. The mark's colour is made readable over `surface`'s backgrounds.
    static QSize sizeFor(const ClipboardRecord& item, bool compact, bool unsaved, const QFont& base);
    static void paint(QPainter& painter, const QRect& area, const ClipboardRecord& item, bool compact, bool unsaved,
                      bool dark, const QColor& accent, const QFont& base, Qt::LayoutDirection direction,
                      qreal pixelRatio, const QWidget* surface);
    // Where the unsaved mark of badges painted in `area` lies, mirrored for right to left.
    static QRect unsavedBadgeRect(const QRect& area, const ClipboardRecord& item, bool compact, const QFont& base,
                                  Qt::LayoutDirection direction);

    // True when the preview, trimmed and lower-cased, starts with a web or mail address scheme.
    static bool isLink(const QString& preview);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    ClipboardRecord item_;
    bool compact_ = false;
    ClipboardTypeBadge* kind_ = nullptr;
    ClipboardTypeBadge* pin_ = nullptr;
};

} // namespace kelmar
