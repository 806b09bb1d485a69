#include "drive-views/clipboard_backup_record_preview.h"

#include "translations/clipboard_l10n.h"
#include "drive-views/clipboard_backup_photo_preview.h"
#include "drive/drive_file_client.h"
#include "history/clipboard_kind_handler.h"
#include "widgets/clipboard_kind_view.h"

#include <QPlainTextEdit>

namespace kelmar::ClipboardBackupRecordPreview {

QString text(const CloudClipboardRecord& record)
{
    if (!isCapturedKind(record.kind))
        return ClipboardL10n::string(title(record.kind));
    if (record.payload) {
        if (auto plain = handlerFor(record.kind).plainText(*record.payload))
            return *plain;
        if (auto utf8 = strictUtf8(*record.payload))
            return *utf8;
    }
    return record.preview;
}

QWidget* make(const CloudClipboardRecord& record, ClipboardBackupThumbnails& pictures, QWidget* parent)
{
    if (kindView(record.kind).content == ClipboardKindContentView::picture && record.payload)
        return new ClipboardBackupPhotoPreview(record, pictures, parent);
    return makeText(record, parent);
}

QWidget* makeText(const CloudClipboardRecord& record, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("clipboard-backup-preview-text"));
    view->setReadOnly(true);
    // Selectable, with no caret: a text that cannot be edited shows none, and blinks for
    // nobody. The keys still scroll it, select all of it and copy it.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setPlainText(text(record));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Roughly the lines the text takes in a card of about 700 points; it scrolls beyond.
    const QString shown = view->toPlainText();
    const int perLine = std::max(1, 700 / std::max(1, view->fontMetrics().averageCharWidth()));
    int lines = 0;
    for (const QString& paragraph : shown.split(QLatin1Char('\n')))
        lines += 1 + static_cast<int>(paragraph.size()) / perLine;
    const int wanted = std::max(3, lines) * view->fontMetrics().lineSpacing() + 2 * view->frameWidth() + 12;
    view->setFixedHeight(std::min(wanted, maximumTextHeight));
    return view;
}

} // namespace kelmar::ClipboardBackupRecordPreview
