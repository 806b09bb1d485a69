#include "platform/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace kelmar {

Pasteboard::Pasteboard(QClipboard* clipboard, QObject* parent) : QObject(parent), clipboard_(clipboard)
{
    connect(clipboard_, &QClipboard::dataChanged, this, &Pasteboard::clipboardDataChanged);
}

Pasteboard& Pasteboard::general()
{
    // Lives as long as the application's clipboard, which outlives every caller.
    static Pasteboard* const instance = new Pasteboard(QGuiApplication::clipboard(), QGuiApplication::clipboard());
    return *instance;
}

void Pasteboard::clipboardDataChanged()
{
    if (writing_)
        return;
    ++changeCount_;
    Q_EMIT changed(changeCount_);
}

void Pasteboard::writeText(const QString& text)
{
    PasteboardContent content;
    content.text = text;
    write(content);
}

void Pasteboard::writeRichText(const QByteArray& rtf, const std::optional<QString>& plainText)
{
    PasteboardContent content;
    content.data.emplace_back(QString::fromLatin1(PasteboardType::rtf), rtf);
    content.data.emplace_back(QString::fromLatin1(PasteboardType::rtfAlternative), rtf);
    content.text = plainText;
    write(content);
}

void Pasteboard::writePng(const QByteArray& png)
{
    PasteboardContent content;
    content.data.emplace_back(QString::fromLatin1(PasteboardType::png), png);
    content.imageBytes = png;
    write(content);
}

void Pasteboard::write(const PasteboardContent& content)
{
    auto* mime = new QMimeData;
    // Raw data first: Qt hands out explicit data before converting the image.
    for (const auto& [type, bytes] : content.data)
        mime->setData(type, bytes);
    if (content.text)
        mime->setText(*content.text);
    if (content.imageBytes) {
        const QImage image = QImage::fromData(*content.imageBytes);
        if (!image.isNull())
            mime->setImageData(image);
    }

    // One change for the whole write, whatever Qt announces meanwhile.
    writing_ = true;
    clipboard_->setMimeData(mime, QClipboard::Clipboard);
    writing_ = false;
    ++changeCount_;
    Q_EMIT changed(changeCount_);
}

} // namespace kelmar
