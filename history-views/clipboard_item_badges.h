#pragma once

#include "history/clipboard_record.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kelmar {

class ClipboardTypeBadge;

// The badges of one history item: its kind ("Image", "Code", "Link", "Rich Text" or
// "Text") and, for a pinned item, a pin badge ("Pinned", or the pin alone when compact).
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
