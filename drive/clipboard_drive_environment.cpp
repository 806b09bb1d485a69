/*
 * Builds the Drive backup's surroundings from the standard user defaults, the shared keychain and
 * the desktop browser, and reads the upload policy from those defaults at each call.
 */
#include "drive/clipboard_drive_environment.h"

#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include <QDesktopServices>

namespace kelmar {

ClipboardDriveEnvironment ClipboardDriveEnvironment::standard()
{
    ClipboardDriveEnvironment environment;
    environment.defaults = &UserDefaults::standard();
    environment.keychain = Keychain::shared();
    environment.openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return environment;
}

ClipboardDriveUploadPolicy ClipboardDriveEnvironment::uploadPolicy() const
{
    // Dereferences defaults, so an environment not made by standard() must set it before asking.
    return ClipboardDriveUploadPolicy::fromSettings(*defaults);
}

} // namespace kelmar
