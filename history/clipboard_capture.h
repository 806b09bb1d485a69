#pragma once

#include "history/clipboard_content_source.h"
#include "history/clipboard_image_sources.h"
#include "history/clipboard_screenshot_folder_follower.h"
#include "history/clipboard_screenshot_watcher.h"
#include "platform/timestamp.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace kelmar {

class ClipboardModel;
class ClipboardSelectionFetcher;
struct ClipboardFetchRequest;
class Pasteboard;
class UserDefaults;

// Reads what the user copies, from the clipboard, from image files it names and from
// the screenshot folder, and hands each copy to the store through its public
// operations. Lives on the GUI thread beside the store it feeds, which outlives it.
class ClipboardCapture final : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Timestamp()>;

    // A child of the store (its timers are found among the store's children).
    ClipboardCapture(ClipboardModel& model, Pasteboard& pasteboard, Clock clock);
    ~ClipboardCapture() override;

    // Starts watching the clipboard; false when it was watched already. Whatever is on
    // the clipboard when watching starts is never captured.
    bool start();
    void stop();
    // Whether the clipboard is being watched. Its capture timer exists meanwhile, but
    // runs only while an announced image is awaited (or where the clipboard does not
    // announce its changes).
    bool isMonitoring() const { return timer_ != nullptr; }

    // The clipboard change count already handled (see ClipboardModel::lastChange).
    qint64 lastChange() const { return lastChange_; }
    // Set by whoever writes the clipboard on the user's behalf, to its new count.
    void setLastChange(qint64 changeCount);
    // Our own write just replaced the clipboard: it is no copy to capture, and no image
    // is awaited any more.
    void noteOwnWrite();
    // Reads the clipboard again as if its content were new (an image that could not be
    // read before may be readable now).
    void recaptureCurrentContent();
    // Waits for the pictures being read or converted and takes their changes, in order.
    void finishImageConversions();

    // Stops and drops the screenshot watcher and, when the store is ready, the
    // first-run setup complete and screenshots are copied, starts a new one on the
    // watched folder. Deliveries of an earlier watcher are dropped from then on.
    void updateScreenshotWatcher();
    ClipboardScreenshotWatcher* screenshotWatcher() const { return screenshotWatcher_.get(); }
    // Whether the watched folder does not exist (yet): the watcher waits for it.
    bool screenshotFolderIsMissing() const { return screenshotFolderIsMissing_; }

    static bool containsPrivateContent(const QStringList& types);
    // The types by which other applications mark a copy as private.
    static QStringList privacyMarkers();
    static QString clean(const QString& text);
    static bool hasVisibleText(const QString& text);
    // The folder where photos copied on a phone arrive as files.
    static QString sharedPasteboardFolder();
    // PNG bytes of an image: the original bytes when they are a readable PNG, else
    // the image encoded as PNG; none when it cannot be encoded.
    static std::optional<QByteArray> clipboardPNGData(const QImage& image,
                                                      const std::optional<QByteArray>& originalData);
    // "Copied image • W × H", or "Copied image" when the size cannot be read.
    static QString imagePreview(const QByteArray& png);

private:
    // One tick of the capture timer: a new change (or a retry of an awaited image) is
    // read, under X11 by the fetcher, else through Qt at once.
    void checkPasteboard();
    void takeFetchedOffer(const ClipboardFetchRequest& request, const ClipboardOffer& offer);
    // What of one change is kept: none of a private copy, else its image, rich text or
    // text, as the settings allow. A picture that must be read from a file or converted
    // is found on the image worker; its change, and every change after it, waits in
    // order until it is.
    void takeChange(ClipboardContentSource& source, qint64 change, bool isRetry);
    void finishChange(ClipboardContentSource& source, const QStringList& types, qint64 change, bool isRetry,
                      ClipboardImageFound image);
    // Takes the waiting changes whose pictures are found, oldest first.
    void takeConvertedImages();
    // Runs the capture timer only while it has work: an awaited image, or a clipboard
    // that does not announce its changes.
    void updateCaptureTick();
    static bool clipboardAnnouncesChanges();
    // Runs the capture step a few milliseconds after the clipboard announces a change.
    void watchAnnouncedChanges();
    void captureAnnouncedChange();

    // Image capture (clipboard_image_capture.cpp): the image files a change names and
    // the image data it offers, read on the GUI thread for the image worker.
    static ClipboardImageSources imageSources(ClipboardContentSource& source, const QStringList& types);

    // Screenshots (clipboard_screenshot_capture.cpp): a delivery of the watcher, on the
    // GUI thread; dropped unless it is of the current watcher and screenshots are copied.
    void receiveScreenshot(const QByteArray& png, const QByteArray& tiff, const QUuid& generation);
    // Follows the desktop's screenshot location while no folder is chosen; drops the
    // follower otherwise.
    void followScreenshotLocationWhileNoFolderIsChosen(const UserDefaults& defaults);
    // Starts a new watcher; screenshots born in its folder since `newSince` are new there.
    void startScreenshotWatcher(std::optional<ClipboardScreenshotWatcher::WallClock::time_point> newSince);

    Timestamp now() const { return clock_(); }

    ClipboardModel& model_;
    Pasteboard& pasteboard_;
    Clock clock_;

    QTimer* timer_ = nullptr;
    // Gathers the announcements of one burst of changes into one capture step.
    QTimer* changeCoalescer_ = nullptr;
    qint64 lastChange_ = 0;
    // The change count of our own latest write; a read asked for before it may hold it.
    qint64 lastOwnWrite_ = -1;
    // Reads another program's copy off the GUI thread (X11 only).
    std::unique_ptr<ClipboardSelectionFetcher> fetcher_;
    std::optional<qint64> pendingImageChange_;

    // The picture of one change as the image worker finds it.
    struct ImageSearch final {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<ClipboardImageFound> found;
    };
    // A change waiting for its picture, with what else of it may be kept.
    struct WaitingChange final {
        qint64 change = 0;
        bool isRetry = false;
        // Its types, rich text and text, read when it was announced.
        ClipboardOffer content;
        std::shared_ptr<ImageSearch> image;
    };
    std::deque<WaitingChange> waitingChanges_;
    // One worker, so pictures are found one after another; it ends when idle.
    QThreadPool imageWorker_;
    Timestamp pendingImageDeadline_;

    QUuid screenshotGeneration_ = QUuid::createUuid();
    // Ends before the capture does, so its deliveries never outlive it.
    std::unique_ptr<ClipboardScreenshotWatcher> screenshotWatcher_;
    // Follows the desktop's screenshot location while it is the watched folder.
    std::unique_ptr<ClipboardScreenshotFolderFollower> screenshotFolderFollower_;
    bool screenshotFolderIsMissing_ = false;
};

} // namespace kelmar
