// The capture side of the store: monitoring, the copy sound, preview texts, and
// the screenshot and iPhone-photo hooks of start-up.
#include "history/clipboard_model.h"

#include "platform/event_sound.h"
#include "platform/message_format.h"
#include "platform/user_defaults.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace kelmar {
namespace {

constexpr int previewLength = 500;

} // namespace

void ClipboardModel::startMonitoring()
{
    if (!storageIsReady_ || !UserDefaults::standard().boolValue(onboardingCompletedKey, false))
        return;
    if (timer_)
        return;
    // The capture loop attaches here; until it does, monitoring stays off and the
    // status keeps saying so.
}

void ClipboardModel::stopMonitoring()
{
    delete timer_;
    timer_ = nullptr;
    setMessage(KELMAR_MESSAGE("Clipboard monitoring is off"));
}

void ClipboardModel::updateScreenshotWatcher()
{
    // A new generation makes every delivery of an earlier watcher stale. The folder
    // watcher itself attaches here; without one there is nothing to stop or start.
    screenshotGeneration_ = QUuid::createUuid();
}

void ClipboardModel::restoreIPhonePhotoAccess()
{
    // Access to a phone's shared clipboard folder attaches here; there is none to restore yet.
}

std::optional<QString> ClipboardModel::frontmostApplicationName() const
{
    // The source application attaches here; unknown until then.
    return std::nullopt;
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
