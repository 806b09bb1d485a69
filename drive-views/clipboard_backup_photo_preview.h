#pragma once

#include "history/cloud_clipboard_record.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>
#include <stop_token>

class QLabel;

namespace kelmar {

class ClipboardBackupThumbnails;

// The expanded preview of a backed-up photo. The payload comes from a backup on a server
// and may be anything: it is decoded off the GUI thread (by the backup screens' picture
// decoder, within the decoding limit) and only as large as the card can show, never
// whole. Meanwhile the area stays empty at the photo's greatest height; then it shows the
// photo fitted into the card's width and at most 300 points of height, or, for a payload
// that is no picture it can decode, the item's text as a text item's preview does.
class ClipboardBackupPhotoPreview final : public QWidget {
    Q_OBJECT

public:
    ClipboardBackupPhotoPreview(const CloudClipboardRecord& record, ClipboardBackupThumbnails& pictures,
                                QWidget* parent = nullptr);
    ~ClipboardBackupPhotoPreview() override;

    // The longer side, in pixels, a photo is decoded at for a card of this width: what the
    // card shows at the screen's pixel ratio.
    static int decodedPixelSize(int availableWidth, qreal devicePixelRatio);

    bool isDecoding() const { return decoding_; }
    // The decoded photo's size in pixels; none while decoding or when the text is shown.
    std::optional<QSize> decodedSize() const { return decodedSize_; }
    // The text shown in place of a photo that could not be decoded.
    QWidget* textView() const { return textView_; }

Q_SIGNALS:
    // The photo or the text has taken the empty area's place (its height may differ).
    void shown();

private:
    void showPhoto(const QImage& image);
    void showText();

    CloudClipboardRecord record_;
    int availableWidth_ = 0;
    bool decoding_ = true;
    std::optional<QSize> decodedSize_;
    QPointer<QWidget> textView_;
    std::stop_source cancellation_;
};

} // namespace kelmar
