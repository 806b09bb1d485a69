#pragma once

#include "history/clipboard_png_conversion.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>

namespace kelmar {

class Pasteboard;

// What one clipboard change offers, as the capture looks at it: the types, the bytes
// of a type, the plain text, the local files named, Qt's image object.
class ClipboardContentSource {
public:
    virtual ~ClipboardContentSource() = default;
    virtual QStringList types() = 0;
    virtual std::optional<QByteArray> data(const QString& type) = 0;
    // The plain text; for a copy offered as HTML alone, the text the HTML shows.
    virtual std::optional<QString> string() = 0;
    virtual QList<QUrl> fileURLs() = 0;
    virtual std::optional<QImage> image() = 0;
    // Why a picture the change offered was refused before it could be handed on (too
    // large to read, or no picture); none when there was none or it was handed on.
    virtual std::optional<ClipboardPictureRefusal> pictureRefusal() { return std::nullopt; }
};

// The clipboard asked through Qt, on the GUI thread, as the questions come.
class PasteboardContentSource final : public ClipboardContentSource {
public:
    explicit PasteboardContentSource(Pasteboard& pasteboard) : pasteboard_(pasteboard) {}
    QStringList types() override;
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string() override;
    QList<QUrl> fileURLs() override;
    std::optional<QImage> image() override;

private:
    Pasteboard& pasteboard_;
};

// What a selection fetch read off the GUI thread: the types in the owner's order (in
// the MIME names Qt gives them), the bytes of the types it took (of the image types the
// first that begins as a picture, as the owner gave it) and the plain text (made from the
// HTML when only HTML is offered), and why an offered picture was not taken.
struct ClipboardOffer final {
    QStringList types;
    std::map<QString, QByteArray> data;
    std::optional<QString> text;
    std::optional<ClipboardPictureRefusal> pictureRefusal;
};

// An offer already read, asked like the clipboard itself.
class ClipboardOfferSource final : public ClipboardContentSource {
public:
    explicit ClipboardOfferSource(const ClipboardOffer& offer) : offer_(offer) {}
    QStringList types() override { return offer_.types; }
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string() override { return offer_.text; }
    QList<QUrl> fileURLs() override;
    std::optional<QImage> image() override { return std::nullopt; }
    std::optional<ClipboardPictureRefusal> pictureRefusal() override { return offer_.pictureRefusal; }

private:
    const ClipboardOffer& offer_;
};

} // namespace kelmar
