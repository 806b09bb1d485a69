#include "history/clipboard_selection_fetcher.h"

#include "history/clipboard_png_conversion.h"
#include "history/clipboard_target_list.h"
#include "history/html_plain_text.h"
#include "platform/log_categories.h"
#include "platform/pasteboard.h"

#include <QGuiApplication>
#include <QPointer>

#include <sys/eventfd.h>
#include <unistd.h>

namespace kelmar {

ClipboardSelectionFetcher::ClipboardSelectionFetcher(qsizetype textLength, X11SelectionReader::Patience patience,
                                                     QObject* parent)
    // A UTF-16 code unit takes at most three bytes of UTF-8.
    : QObject(parent), textLength_(textLength), richTextCap_(textLength + 1), textCap_(textLength * 3 + 4),
      patience_(patience), stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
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
        // Both would read what the clipboard holds when the read begins: a copy the
        // waiting one was for has been replaced by a newer one before it could be read
        // (the read under way ends as soon as the clipboard changes hands, so that takes
        // two copies within one read's answer).
        else if (!waiting_->isRetry && !request.isRetry && waiting_->change != request.change)
            qCWarning(lcHistory, "A copy was replaced by a newer one before it could be read");
        waiting_ = std::move(request);
    }
    wake_.notify_one();
}

void ClipboardSelectionFetcher::run()
{
    // Connected before the first request, so that the reader hears of every owner that
    // takes the clipboard from now on (and the time it took it).
    std::unique_ptr<X11SelectionReader> reader;
    const auto connectReader = [&] {
        auto connected = X11SelectionReader::connect(stopEvent_.get(), patience_);
        if (connected)
            reader = std::move(*connected);
        else
            qCWarning(lcHistory, "%s", qPrintable(connected.error().description()));
    };
    connectReader();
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
        if (!reader)
            connectReader();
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

bool ClipboardSelectionFetcher::newerRequestWaits()
{
    const std::lock_guard lock(mutex_);
    return waiting_.has_value();
}

ClipboardOffer ClipboardSelectionFetcher::read(X11SelectionReader& reader, const ClipboardFetchRequest& request)
{
    for (int attempt = 1; attempt <= offerAttempts; ++attempt) {
        auto offer = readOffer(reader, request);
        if (offer)
            return std::move(*offer);
        const X11SelectionError::Code code = offer.error().code;
        if (code != X11SelectionError::Code::ownerChanged) {
            if (code != X11SelectionError::Code::notOffered)
                qCWarning(lcHistory, "%s", qPrintable(offer.error().description()));
            return {};
        }
        // The request that waits reads the new offer; this change is over.
        if (newerRequestWaits())
            return {};
    }
    qCWarning(lcHistory, "The clipboard changed hands %d times while it was read; nothing of it was kept.",
              offerAttempts);
    return {};
}

Expected<ClipboardOffer, X11SelectionError> ClipboardSelectionFetcher::readOffer(
    X11SelectionReader& reader, const ClipboardFetchRequest& request) const
{
    if (auto taken = reader.takeCurrentOffer(); !taken)
        return unexpected(taken.error());
    const auto names = reader.targets();
    if (!names)
        return unexpected(names.error());
    const ClipboardTargetList targets = ClipboardTargetList::of(*names);
    ClipboardOffer offer;
    offer.types = targets.types;
    // A private copy: nothing but its types is read.
    for (const QString& marker : request.privacyMarkers)
        if (offer.types.contains(marker))
            return offer;

    // The bytes of one type; none when the owner gives nothing, or gives them as anything
    // but bytes (items of 16 or 32 bits, or pieces of mixed formats): content is 8-bit
    // data. Once another owner has the clipboard nothing more is asked, and the offer is
    // read afresh.
    bool changedHands = false;
    const auto take = [&](const QByteArray& target, qsizetype cap) -> std::optional<X11SelectionData> {
        if (changedHands)
            return std::nullopt;
        auto data = reader.read(target, cap);
        if (!data) {
            const X11SelectionError::Code code = data.error().code;
            changedHands = code == X11SelectionError::Code::ownerChanged;
            if (code != X11SelectionError::Code::notOffered && !changedHands)
                qCWarning(lcHistory, "Clipboard type %s not read: %s", target.constData(),
                          qPrintable(data.error().description()));
            return std::nullopt;
        }
        if (data->bytes.isEmpty())
            return std::nullopt;
        if (data->format != 8) {
            qCWarning(lcHistory, "Clipboard type %s not read: its owner gave it as %d-bit items", target.constData(),
                      data->format);
            return std::nullopt;
        }
        return std::move(*data);
    };
    const auto whole = [&]() -> Expected<ClipboardOffer, X11SelectionError> {
        // Also after a read that failed otherwise (an owner that stopped answering may
        // have lost the clipboard meanwhile).
        if (changedHands || !reader.offerStillHeld())
            return unexpected(X11SelectionError{X11SelectionError::Code::ownerChanged});
        return std::move(offer);
    };

    if (request.readsImages) {
        const QString uriList = QString::fromLatin1(PasteboardType::uriList);
        if (offer.types.contains(uriList))
            if (auto list = take(uriList.toUtf8(), fileListCap))
                offer.data[uriList] = std::move(list->bytes);
        // The first image type whose data begins as a picture, PNG first, handed on as
        // the owner gave it: the capture decodes it, off this thread, so that a large
        // picture holds up no later copy's read. All types together are read within the
        // bytes one picture may have.
        qsizetype bytesLeft = imageCap;
        for (const QString& type : Pasteboard::imageTypesToRead(offer.types)) {
            if (bytesLeft <= 0)
                break;
            auto data = take(type.toUtf8(), bytesLeft);
            if (!data)
                continue;
            bytesLeft -= data->bytes.size();
            if (data->cut) {
                qCWarning(lcHistory, "A copied picture larger than is read was passed over");
                offer.pictureRefusal = ClipboardPictureRefusal::tooLarge;
                continue;
            }
            if (!looksLikePicture(data->bytes)) {
                if (!offer.pictureRefusal)
                    offer.pictureRefusal = ClipboardPictureRefusal::damaged;
                continue;
            }
            offer.data[type] = std::move(data->bytes);
            offer.pictureRefusal.reset();
            break;
        }
        // A retry looks for the image alone.
        if (request.isRetry)
            return whole();
    }

    for (const char* rtfType : {PasteboardType::rtf, PasteboardType::rtfAlternative}) {
        const QString type = QString::fromLatin1(rtfType);
        if (!offer.types.contains(type))
            continue;
        if (auto rtf = take(type.toUtf8(), richTextCap_)) {
            offer.data[type] = std::move(rtf->bytes);
            break;
        }
    }

    // Text only from data its owner declares as text: 32-bit items offered under a text
    // target are no text.
    for (const QByteArray& target : targets.textTargets) {
        auto data = take(target, textCap_);
        if (!data)
            continue;
        if (!ClipboardTargetList::isTextDataType(data->type)) {
            qCWarning(lcHistory, "Clipboard type %s not read: its owner gave it as another type", target.constData());
            continue;
        }
        offer.text = data->type == "STRING" ? QString::fromLatin1(data->bytes) : QString::fromUtf8(data->bytes);
        break;
    }
    // A copy offered as HTML alone (browsers and office programs do so) is kept as the
    // text the HTML shows, made here, off the GUI thread.
    const QString html = QString::fromLatin1(PasteboardType::html);
    if (targets.textTargets.isEmpty() && offer.types.contains(html))
        if (auto data = take(html.toUtf8(), textCap_))
            offer.text = htmlPlainText(data->bytes, textLength_ + 1);
    return whole();
}

} // namespace kelmar

#include "moc_clipboard_selection_fetcher.cpp"
