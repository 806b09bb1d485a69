// The store's side of capture: switching the clipboard watch on and off, what each
// new item records of where it came from, and the copy sound. The reading itself is
// ClipboardCapture's.
#include "history/clipboard_model.h"

#include "history/clipboard_capture.h"
#include "platform/event_sound.h"
#include "platform/frontmost_application.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

namespace kelmar {

void ClipboardModel::startMonitoring()
{
    if (!acceptsCopies() || !Settings::read(UserDefaults::standard(), Settings::onboardingCompleted))
        return;
    if (capture_->start())
        setMessage(KELMAR_MESSAGE("Clipboard monitoring is active"));
}

void ClipboardModel::stopMonitoring()
{
    capture_->stop();
    setMessage(KELMAR_MESSAGE("Clipboard monitoring is off"));
}

bool ClipboardModel::isMonitoring() const
{
    return capture_->isMonitoring();
}

qint64 ClipboardModel::lastChange() const
{
    return capture_->lastChange();
}

void ClipboardModel::setLastChange(qint64 changeCount)
{
    capture_->setLastChange(changeCount);
}

bool ClipboardModel::containsPrivateContent(const QStringList& types)
{
    return ClipboardCapture::containsPrivateContent(types);
}

QString ClipboardModel::sharedPasteboardFolder()
{
    return ClipboardCapture::sharedPasteboardFolder();
}

QString ClipboardModel::clean(const QString& text)
{
    return ClipboardCapture::clean(text);
}

bool ClipboardModel::hasVisibleText(const QString& text)
{
    return ClipboardCapture::hasVisibleText(text);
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
    if (!Settings::read(UserDefaults::standard(), Settings::copySound))
        return;
    EventSound::play(QStringLiteral("complete"), QStringLiteral("bell"));
}

} // namespace kelmar
