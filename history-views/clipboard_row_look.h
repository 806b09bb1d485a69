#pragma once

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QStringView>

#include <initializer_list>
#include <optional>

class QImage;
class QStyleOptionViewItem;

namespace kelmar {

struct ClipboardRecord;

// What a record's row looks like at rest, as a digest for the row's kept picture
// (ClipboardRowPictures): two rows whose digests are equal paint the same pixels. It
// takes in what every row shows (the record's texts and kind, the source's icon, the
// thumbnail, the fonts, direction, palette and the surface's colours); each list adds
// what its own rows show on top with add(). Only the digest is kept, never the copied
// text it was made from, so nothing of a removed item stays readable in a kept look.
class ClipboardRowLook final {
public:
    ClipboardRowLook(const QStyleOptionViewItem& option, const ClipboardRecord& record, bool unsaved,
                     const std::optional<QImage>& thumbnail);

    ClipboardRowLook& add(QStringView text);
    ClipboardRowLook& add(qint64 number);
    ClipboardRowLook& add(std::initializer_list<QColor> colors);
    // The SHA-256 of everything added, each part framed by its length.
    QByteArray digest() const { return hash_.result(); }

private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

} // namespace kelmar
