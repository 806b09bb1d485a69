#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

class QClipboard;
class QMimeData;

namespace kelmar {

// MIME types the history writes and reads.
namespace PasteboardType {
inline constexpr const char* plainText = "text/plain";
inline constexpr const char* rtf = "text/rtf";
inline constexpr const char* rtfAlternative = "application/rtf";
inline constexpr const char* png = "image/png";
inline constexpr const char* tiff = "image/tiff";
inline constexpr const char* uriList = "text/uri-list";
inline constexpr const char* html = "text/html";
// The form under which Qt offers an image object inside one process.
inline constexpr const char* qtImage = "application/x-qt-image";
} // namespace PasteboardType

// What one write puts on the clipboard: raw data per MIME type, an optional plain
// text and an optional image that Qt offers in every image format it knows: decoded
// already (`image`, offered at once), or encoded (`imageBytes`: PNG, TIFF …, offered once
// decoded).
struct PasteboardContent final {
    std::vector<std::pair<QString, QByteArray>> data;
    std::optional<QString> text;
    std::optional<QByteArray> imageBytes;
    std::optional<QImage> image;
};

// The system clipboard (QClipboard, Clipboard mode) with a change counter.
//
// changeCount() grows by one on every change of the clipboard's owner or content
// seen through QClipboard::dataChanged, and by one on each of our own writes; the
// echo that Qt raises for our own write is not counted a second time, so that the
// counter read right after a write stays the one a poller sees later.
//
// Every write replaces the whole clipboard content: it clears the clipboard and
// writes the new content in one step. An image to offer in other formats is offered at
// once when the write gives it decoded; given encoded, it is decoded off the GUI thread,
// when it is small enough to be offered as a bitmap (ImageDecodeLimit::offersBitmap), and
// added to the content when it is ready and the content still on the clipboard; until
// then, and for a picture that is larger or cannot be decoded, the content offers what
// the write gave.
//
// Reading asks the clipboard's owner, which under X11 is another process: each
// question is a round trip that a frozen owner answers only by Qt's time-out. So
// the list of types is asked for once per change and kept until the counter
// moves, data is fetched only for types on that list, and an owner that let a
// fetch time out is not asked again about the same change.
class Pasteboard final : public QObject {
    Q_OBJECT

public:
    explicit Pasteboard(QClipboard* clipboard, QObject* parent = nullptr);

    // The application's clipboard; needs a QGuiApplication.
    static Pasteboard& general();

    qint64 changeCount() const { return changeCount_; }

    // Replaces the content with a plain text.
    void writeText(const QString& text);
    // Replaces the content with RTF bytes (under "text/rtf" and "application/rtf"),
    // plus its plain text when one is given.
    void writeRichText(const QByteArray& rtf, const std::optional<QString>& plainText);
    // Replaces the content with PNG bytes under "image/png", kept byte for byte, plus
    // (once decoded) the image, so that readers asking for other image formats get one.
    void writePng(const QByteArray& png);
    // Replaces the content with any combination of the above.
    void write(const PasteboardContent& content);

    // The MIME types offered now, in the owner's order, without the X11
    // pseudo-targets (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS).
    QStringList types();
    // The bytes offered under one type; none when the type is not offered or the
    // owner gives nothing (or empty data) for it.
    std::optional<QByteArray> data(const QString& type);
    // The plain text; none when no plain text is offered.
    std::optional<QString> string();
    // The local files named in "text/uri-list", in order; other URLs are left out.
    QList<QUrl> fileURLs();
    // Qt's image object ("application/x-qt-image"), offered by writers inside this
    // process; none when there is none or it is no image.
    std::optional<QImage> image();

    // Whether the content is our own write (Qt then answers from memory, asking no one).
    bool holdsOwnContent() const;
    // Whether an image of a write is still being decoded.
    bool isDecodingImage() const { return decodingImages_ > 0; }

    // True for the MIME types of images ("image/…" and Qt's image object).
    static bool isImageType(const QString& type);
    // The offered image types worth reading, in the order to try them: PNG first (kept
    // byte for byte), then the others in the owner's order, at most maximumImageTypesRead
    // of them (an owner may offer thousands); Qt's image object is left out.
    static QStringList imageTypesToRead(const QStringList& offered);
    static constexpr qsizetype maximumImageTypesRead = 4;

Q_SIGNALS:
    // The counter changed (another application's copy or our own write).
    void changed(qint64 changeCount);

private:
    void clipboardDataChanged();
    // Runs one fetch from the owner; none, without asking, once the owner failed to
    // answer about this change (an empty answer that took seconds).
    template <typename Fetch>
    auto fetch(Fetch&& fetchFromOwner) -> std::optional<decltype(fetchFromOwner())>;

    // Decodes the write's image on a worker and adds it to the content written (`mime`)
    // while that is still on the clipboard.
    void offerDecodedImage(const QByteArray& imageBytes, QMimeData* mime);

    QClipboard* clipboard_;
    qint64 changeCount_ = 0;
    int decodingImages_ = 0;
    // Decodes wait for their turn at the decoding memory here, never on Qt's global pool:
    // a decode holding its turn elsewhere may be converting its bitmap on that pool, and
    // would wait forever for threads that wait for it. One thread; it ends when idle.
    QThreadPool imageDecoder_;
    // Set while QClipboard takes our own content: Qt announces it at once (the X11
    // backend ignores the selection events of its own ownership), so that
    // announcement is the echo of the write that was counted already.
    bool writing_ = false;

    // The type list of the change typesChange_ (read once per change).
    std::optional<qint64> typesChange_;
    QStringList types_;
    // The change whose owner let a fetch time out.
    std::optional<qint64> silentOwnerChange_;
};

} // namespace kelmar
