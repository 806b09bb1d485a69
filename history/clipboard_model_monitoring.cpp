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
