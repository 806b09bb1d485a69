#include "platform/pasteboard.h"

#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

namespace kelmar {
namespace {

// Targets of the X11 selection protocol itself, never content.
bool isPseudoTarget(const QString& type)
{
    return type == u"TARGETS" || type == u"MULTIPLE" || type == u"TIMESTAMP" || type == u"SAVE_TARGETS";
}

// A fetch that came back empty after this long ran into Qt's clipboard time-out (5 s)
// or close to it: the owner is not answering. A live owner answers in milliseconds.
constexpr qint64 silentOwnerMilliseconds = 2000;

// The picture of encoded bytes, on a worker; a null image when it cannot be decoded, or
// when its stated size is too large to be offered as a bitmap (held uncompressed as long
// as the clipboard is ours).
QImage decodedWithinLimit(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!ImageDecodeLimit::admit(reader) || !ImageDecodeLimit::offersBitmap(reader.size()))
        return {};
    // Its bitmap stays as long as the clipboard is ours; its decoding takes its turn.
    const ImageDecodeLimit::DecodingTurn turn(ImageDecodeLimit::bitmapBytes(reader.size(), reader.imageFormat()));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

template <typename T>
bool isEmptyAnswer(const T& value)
{
    if constexpr (std::is_same_v<T, QImage>)
        return value.isNull();
    else
        return value.isEmpty();
}

} // namespace

Pasteboard::Pasteboard(QClipboard* clipboard, QObject* parent) : QObject(parent), clipboard_(clipboard)
{
    imageDecoder_.setMaxThreadCount(1);
    imageDecoder_.setObjectName(QStringLiteral("pasteboard-image-decoder"));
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
    if (content.image)
        mime->setImageData(*content.image);

    // One change for the whole write, whatever Qt announces meanwhile.
    writing_ = true;
    clipboard_->setMimeData(mime, QClipboard::Clipboard);
    writing_ = false;
    ++changeCount_;
    if (content.imageBytes && !content.image)
        offerDecodedImage(*content.imageBytes, mime);
    Q_EMIT changed(changeCount_);
}

void Pasteboard::offerDecodedImage(const QByteArray& imageBytes, QMimeData* mime)
{
    // The clipboard owns the content and deletes it when the next content replaces it.
    const QPointer<QMimeData> written(mime);
    const qint64 change = changeCount_;
    ++decodingImages_;
    QtConcurrent::run(&imageDecoder_, [imageBytes] { return decodedWithinLimit(imageBytes); })
        .then(this, [this, written, change](const QImage& image) {
            --decodingImages_;
            // Only to the content of that write, while nothing has replaced it. A reader sees the
            // image formats this adds the next time it asks for the types, as each paste does.
            if (image.isNull() || !written || change != changeCount_)
                return;
            written->setImageData(image);
        });
}

} // namespace kelmar

namespace kelmar {

template <typename Fetch>
auto Pasteboard::fetch(Fetch&& fetchFromOwner) -> std::optional<decltype(fetchFromOwner())>
{
    using Result = decltype(fetchFromOwner());
    if (silentOwnerChange_ == changeCount_)
        return std::nullopt;
    QElapsedTimer elapsed;
    elapsed.start();
    Result result = fetchFromOwner();
    if (isEmptyAnswer(result) && elapsed.elapsed() >= silentOwnerMilliseconds)
        silentOwnerChange_ = changeCount_;
    return result;
}

QStringList Pasteboard::types()
{
    if (typesChange_ == changeCount_)
        return types_;
    // Asked once per change, also when the owner does not answer.
    types_ = fetch([this] {
        QStringList offered;
        if (const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard)) {
            // An owner may offer thousands of types: repeats are found in a set.
            QSet<QString> seen;
            for (const QString& type : mime->formats())
                if (!isPseudoTarget(type) && !seen.contains(type)) {
                    seen.insert(type);
                    offered.append(type);
                }
        }
        return offered;
    }).value_or(QStringList());
    typesChange_ = changeCount_;
    return types_;
}

std::optional<QByteArray> Pasteboard::data(const QString& type)
{
    if (!types().contains(type))
        return std::nullopt;
    std::optional<QByteArray> bytes = fetch([&] {
        const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
        return mime ? mime->data(type) : QByteArray();
    });
    if (bytes && bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> Pasteboard::string()
{
    if (!types().contains(QLatin1String(PasteboardType::plainText)))
        return std::nullopt;
    return fetch([&] {
        const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
        return mime ? mime->text() : QString();
    });
}

QList<QUrl> Pasteboard::fileURLs()
{
    if (!types().contains(QLatin1String(PasteboardType::uriList)))
        return {};
    const QList<QUrl> urls = fetch([&] {
        const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
        return mime ? mime->urls() : QList<QUrl>();
    }).value_or(QList<QUrl>());
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    return files;
}

std::optional<QImage> Pasteboard::image()
{
    if (!types().contains(QLatin1String(PasteboardType::qtImage)))
        return std::nullopt;
    std::optional<QImage> picture = fetch([&] {
        const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
        return mime ? qvariant_cast<QImage>(mime->imageData()) : QImage();
    });
    if (picture && picture->isNull())
        return std::nullopt;
    return picture;
}

bool Pasteboard::holdsOwnContent() const
{
    return clipboard_->ownsClipboard();
}

bool Pasteboard::isImageType(const QString& type)
{
    return type.startsWith(u"image/", Qt::CaseInsensitive) || type == QLatin1String(PasteboardType::qtImage);
}

QStringList Pasteboard::imageTypesToRead(const QStringList& offered)
{
    QStringList imageTypes;
    const QString png = QString::fromLatin1(PasteboardType::png);
    if (offered.contains(png))
        imageTypes.append(png);
    for (const QString& type : offered) {
        if (imageTypes.size() >= maximumImageTypesRead)
            break;
        if (type != png && type != QLatin1String(PasteboardType::qtImage) && isImageType(type) &&
            !imageTypes.contains(type))
            imageTypes.append(type);
    }
    return imageTypes;
}

} // namespace kelmar

// The meta-object code is compiled with this file rather than with the rest of the
// folder's, so programs that use only the QtCore classes here (the watchdog) do not link QtGui.
#include "moc_pasteboard.cpp"
