#include "history/clipboard_selection_fetcher.h"

#include "platform/log_categories.h"
#include "history/clipboard_png_conversion.h"
#include "platform/pasteboard.h"

#include <QGuiApplication>
#include <QPointer>

#include <sys/eventfd.h>
#include <unistd.h>

namespace kelmar {
namespace {

// The X11 names of plain text; Qt offers each as "text/plain".
bool isPlainTextTarget(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
           name == "text/plain" || name == "text/plain;charset=utf-8";
}

// Targets of the X11 selection protocol itself, never content.
bool isSelectionProtocolTarget(const QByteArray& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS";
}

} // namespace

ClipboardSelectionFetcher::ClipboardSelectionFetcher(qsizetype textLength, X11SelectionReader::Patience patience,
                                                     QObject* parent)
    // A UTF-16 code unit takes at most three bytes of UTF-8.
    : QObject(parent), richTextCap_(textLength + 1), textCap_(textLength * 3 + 4), patience_(patience), stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    thread_ = std::thread([this] { run(); });
}

ClipboardSelectionFetcher::~ClipboardSelectionFetcher()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    const uint64_t one = 1;
    (void)!::write(stopEvent_.get(), &one, sizeof one);
    thread_.join();
}

bool ClipboardSelectionFetcher::servesThisPlatform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

void ClipboardSelectionFetcher::fetch(ClipboardFetchRequest request)
{
    {
        const std::lock_guard lock(mutex_);
        if (!waiting_)
            ++unanswered_;
        waiting_ = std::move(request);
    }
    wake_.notify_one();
}

void ClipboardSelectionFetcher::run()
{
    std::unique_ptr<X11SelectionReader> reader;
    for (;;) {
        ClipboardFetchRequest request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_)
                return;
            request = std::move(*waiting_);
            waiting_.reset();
        }
        if (!reader) {
            auto connected = X11SelectionReader::connect(stopEvent_.get(), patience_);
            if (connected)
                reader = std::move(*connected);
            else
                qCWarning(lcHistory, "%s", qPrintable(connected.error().description()));
        }
        ClipboardOffer offer = reader ? read(*reader, request) : ClipboardOffer{};
        // A reader whose connection broke is made anew for the next request.
        if (reader && !reader->isConnected())
            reader.reset();
        QMetaObject::invokeMethod(
            this,
            [this, request = std::move(request), offer = std::move(offer)] {
                --unanswered_;
                Q_EMIT fetched(request, offer);
            },
            Qt::QueuedConnection);
    }
}

ClipboardOffer ClipboardSelectionFetcher::read(X11SelectionReader& reader, const ClipboardFetchRequest& request) const
{
    ClipboardOffer offer;
    const auto names = reader.targets();
    if (!names) {
        if (names.error().code != X11SelectionError::Code::notOffered)
            qCWarning(lcHistory, "%s", qPrintable(names.error().description()));
        return offer;
    }
    const QString plainText = QString::fromLatin1(PasteboardType::plainText);
    for (const QByteArray& name : *names) {
        if (isSelectionProtocolTarget(name))
            continue;
        const QString type = isPlainTextTarget(name) ? plainText : QString::fromUtf8(name);
        if (!offer.types.contains(type))
            offer.types.append(type);
    }
    for (const QString& marker : request.privacyMarkers)
        if (offer.types.contains(marker))
            return offer;

    const auto take = [&](const QString& type, qsizetype cap) -> std::optional<QByteArray> {
        auto data = reader.read(type.toUtf8(), cap);
        if (!data) {
            if (data.error().code != X11SelectionError::Code::notOffered)
                qCWarning(lcHistory, "Clipboard type %s not read: %s", qPrintable(type),
                          qPrintable(data.error().description()));
            return std::nullopt;
        }
        if (data->bytes.isEmpty())
            return std::nullopt;
        return std::move(data->bytes);
    };

    if (request.readsImages) {
        const QString uriList = QString::fromLatin1(PasteboardType::uriList);
        if (offer.types.contains(uriList))
            if (auto list = take(uriList, fileListCap))
                offer.data[uriList] = std::move(*list);
        // The first image type that gives a picture, PNG first, converted to PNG here.
        for (const QString& type : Pasteboard::imageTypesToRead(offer.types)) {
            const auto bytes = take(type, imageCap);
            if (!bytes)
                continue;
            if (auto png = clipboardPngOfImageData(*bytes)) {
                offer.data[type] = std::move(*png);
                break;
            }
        }
        // A retry looks for the image alone.
        if (request.isRetry)
            return offer;
    }

    for (const char* rtfType : {PasteboardType::rtf, PasteboardType::rtfAlternative}) {
        const QString type = QString::fromLatin1(rtfType);
        if (!offer.types.contains(type))
            continue;
        if (auto rtf = take(type, richTextCap_)) {
            offer.data[type] = std::move(*rtf);
            break;
        }
    }

    if (offer.types.contains(plainText)) {
        // UTF-8 first, as Qt asks; "STRING" is Latin-1.
        for (const QByteArray& target : {QByteArray("UTF8_STRING"), QByteArray("text/plain;charset=utf-8"),
                                        QByteArray("text/plain"), QByteArray("STRING")}) {
            if (!names->contains(target))
                continue;
            if (auto bytes = take(QString::fromLatin1(target), textCap_)) {
                offer.text = target == "STRING" ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
                break;
            }
        }
    }
    return offer;
}

} // namespace kelmar

#include "moc_clipboard_selection_fetcher.cpp"
