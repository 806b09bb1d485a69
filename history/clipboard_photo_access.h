#pragma once

#include "history/clipboard_folder_dialog.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kelmar {

// Access to the folder where photos copied on a phone arrive: asked once of the user in
// a folder dialog, remembered across launches, restored at start. Capture owns it and
// tells it what reading a copied phone photo showed.
class ClipboardPhotoAccess final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasIPhonePhotoAccess READ hasIPhonePhotoAccess NOTIFY hasIPhonePhotoAccessChanged)
    Q_PROPERTY(bool needsIPhonePhotoAccess READ needsIPhonePhotoAccess NOTIFY needsIPhonePhotoAccessChanged)

public:
    // Asks through the dialogs `folderDialogFactory` makes, read when a dialog is wanted.
    explicit ClipboardPhotoAccess(const ClipboardFolderDialogFactory& folderDialogFactory, QObject* parent = nullptr);
    ~ClipboardPhotoAccess() override;

    bool hasIPhonePhotoAccess() const { return hasIPhonePhotoAccess_; }
    bool needsIPhonePhotoAccess() const { return needsIPhonePhotoAccess_; }

    // Takes up again the access granted in an earlier run.
    void restoreIPhonePhotoAccess();
    // Offers the user to grant access: one folder dialog at a time, above the window of
    // `requester` (the control asked from) when there is one; where the folder does not
    // exist the status says that instead.
    void requestIPhonePhotoAccess(QObject* requester = nullptr);
    // What a capture learnt reading a copied phone photo: when it could not be read, the
    // user is asked (once a session) for access; when it could, none is needed.
    void noteIPhonePhotoAccess(bool readable);

    // The folder where photos copied on a phone arrive as files.
    static QString sharedPasteboardFolder();
    // Whether the folder exists: only then is there anything to allow access to.
    static bool sharedPasteboardFolderExists();

Q_SIGNALS:
    void hasIPhonePhotoAccessChanged();
    void needsIPhonePhotoAccessChanged();
    // A status for the user (the store shows it).
    void statusMessage(const QString& message);
    // The user granted access just now: the photo still on the clipboard can be read.
    void accessGranted();

private:
    void setNeedsIPhonePhotoAccess(bool needs);
    void setHasIPhonePhotoAccess(bool has);
    // The access dialog's answer, taken on the GUI thread.
    void finishIPhonePhotoAccessRequest(const std::optional<QString>& folder);

    const ClipboardFolderDialogFactory& folderDialogFactory_;
    bool hasIPhonePhotoAccess_ = false;
    bool needsIPhonePhotoAccess_ = false;
    bool offeredPhotoAccessThisSession_ = false;
    // The phone-photo folder in use, and the access dialog while it is open.
    std::optional<QString> photoAccessPath_;
    std::unique_ptr<ClipboardFolderDialog> photoAccessPanel_;
};

} // namespace kelmar
