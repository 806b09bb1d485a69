/*
 * Turns one backed-up clipboard record into text or a widget for showing it. text() picks the most
 * readable text the record offers. make() builds either a scaled image label or a read-only text
 * view whose height follows its line count. make() relies on text() whenever the record is not a
 * decodable image.
 */
#include "drive/clipboard_backup_record_preview.h"

#include "drive/drive_file_client.h"
#include "history/rtf_plain_text.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kelmar::ClipboardBackupRecordPreview {

QString text(const CloudClipboardRecord& record)
{
    // Order matters: rich text is first reduced to its plain text, then any payload is tried as
    // UTF-8, and only when both fail does the stored preview string stand in.
    if (record.payload) {
        if (record.kind == ClipboardKind::richText)
            if (auto plain = rtfPlainText(*record.payload))
                return *plain;
        if (auto utf8 = strictUtf8(*record.payload))
            return *utf8;
    }
    return record.preview;
}

QWidget* make(const CloudClipboardRecord& record, QWidget* parent)
{
    // Only image records with a payload that QImage can decode become a picture; an undecodable
    // image falls through to the text view, which then shows text(record).
    if (record.kind == ClipboardKind::image && record.payload) {
        QImage image = QImage::fromData(*record.payload);
        if (!image.isNull()) {
            auto* label = new QLabel(parent);
            label->setObjectName(QStringLiteral("clipboard-backup-preview-image"));
            // Only the height is really limited, since the width bound is 10000. For example, with
            // an 800×1200 image and maximumImageHeight 300, shown is 800×300 and fitted is
            // 200×300.
            const QSize shown = image.size().boundedTo(QSize(10000, maximumImageHeight));
            const QSize fitted = image.size().scaled(shown, Qt::KeepAspectRatio);
            label->setPixmap(QPixmap::fromImage(image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            // The label's fixed height matches the scaled pixmap, so the layout reserves exactly
            // the picture's height.
            label->setFixedHeight(fitted.height());
            label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
            return label;
        }
    }
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("clipboard-backup-preview-text"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setPlainText(text(record));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An empty text still counts as one line, so the view never collapses to zero lines of height.
    const int lines = std::max(1, static_cast<int>(view->document()->lineCount()));
    // For example, 3 lines at a line spacing of 16 with a frame of 1 give 48 + 2 + 12 = 62 pixels.
    // Anything above maximumTextHeight is cut to that cap, and the vertical scroll bar appears.
    const int wanted = lines * view->fontMetrics().lineSpacing() + 2 * view->frameWidth() + 12;
    view->setFixedHeight(std::min(wanted, maximumTextHeight));
    return view;
}

} // namespace kelmar::ClipboardBackupRecordPreview
