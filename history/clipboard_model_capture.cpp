// The capture side of the store: monitoring and the capture tick, the copy sound,
// and preview texts.
#include "history/clipboard_model.h"
#include "history/rtf_plain_text.h"

#include "history/clipboard_image_diagnostics.h"
#include "platform/event_sound.h"
#include "platform/frontmost_application.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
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
// How much folded text a preview is cut from: 500 user-perceived characters rarely
// take more than a few code units each.
constexpr qsizetype previewSourceLength = previewLength * 8;
// How often the clipboard is looked at while an announced image is awaited (or, where
// the clipboard announces nothing, all the time).
constexpr int tickMilliseconds = 700;
// Changes announced this close together are read once, as the newest of them: an
// owner that clears the clipboard before filling it is read only when it is filled.
constexpr int changeCoalescingMilliseconds = 5;
// How long an image that a change announces is waited for.
constexpr double imageWaitSeconds = 15.0;

} // namespace

void ClipboardModel::startMonitoring()
{
    if (!storageIsReady_ || !UserDefaults::standard().boolValue(onboardingCompletedKey, false))
        return;
    if (timer_)
        return;
    // Whatever is on the clipboard when monitoring starts is never captured.
    lastChange_ = pasteboard_.changeCount();
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("clipboard-capture-timer"));
    timer_->setInterval(tickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &ClipboardModel::checkPasteboard);
    updateCaptureTick();
    setMessage(KELMAR_MESSAGE("Clipboard monitoring is active"));
}

void ClipboardModel::watchAnnouncedChanges()
{
    changeCoalescer_ = new QTimer(this);
    changeCoalescer_->setObjectName(QStringLiteral("clipboard-change-coalescer"));
    changeCoalescer_->setSingleShot(true);
    changeCoalescer_->setInterval(changeCoalescingMilliseconds);
    connect(changeCoalescer_, &QTimer::timeout, this, &ClipboardModel::captureAnnouncedChange);
    // The clipboard says when it changes, so a copy need not wait for a tick. The short
    // wait starts with the first announcement and is not restarted by the next ones, so
    // a burst that never ends is still read every few milliseconds.
    connect(&pasteboard_, &Pasteboard::changed, this, [this] {
        if (timer_ && !changeCoalescer_->isActive())
            changeCoalescer_->start();
    });
}

bool ClipboardModel::clipboardAnnouncesChanges()
{
    // A native Wayland client hears of changes only while it has the focus.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ClipboardModel::updateCaptureTick()
{
    if (!timer_)
        return;
    const bool needed = pendingImageChange_.has_value() || !clipboardAnnouncesChanges();
    if (needed && !timer_->isActive())
        timer_->start();
    else if (!needed)
        timer_->stop();
}

void ClipboardModel::captureAnnouncedChange()
{
    // Only a change nobody has handled yet: a tick may have taken it meanwhile, and
    // our own writes mark their change handled right after writing. Retries of an
    // awaited image stay with the tick, so they keep their pace.
    if (!timer_ || pasteboard_.changeCount() == lastChange_)
        return;
    checkPasteboard();
}

void ClipboardModel::checkPasteboard()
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

    const QStringList types = pasteboard_.types();
    if (containsPrivateContent(types))
        return; // handled: a private change is not looked at again

    if (savesImages_) {
        if (auto png = imageFromFileURLs()) {
            pendingImageChange_.reset();
            const QString preview = imagePreview(*png);
            addItem(ClipboardKind::image, preview, std::move(*png), std::nullopt, QStringLiteral("png"));
            return;
        }
        const bool hasImageType = std::any_of(types.begin(), types.end(), &Pasteboard::isImageType);
        if (auto png = imageFromPasteboard()) {
            pendingImageChange_.reset();
            const QString preview = imagePreview(*png);
            addItem(ClipboardKind::image, preview, std::move(*png), std::nullopt, QStringLiteral("png"));
            qCInfo(clipboardImageDiagnostics, "Image decoded and saved to clipboard history");
            return;
        }
        const bool imageAwaited = types.contains(QLatin1String(remoteClipboardType)) || hasImageType;
        if (imageAwaited && !needsIPhonePhotoAccess_ && pendingImageChange_ != change) {
            pendingImageChange_ = change;
            pendingImageDeadline_ = now().addingSeconds(imageWaitSeconds);
        }
        if (pendingImageChange_ == change) {
            if (now() >= pendingImageDeadline_) {
                pendingImageChange_.reset();
                qCWarning(clipboardImageDiagnostics, "Image payload remained unavailable after retries");
                return;
            }
            // While the image is awaited only the image is looked for: the text form
            // of this change was taken on its first tick.
            if (isRetry)
                return;
        }
    } else {
        qCWarning(clipboardImageDiagnostics, "Pasteboard change ignored because image saving is disabled");
    }

    const bool hasRTF = types.contains(QLatin1String(PasteboardType::rtf)) ||
                        types.contains(QLatin1String(PasteboardType::rtfAlternative));
    if (hasRTF) {
        std::optional<QByteArray> rtf = pasteboard_.data(QLatin1String(PasteboardType::rtf));
        if (!rtf)
            rtf = pasteboard_.data(QLatin1String(PasteboardType::rtfAlternative));
        if (rtf) {
            // With rich text off nothing of this change is kept, not even its plain text.
            if (savesRichText_) {
                const bool cut = rtf->size() > maximumTextLength;
                if (cut) {
                    rtf->truncate(maximumTextLength);
                    qCWarning(clipboardImageDiagnostics, "A copied rich text beyond the kept size was cut");
                }
                // Copied as RTF only, the document's own words title it and make it searchable.
                std::optional<QString> plain = pasteboard_.string();
                if (!plain || !hasVisibleText(*plain))
                    plain = rtfPlainText(*rtf);
                if (!plain || !hasVisibleText(*plain))
                    plain = QStringLiteral("Formatted text");
                addItem(ClipboardKind::richText, clean(*plain), std::move(*rtf), std::nullopt, QStringLiteral("rtf"),
                        cut);
            }
            return;
        }
    }

    std::optional<QString> text = pasteboard_.string();
    if (!text || !hasVisibleText(*text))
        return;
    if (!savesText_)
        return;
    const bool cut = text->size() > maximumTextLength;
    if (cut) {
        // The first part, never half a surrogate pair.
        qsizetype length = maximumTextLength;
        if (text->at(length - 1).isHighSurrogate())
            --length;
        text = text->left(length);
        qCWarning(clipboardImageDiagnostics, "A copied text beyond the kept length was cut");
    }
    // The UTF-8 form is made by the writer, off the GUI thread.
    const QString preview = clean(*text);
    addItem(ClipboardKind::text, preview, std::nullopt, std::move(text), QStringLiteral("txt"), cut);
}

bool ClipboardModel::hasVisibleText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

bool ClipboardModel::containsPrivateContent(const QStringList& types)
{
    if (UserDefaults::standard().boolValue(ignoreConcealedItemsKey) == std::optional<bool>(false))
        return false;
    static const QStringList markers{
        QLatin1String(concealedType),   QLatin1String(transientType),          QLatin1String(autoGeneratedType),
        QLatin1String(onePasswordType), QLatin1String(passwordManagerHintType),
    };
    return std::any_of(types.begin(), types.end(),
                       [](const QString& type) { return markers.contains(type, Qt::CaseSensitive); });
}

void ClipboardModel::stopMonitoring()
{
    delete timer_;
    timer_ = nullptr;
    if (changeCoalescer_)
        changeCoalescer_->stop();
    setMessage(KELMAR_MESSAGE("Clipboard monitoring is off"));
}

QString ClipboardModel::sharedPasteboardFolder()
{
    // The folder where the other platform's clipboard hand-over from a phone leaves
    // copied photos, kept at the same place below the home folder: a tool that brings
    // such photos to this computer can put them there, and the capture then treats them
    // like any other copied image file. Nothing on Linux makes the folder by itself.
    return homeDirectory() +
           QStringLiteral("/Library/Group Containers/group.com.apple.coreservices.useractivityd/shared-pasteboard");
}

void ClipboardModel::setNeedsIPhonePhotoAccess(bool needs)
{
    needsIPhonePhotoAccess_ = needs;
    Q_EMIT needsIPhonePhotoAccessChanged();
}

std::optional<QString> ClipboardModel::frontmostApplicationName() const
{
    return FrontmostApplication::localizedName();
}

void ClipboardModel::playCopySoundIfEnabled()
{
    if (UserDefaults::standard().boolValue(copySoundKey) == std::optional<bool>(false))
        return;
    EventSound::play(QStringLiteral("complete"), QStringLiteral("bell"));
}

QString ClipboardModel::clean(const QString& text)
{
    // White-space runs folded to one space and the ends trimmed, as far as the preview
    // needs: a text of many megabytes is not copied to make 500 characters.
    QString folded;
    folded.reserve(std::min(text.size(), previewSourceLength + 2));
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
        if (folded.size() > previewSourceLength)
            break;
    }
    if (folded.size() <= previewLength)
        return folded;

    // Cut after 500 user-perceived characters, never inside one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
    int count = 0;
    qsizetype end = 0;
    while (count < previewLength) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return folded;
        end = next;
        ++count;
    }
    return folded.left(end);
}

} // namespace kelmar
