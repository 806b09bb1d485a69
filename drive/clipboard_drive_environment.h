#pragma once

#include "drive/clipboard_drive_upload_policy.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kelmar {

class Keychain;
class UserDefaults;

// What the Drive backup uses of its surroundings; tests replace the keyring and the browser.
struct ClipboardDriveEnvironment final {
    UserDefaults* defaults = nullptr;
    std::shared_ptr<Keychain> keychain;
    // Opens an address in the desktop's default browser; false when it could not.
    std::function<bool(const QUrl&)> openBrowser;
    int signInTimeoutMilliseconds = 5 * 60 * 1000;
    // The wait between the last history save and the automatic sync round.
    int automaticSyncDelayMilliseconds = 4000;
    // Where downloaded archives are kept; empty means the standard folder.
    QString archiveCacheFolder;
    // A delta round that leaves more item delta files than this on Drive folds them
    // into the main archive: each one is a request for every listing page and every
    // restore on another computer, while a fold rewrites the whole main archive.
    int deltaFoldThreshold = 500;

    static ClipboardDriveEnvironment standard();

    // The backup settings every upload decision reads, read afresh at every use (the
    // item limit within its bounds); identical items are skipped unless the duplicates
    // setting holds exactly "Keep separate copies".
    ClipboardDriveUploadPolicy uploadPolicy() const;
};

} // namespace kelmar
