#pragma once

#include <QColor>
#include <QString>

#include <initializer_list>
#include <optional>

class QImage;
class QStyleOptionViewItem;

namespace kelmar {

struct ClipboardRecord;

// The words that name how a record's row looks at rest, for the row's kept picture
// (ClipboardRowPictures): two rows whose looks are equal paint the same pixels. It
// holds what every row shows (the record's texts and kind, the source's icon, the
// thumbnail, the fonts, direction, palette and the surface's colours); each list adds
// what its own rows show on top with add().
class ClipboardRowLook final {
public:
    ClipboardRowLook(const QStyleOptionViewItem& option, const ClipboardRecord& record, bool unsaved,
                     const std::optional<QImage>& thumbnail);

    ClipboardRowLook& add(const QString& text);
    ClipboardRowLook& add(qint64 number);
    ClipboardRowLook& add(std::initializer_list<QColor> colors);
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace kelmar
