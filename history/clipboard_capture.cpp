// Watching the clipboard: the capture tick, announced changes, what of a change is
// kept, and preview texts.
#include "history/clipboard_capture.h"
#include "history/rtf_plain_text.h"

#include "history/clipboard_model.h"
#include "history/clipboard_selection_fetcher.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace kelmar {
namespace {

constexpr int previewLength = 500;
// The most code units a preview holds: 500 characters of up to 32 code units each (a
// family emoji with skin tones takes 19). Only a run of marks piled on one letter makes
// a longer character; the preview then ends at the last character that fits.
constexpr qsizetype previewUnitLimit = qsizetype(previewLength) * 32;
// Earlier versions folded at most this many code units and cut there, where a text of
// long characters could end inside one (a lone surrogate, saved as '?').
constexpr qsizetype earlierPreviewSourceLength = qsizetype(previewLength) * 8;
// How often the clipboard is looked at while an announced image is awaited (or, where
// the clipboard announces nothing, all the time).
constexpr int tickMilliseconds = 700;
// Changes announced this close together are read once, as the newest of them: an
// owner that clears the clipboard before filling it is read only when it is filled.
constexpr int changeCoalescingMilliseconds = 5;
// How long an image that a change announces is waited for.
constexpr double imageWaitSeconds = 15.0;

} // namespace

ClipboardCapture::ClipboardCapture(ClipboardModel& model, Pasteboard& pasteboard, Clock clock)
    : QObject(&model), model_(model), pasteboard_(pasteboard), clock_(std::move(clock))
{
    screenshotFolderPath_ = Settings::read(UserDefaults::standard(), Settings::screenshotFolderPath);
    // The photo still on the clipboard is read once it can be.
    connect(&photoAccess_, &ClipboardPhotoAccess::accessGranted, this, &ClipboardCapture::recaptureCurrentContent);
    imageWorker_.setMaxThreadCount(1);
    imageWorker_.setObjectName(QStringLiteral("clipboard-image-worker"));
    // Found among the capture's children, as its timers are (it goes before they do).
    imageWorker_.setParent(this);
    // Whatever is on the clipboard at launch is never captured.
    lastChange_ = pasteboard_.changeCount();
    watchAnnouncedChanges();
    if (ClipboardSelectionFetcher::servesThisPlatform()) {
        fetcher_ = std::make_unique<ClipboardSelectionFetcher>(maximumTextLength);
        connect(fetcher_.get(), &ClipboardSelectionFetcher::fetched, this, &ClipboardCapture::takeFetchedOffer);
    }
}

ClipboardCapture::~ClipboardCapture()
{
    // Its deliveries are queued to this object: none may be under way once it is gone.
    imageWorker_.waitForDone();
}

bool ClipboardCapture::start()
{
    if (timer_)
        return false;
    // Whatever is on the clipboard when monitoring starts is never captured.
    lastChange_ = pasteboard_.changeCount();
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("clipboard-capture-timer"));
    timer_->setInterval(tickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &ClipboardCapture::checkPasteboard);
    updateCaptureTick();
    return true;
}

void ClipboardCapture::setLastChange(qint64 changeCount)
{
    lastChange_ = changeCount;
    lastOwnWrite_ = changeCount;
}

void ClipboardCapture::noteOwnWrite()
{
    lastChange_ = pasteboard_.changeCount();
    lastOwnWrite_ = lastChange_;
    pendingImageChange_.reset();
    updateCaptureTick();
}

void ClipboardCapture::recaptureCurrentContent()
{
    lastChange_ = -1;
    checkPasteboard();
}

void ClipboardCapture::watchAnnouncedChanges()
{
    changeCoalescer_ = new QTimer(this);
    changeCoalescer_->setObjectName(QStringLiteral("clipboard-change-coalescer"));
    changeCoalescer_->setSingleShot(true);
    changeCoalescer_->setInterval(changeCoalescingMilliseconds);
    connect(changeCoalescer_, &QTimer::timeout, this, &ClipboardCapture::captureAnnouncedChange);
    // The clipboard says when it changes, so a copy need not wait for a tick. The short
    // wait starts with the first announcement and is not restarted by the next ones, so
    // a burst that never ends is still read every few milliseconds.
    connect(&pasteboard_, &Pasteboard::changed, this, [this] {
        if (timer_ && !changeCoalescer_->isActive())
            changeCoalescer_->start();
    });
}

bool ClipboardCapture::clipboardAnnouncesChanges()
{
    // A native Wayland client hears of changes only while it has the focus.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ClipboardCapture::updateCaptureTick()
{
    if (!timer_)
        return;
    const bool needed = pendingImageChange_.has_value() || !clipboardAnnouncesChanges();
    if (needed && !timer_->isActive())
        timer_->start();
    else if (!needed)
        timer_->stop();
}

void ClipboardCapture::captureAnnouncedChange()
{
    // Only a change nobody has handled yet: a tick may have taken it meanwhile, and
    // our own writes mark their change handled right after writing. Retries of an
    // awaited image stay with the tick, so they keep their pace.
    if (!timer_ || pasteboard_.changeCount() == lastChange_)
        return;
    checkPasteboard();
}

void ClipboardCapture::checkPasteboard()
{
    // Whatever this step decides, the tick runs on only while an image is awaited.
    const auto tickAsNeeded = qScopeGuard([this] { updateCaptureTick(); });

    // Only the change counter is read while nothing happens; the clipboard itself is
    // asked only about a new change, or again while its image is awaited.
    const qint64 change = pasteboard_.changeCount();
    const bool isRetry = pendingImageChange_ == change;
    if (change != lastChange_) {
        lastChange_ = change;
        pendingImageChange_.reset();
    } else if (!isRetry) {
        return;
    }

    // Under X11 another program's copy is read off the GUI thread; its offer comes back
    // to takeFetchedOffer(). Our own content (a screenshot just put there) Qt hands out
    // at once.
    if (fetcher_ && !pasteboard_.holdsOwnContent()) {
        // An image already being looked for is answered by the read or the conversion
        // under way.
        if (isRetry && (fetcher_->isBusy() || !waitingChanges_.empty()))
            return;
        static const QStringList markers = privacyMarkers();
        // The markers are honoured unless the user chose otherwise.
        const bool honoursMarkers = containsPrivateContent(markers);
        fetcher_->fetch(ClipboardFetchRequest{change, isRetry, Settings::read(UserDefaults::standard(), Settings::saveImages),
                                              honoursMarkers ? markers : QStringList()});
        return;
    }
    // An image already being looked for is answered by the conversion under way.
    if (isRetry && !waitingChanges_.empty())
        return;
    PasteboardContentSource source(pasteboard_);
    takeChange(source, change, isRetry);
}

void ClipboardCapture::takeFetchedOffer(const ClipboardFetchRequest& request, const ClipboardOffer& offer)
{
    const auto tickAsNeeded = qScopeGuard([this] { updateCaptureTick(); });
    // Nothing is taken once the watch is off, nor what may be our own write made since
    // the request.
    if (!timer_ || lastOwnWrite_ > request.change)
        return;
    ClipboardOfferSource source(offer);
    takeChange(source, request.change, request.isRetry);
}

void ClipboardCapture::takeChange(ClipboardContentSource& source, qint64 change, bool isRetry)
{
    const QStringList types = source.types();
    if (containsPrivateContent(types))
        return; // handled: a private change is not looked at again

    ClipboardImageSources images;
    if (Settings::read(UserDefaults::standard(), Settings::saveImages))
        images = imageSources(source, types);
    // Nothing to read or convert, and no earlier change waiting: taken at once.
    if (waitingChanges_.empty() && !images.needsConversion()) {
        finishChange(source, types, change, isRetry, findClipboardImage(images));
        return;
    }

    // What else of the change may be kept is read now, while the clipboard holds it; a
    // retry looks for the image alone.
    WaitingChange waiting{change, isRetry, ClipboardOffer{types, {}, std::nullopt}, {}};
    if (!isRetry) {
        for (const char* rtfType : {PasteboardType::rtf, PasteboardType::rtfAlternative}) {
            const QString type = QString::fromLatin1(rtfType);
            if (!types.contains(type))
                continue;
            if (std::optional<QByteArray> rtf = source.data(type)) {
                waiting.content.data[type] = std::move(*rtf);
                break;
            }
        }
        waiting.content.text = source.string();
    }
    waiting.image = std::make_shared<ImageSearch>();
    if (images.isEmpty()) {
        waiting.image->found = findClipboardImage(images); // nothing to read or decode
    } else {
        imageWorker_.start([this, search = waiting.image, images = std::move(images)] {
            ClipboardImageFound found = findClipboardImage(images);
            {
                const std::lock_guard lock(search->mutex);
                search->found = std::move(found);
            }
            search->finished.notify_all();
            // This object outlives the worker's tasks (its destructor waits for them).
            QMetaObject::invokeMethod(this, &ClipboardCapture::takeConvertedImages, Qt::QueuedConnection);
        });
    }
    waitingChanges_.push_back(std::move(waiting));
    takeConvertedImages();
}

void ClipboardCapture::takeConvertedImages()
{
    while (!waitingChanges_.empty()) {
        ClipboardImageFound found;
        {
            ImageSearch& search = *waitingChanges_.front().image;
            const std::lock_guard lock(search.mutex);
            if (!search.found)
                break;
            found = std::move(*search.found);
        }
        WaitingChange waiting = std::move(waitingChanges_.front());
        waitingChanges_.pop_front();
        ClipboardOfferSource source(waiting.content);
        finishChange(source, waiting.content.types, waiting.change, waiting.isRetry, std::move(found));
    }
    updateCaptureTick();
}

void ClipboardCapture::finishImageConversions()
{
    for (const WaitingChange& waiting : waitingChanges_) {
        ImageSearch& search = *waiting.image;
        std::unique_lock lock(search.mutex);
        search.finished.wait(lock, [&search] { return search.found.has_value(); });
    }
    takeConvertedImages();
}

bool ClipboardCapture::finishImageConversions(std::chrono::steady_clock::time_point deadline)
{
    bool found = true;
    for (const WaitingChange& waiting : waitingChanges_) {
        ImageSearch& search = *waiting.image;
        std::unique_lock lock(search.mutex);
        if (!search.finished.wait_until(lock, deadline, [&search] { return search.found.has_value(); })) {
            found = false;
            break;
        }
    }
    // Those found are taken, in order, up to the first still being looked for.
    takeConvertedImages();
    return found;
}

void ClipboardCapture::finishChange(ClipboardContentSource& source, const QStringList& types, qint64 change,
                                    bool isRetry, ClipboardImageFound image)
{
    if (Settings::read(UserDefaults::standard(), Settings::saveImages)) {
        for (const bool readable : image.photoAccessNotes)
            photoAccess_.noteIPhonePhotoAccess(readable);
        if (image.png) {
            pendingImageChange_.reset();
            if (image.origin == ClipboardImageFound::Origin::data)
                qCInfo(lcHistory, "Decoded image data from type %s", qPrintable(image.dataType));
            else if (image.origin == ClipboardImageFound::Origin::object)
                qCInfo(lcHistory, "Decoded image through the clipboard's image object");
            // Its save is logged once it is on disk (ClipboardModel::takeSaveOutcomes).
            const QString preview = imagePreview(*image.png);
            model_.addItem(ClipboardKind::image, preview, std::move(*image.png), std::nullopt,
                           payloadExtension(ClipboardKind::image), false, std::move(image.sketch));
            return;
        }
        if (image.refusal) {
            // The picture arrived and was refused: it is not awaited, and the user is told
            // why nothing of it is kept. Its change's text may still be.
            if (pendingImageChange_ == change)
                pendingImageChange_.reset();
            tellRefusedPicture(*image.refusal);
            if (isRetry)
                return;
        }
        const bool hasImageType = std::any_of(types.begin(), types.end(), &Pasteboard::isImageType);
        const bool imageAwaited = types.contains(QLatin1String(remoteClipboardType)) || hasImageType;
        // Only the clipboard's current change is awaited (a read may come back after newer ones).
        if (imageAwaited && !image.refusal && !photoAccess_.needsIPhonePhotoAccess() && pendingImageChange_ != change &&
            change == lastChange_) {
            pendingImageChange_ = change;
            pendingImageDeadline_ = now().addingSeconds(imageWaitSeconds);
        }
        if (pendingImageChange_ == change) {
            if (now() >= pendingImageDeadline_) {
                pendingImageChange_.reset();
                qCWarning(lcHistory, "Image payload remained unavailable after retries");
                return;
            }
            // While the image is awaited only the image is looked for: the text form
            // of this change was taken on its first tick.
            if (isRetry)
                return;
        }
    } else {
        qCWarning(lcHistory, "Pasteboard change ignored because image saving is disabled");
    }

    const bool hasRTF = types.contains(QLatin1String(PasteboardType::rtf)) ||
                        types.contains(QLatin1String(PasteboardType::rtfAlternative));
    if (hasRTF) {
        std::optional<QByteArray> rtf = source.data(QLatin1String(PasteboardType::rtf));
        if (!rtf)
            rtf = source.data(QLatin1String(PasteboardType::rtfAlternative));
        if (rtf) {
            // With rich text off nothing of this change is kept, not even its plain text.
            if (Settings::read(UserDefaults::standard(), Settings::saveRichText)) {
                const bool cut = rtf->size() > maximumTextLength;
                if (cut) {
                    rtf->truncate(maximumTextLength);
                    qCWarning(lcHistory, "A copied rich text beyond the kept size was cut");
                }
                // Copied as RTF only, the document's own words title it and make it searchable.
                std::optional<QString> plain = source.string();
                if (!plain || !hasVisibleText(*plain))
                    plain = rtfPlainText(*rtf);
                if (!plain || !hasVisibleText(*plain))
                    plain = QStringLiteral("Formatted text");
                model_.addItem(ClipboardKind::richText, clean(*plain), std::move(*rtf), std::nullopt,
                               payloadExtension(ClipboardKind::richText),
                               cut);
            }
            return;
        }
    }

    std::optional<QString> text = source.string();
    if (!text || !hasVisibleText(*text))
        return;
    if (!Settings::read(UserDefaults::standard(), Settings::saveText))
        return;
    const bool cut = text->size() > maximumTextLength;
    if (cut) {
        // The first part, never half a surrogate pair.
        qsizetype length = maximumTextLength;
        if (text->at(length - 1).isHighSurrogate())
            --length;
        text = text->left(length);
        qCWarning(lcHistory, "A copied text beyond the kept length was cut");
    }
    // The UTF-8 form is made by the writer, off the GUI thread.
    const QString preview = clean(*text);
    model_.addItem(ClipboardKind::text, preview, std::nullopt, std::move(text), payloadExtension(ClipboardKind::text), cut);
}

void ClipboardCapture::tellRefusedPicture(ClipboardPictureRefusal refusal)
{
    if (refusal == ClipboardPictureRefusal::tooLarge) {
        qCWarning(lcHistory, "A copied picture was not kept: it is larger than is decoded");
        Q_EMIT statusMessage(KELMAR_MESSAGE("The copied image was not saved because it is too large."));
    } else {
        qCWarning(lcHistory, "A copied picture was not kept: it does not decode whole");
        Q_EMIT statusMessage(KELMAR_MESSAGE("The copied image was not saved because it is damaged or incomplete."));
    }
}

bool ClipboardCapture::hasVisibleText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

QStringList ClipboardCapture::privacyMarkers()
{
    return {
        QLatin1String(concealedType),
        QLatin1String(transientType),
        QLatin1String(autoGeneratedType),
        QLatin1String(onePasswordType),
        QLatin1String(passwordManagerHintType),
    };
}

bool ClipboardCapture::containsPrivateContent(const QStringList& types)
{
    if (!Settings::read(UserDefaults::standard(), Settings::ignoreConcealedItems))
        return false;
    static const QStringList markers = privacyMarkers();
    return std::any_of(types.begin(), types.end(),
                       [](const QString& type) { return markers.contains(type, Qt::CaseSensitive); });
}

void ClipboardCapture::stop()
{
    delete timer_;
    timer_ = nullptr;
    // Nothing is taken once the watch is off; pictures still being converted are dropped.
    waitingChanges_.clear();
    if (changeCoalescer_)
        changeCoalescer_->stop();
}

QString ClipboardCapture::clean(const QString& text)
{
    // White-space runs folded to one space and the ends trimmed, as far as the preview
    // needs: a text of many megabytes is not copied to make 500 characters.
    QString folded;
    folded.reserve(std::min(text.size(), previewUnitLimit + 2));
    bool spaceBefore = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            spaceBefore = !folded.isEmpty();
            continue;
        }
        if (spaceBefore)
            folded.append(QLatin1Char(' '));
        spaceBefore = false;
        folded.append(c);
        if (folded.size() > previewUnitLimit)
            break; // more follows: the end of what was folded is no boundary
    }
    if (folded.size() <= previewLength)
        return folded;

    // The first 500 user-perceived characters, never cut inside one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
    int count = 0;
    qsizetype end = 0;
    while (count < previewLength) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0 || next > previewUnitLimit)
            break;
        end = next;
        ++count;
    }
    if (end == 0) {
        // One character longer than the whole limit: cut it, but never a surrogate pair.
        end = previewUnitLimit;
        if (folded.at(end - 1).isHighSurrogate())
            --end;
    }
    return folded.left(end);
}

bool ClipboardCapture::isEarlierPreviewOf(QStringView stored, QStringView preview)
{
    // The earlier cut kept one or two code units past its length (a space and the
    // character after it), the last possibly half of a surrogate pair.
    if (stored.size() != earlierPreviewSourceLength + 1 && stored.size() != earlierPreviewSourceLength + 2)
        return false;
    return preview.size() >= stored.size() - 1 && preview.startsWith(stored.chopped(1));
}

} // namespace kelmar

#include "moc_clipboard_capture.cpp"
