// Access to the folder where photos copied on a phone arrive: asked once of the user
// in a folder dialog, remembered across launches, restored at start.
//
// On this system nothing but a phone-sync tool of the user's writes into that folder,
// and files there are read like any others. So "access" is the user's choice of the
// folder, kept as a bookmark, and held while the folder can be opened for reading.
// Where the folder does not exist, asking for access says so and shows no dialog.
#include "history/clipboard_photo_access.h"

#include "platform/log_categories.h"
#include "platform/folder_bookmark.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Whether the folder can be read now: the nearest there is to taking up access to it.
bool canReadFolder(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

// The same folder, however spelled (redundant components, links).
bool isSharedPasteboardFolderPath(const QString& path)
{
    const QString folder = ClipboardPhotoAccess::sharedPasteboardFolder();
    if (QDir::cleanPath(path) == QDir::cleanPath(folder))
        return true;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(folder).canonicalFilePath();
}

} // namespace

ClipboardPhotoAccess::ClipboardPhotoAccess(const ClipboardFolderDialogFactory& folderDialogFactory, QObject* parent)
    : QObject(parent), folderDialogFactory_(folderDialogFactory)
{
}

ClipboardPhotoAccess::~ClipboardPhotoAccess() = default;

QString ClipboardPhotoAccess::sharedPasteboardFolder()
{
    // The folder where the other platform's clipboard hand-over from a phone leaves
    // copied photos, kept at the same place below the home folder: a tool that brings
    // such photos to this computer can put them there, and the capture then treats them
    // like any other copied image file. Nothing on Linux makes the folder by itself.
    return homeDirectory() +
           QStringLiteral("/Library/Group Containers/group.com.apple.coreservices.useractivityd/shared-pasteboard");
}

void ClipboardPhotoAccess::restoreIPhonePhotoAccess()
{
    UserDefaults& defaults = UserDefaults::standard();
    const auto bookmark = Settings::readData(defaults, Settings::photoAccess);
    if (!bookmark)
        return;
    const auto resolved = FolderBookmark::resolve(*bookmark);
    if (!resolved || !isSharedPasteboardFolderPath(resolved->path) || !canReadFolder(resolved->path))
        return;
    photoAccessPath_ = resolved->path;
    setHasIPhonePhotoAccess(true);
    if (resolved->isStale)
        if (const auto renewed = FolderBookmark::make(resolved->path))
            Settings::writeData(defaults, Settings::photoAccess, *renewed);
}

bool ClipboardPhotoAccess::sharedPasteboardFolderExists()
{
    return QFileInfo(sharedPasteboardFolder()).isDir();
}

void ClipboardPhotoAccess::requestIPhonePhotoAccess(QObject* requester)
{
    if (photoAccessPanel_) {
        photoAccessPanel_->bringToFront();
        return;
    }
    offeredPhotoAccessThisSession_ = true;
    if (!sharedPasteboardFolderExists()) {
        qCWarning(lcHistory, "iPhone photo access was not offered: the shared clipboard folder does not exist");
        Q_EMIT statusMessage(KELMAR_MESSAGE("iPhone clipboard photos are not available on this system."));
        return;
    }

    ClipboardFolderDialogOptions options;
    options.title = localizedText(QStringLiteral("Allow iPhone Clipboard Photos"));
    options.message = localizedText(
        QStringLiteral("Choose the shared clipboard folder so Kelmar can save photos copied from your iPhone."));
    options.prompt = localizedText(QStringLiteral("Allow Photos"));
    options.startFolder = sharedPasteboardFolder();
    options.showsHiddenFiles = true;
    options.requester = requester;
    photoAccessPanel_ = folderDialogFactory_(options);
    // A program without views (no dialog installed) has nobody to ask.
    if (!photoAccessPanel_)
        return;
    connect(photoAccessPanel_.get(), &ClipboardFolderDialog::finished, this,
            [this](const std::optional<QString>& folder) {
                QMetaObject::invokeMethod(
                    this, [this, folder] { finishIPhonePhotoAccessRequest(folder); }, Qt::QueuedConnection);
            });
    photoAccessPanel_->open();
}

void ClipboardPhotoAccess::finishIPhonePhotoAccessRequest(const std::optional<QString>& folder)
{
    photoAccessPanel_.reset();
    if (!folder)
        return;
    if (!isSharedPasteboardFolderPath(*folder)) {
        qCWarning(lcHistory, "iPhone photo access was refused: another folder than the shared clipboard folder was chosen");
        Q_EMIT statusMessage(KELMAR_MESSAGE("Choose the shared clipboard folder shown in the permission window."));
        return;
    }
    const bool readable = canReadFolder(*folder);
    const auto bookmark = FolderBookmark::make(*folder);
    if (!bookmark) {
        Q_EMIT statusMessage(KELMAR_MESSAGE("Photo permission could not be saved. Please try Allow iPhone Photos again."));
        qCCritical(lcHistory, "Could not save iPhone photo folder permission");
        return;
    }
    Settings::writeData(UserDefaults::standard(), Settings::photoAccess, *bookmark);
    photoAccessPath_ = readable ? std::optional<QString>(QDir::cleanPath(*folder)) : std::nullopt;
    setHasIPhonePhotoAccess(true);
    qCInfo(lcHistory, "iPhone photo folder permission saved");
    setNeedsIPhonePhotoAccess(false);

    // The photo still on the clipboard is read now that it can be.
    Q_EMIT accessGranted();
}

void ClipboardPhotoAccess::noteIPhonePhotoAccess(bool readable)
{
    if (readable) {
        setNeedsIPhonePhotoAccess(false);
        return;
    }
    setNeedsIPhonePhotoAccess(true);
    Q_EMIT statusMessage(KELMAR_MESSAGE("Allow iPhone Photos to save photos copied from your iPhone."));
    if (!offeredPhotoAccessThisSession_) {
        offeredPhotoAccessThisSession_ = true;
        QTimer::singleShot(0, this, [this] { requestIPhonePhotoAccess(); });
    }
}

void ClipboardPhotoAccess::setHasIPhonePhotoAccess(bool has)
{
    hasIPhonePhotoAccess_ = has;
    Q_EMIT hasIPhonePhotoAccessChanged();
}

void ClipboardPhotoAccess::setNeedsIPhonePhotoAccess(bool needs)
{
    needsIPhonePhotoAccess_ = needs;
    Q_EMIT needsIPhonePhotoAccessChanged();
}

} // namespace kelmar

#include "moc_clipboard_photo_access.cpp"
