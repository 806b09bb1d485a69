/*
 * Gives each clipboard kind its behaviour as a table of functions: how a stored payload is written
 * back to the clipboard, how its plain text and the start of that text are read, and how a preview
 * is rebuilt from content. handlerFor returns one of four namespace-scope constants by reference.
 * Text and rich text get their text from the payload, while image and unsupported give none, and
 * unsupported has nothing to write back.
 */
#include "history/clipboard_kind_handler.h"

#include "history/clipboard_capture.h"
#include "history/rtf_plain_text.h"

#include <QStringDecoder>

namespace kelmar {
namespace {

// Any malformed byte sets hasError, so the whole payload gives no text rather than text with
// replacement characters. ConvertInitialBom keeps a leading byte order mark in the text as a
// character instead of dropping it.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// These placeholders match the signatures of plainText and textStart, so kinds without text still
// fill every slot of their handler.
std::optional<QString> noText(const QByteArray&) { return std::nullopt; }
std::optional<ClipboardTextStart> noTextStart(const QByteArray&, qsizetype) { return std::nullopt; }

// Plain text: the payload is the text itself, in UTF-8.
const ClipboardKindHandler textHandler{
    .kind = ClipboardKind::text,
    .copyBackContent = [](const std::optional<QByteArray>& payload, const QString& preview)
        -> std::optional<PasteboardContent> {
        PasteboardContent content;
        // An item without a payload file is all preview.
        content.text = payload ? strictUtf8(*payload) : std::optional<QString>(preview);
        if (!content.text)
            return std::nullopt;
        return content;
    },
    .plainText = strictUtf8,
    .textStart = ClipboardTextStart::ofUtf8,
    .recoveredPreview = [](const QByteArray& content) -> std::optional<QString> {
        // fromUtf8 is lenient, unlike strictUtf8: invalid bytes become replacement characters, so
        // damaged content still gives a preview.
        return ClipboardCapture::clean(QString::fromUtf8(content));
    },
};

// Rich text: the payload is RTF, written back under both of its clipboard types with its
// plain text beside it.
const ClipboardKindHandler richTextHandler{
    .kind = ClipboardKind::richText,
    .copyBackContent = [](const std::optional<QByteArray>& payload, const QString&) -> std::optional<PasteboardContent> {
        // Without the RTF bytes there is nothing to write back, and the preview is not used in
        // their place.
        if (!payload)
            return std::nullopt;
        PasteboardContent content;
        // The same RTF bytes go under both rich text types, so a reader that looks for either one
        // finds them.
        content.data.emplace_back(QString::fromLatin1(PasteboardType::rtf), *payload);
        content.data.emplace_back(QString::fromLatin1(PasteboardType::rtfAlternative), *payload);
        // content.text stays empty when the RTF gives no plain text, while the RTF data is still
        // written.
        content.text = rtfPlainText(*payload);
        return content;
    },
    .plainText = [](const QByteArray& payload) { return rtfPlainText(payload); },
    .textStart = [](const QByteArray& payload, qsizetype length) -> std::optional<ClipboardTextStart> {
        if (auto text = rtfPlainText(payload))
            return ClipboardTextStart::ofText(*text, length);
        return std::nullopt;
    },
    .recoveredPreview = [](const QByteArray& content) -> std::optional<QString> {
        const QString preview = ClipboardCapture::clean(rtfPlainText(content).value_or(QString()));
        // When the RTF has no visible text, the fixed label keeps the recovered item from having a
        // blank preview.
        return ClipboardCapture::hasVisibleText(preview) ? preview : QStringLiteral("Formatted text");
    },
};

// An image: the payload is a PNG.
const ClipboardKindHandler imageHandler{
    .kind = ClipboardKind::image,
    .copyBackContent = [](const std::optional<QByteArray>& payload, const QString&) -> std::optional<PasteboardContent> {
        if (!payload)
            return std::nullopt;
        PasteboardContent content;
        // The PNG goes both as typed data and as imageBytes for readers that take a picture.
        content.data.emplace_back(QString::fromLatin1(PasteboardType::png), *payload);
        content.imageBytes = *payload;
        return content;
    },
    .plainText = noText,
    .textStart = noTextStart,
    .recoveredPreview = [](const QByteArray& content) -> std::optional<QString> {
        return ClipboardCapture::imagePreview(content);
    },
};

// A record a newer version wrote: its content is in a form only that version knows, and
// no payload file of this store has its kind.
const ClipboardKindHandler unsupportedHandler{
    .kind = ClipboardKind::unsupported,
    .copyBackContent = [](const std::optional<QByteArray>&, const QString&) -> std::optional<PasteboardContent> {
        // The record's content is kept as it was read and is never put on the clipboard.
        return std::nullopt;
    },
    .plainText = noText,
    .textStart = noTextStart,
    .recoveredPreview = [](const QByteArray&) -> std::optional<QString> { return std::nullopt; },
};

} // namespace

const ClipboardKindHandler& handlerFor(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::text: return textHandler;
    case ClipboardKind::richText: return richTextHandler;
    case ClipboardKind::image: return imageHandler;
    case ClipboardKind::unsupported: return unsupportedHandler;
    }
    // Reached only by a value outside the enumeration, which gets the handler that does nothing.
    return unsupportedHandler;
}

} // namespace kelmar
