// The capture side of the store: monitoring and the capture tick, the copy sound,
// and preview texts.
#include "history/clipboard_model.h"

#include "history/clipboard_image_diagnostics.h"
#include "platform/event_sound.h"
#include "platform/frontmost_application.h"
#include "platform/message_format.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace kelmar {
namespace {

constexpr int previewLength = 500;
// How often the clipboard's change counter is looked at: the awaited image, the
// expiry sweep and a change whose announcement was missed.
constexpr int tickMilliseconds = 700;
// Changes announced this close together are read once, as the newest of them: an
// owner that clears the clipboard before filling it is read only when it is filled.
constexpr int changeCoalescingMilliseconds = 5;
// The expiry sweep runs from the tick at most this often.
constexpr double sweepIntervalSeconds = 3600.0;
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
    timer_->start();
    setMessage(KELMAR_MESSAGE("Clipboard monitoring is active"));
}

void ClipboardModel::watchAnnouncedChanges()
{
    changeCoalescer_ = new QTimer(this);
    changeCoalescer_->setObjectName(QStringLiteral("clipboard-change-coalescer"));
    changeCoalescer_->setSingleShot(true);
    changeCoalescer_->setInterval(changeCoalescingMilliseconds);
    connect(changeCoalescer_, &QTimer::timeout, this, &ClipboardModel::captureAnnouncedChange);
    // The clipboard says when it changes, so a copy need not wait for the next tick.
    // Each announcement restarts the short wait, so a burst is read once, at its end;
    // a burst that never ends is still read by the tick.
    connect(&pasteboard_, &Pasteboard::changed, this, [this] {
        if (timer_)
            changeCoalescer_->start();
    });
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
    if (now().secondsSinceReferenceDate - lastExpirationSweep_.secondsSinceReferenceDate >= sweepIntervalSeconds)
        removeExpiredItems();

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
        if (auto image = imageFromFileURLs()) {
            pendingImageChange_.reset();
            add(ClipboardKind::image, imagePreview(image->second), image->second, QStringLiteral("png"));
            return;
        }
        const bool hasImageType = std::any_of(types.begin(), types.end(), &Pasteboard::isImageType);
        if (auto image = imageFromPasteboard()) {
            pendingImageChange_.reset();
            add(ClipboardKind::image, imagePreview(image->second), image->second, QStringLiteral("png"));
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
                const std::optional<QString> plain = pasteboard_.string();
                add(ClipboardKind::richText, clean(plain.value_or(QStringLiteral("Formatted text"))), *rtf,
                    QStringLiteral("rtf"));
            }
            return;
        }
    }

    const std::optional<QString> text = pasteboard_.string();
    if (!text || text->trimmed().isEmpty())
        return;
    if (savesText_)
        add(ClipboardKind::text, clean(*text), text->toUtf8(), QStringLiteral("txt"));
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
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString folded = text;
    folded.replace(whitespace, QStringLiteral(" "));
    folded = folded.trimmed();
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
