#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class QThread;

namespace kelmar {

// A screenshot as the watcher delivers it, all made of one decode of its file.
struct ClipboardScreenshot final {
    // Its PNG: a PNG file's own bytes up to its end, any other format made a PNG.
    QByteArray png;
    // For a picture small enough to be offered as a bitmap (ImageDecodeLimit::offersBitmap),
    // its TIFF and its decoded bitmap; empty and null for a larger one.
    QByteArray tiff;
    QImage bitmap;
};

// Watches one folder for new screenshots and delivers each one once (ClipboardScreenshot),
// with the generation of the start that found it.
//
// All its work runs on its own thread ("com.kelmar.clipboard.screenshots"): the
// folder is opened once and watched with inotify; every change of its entries lists
// it again (as does a change of the permissions of the folder or of its entries).
// Files present when watching starts are never delivered (unless born since a time the
// start names). A new file is a candidate for 0.5 s from the listing that first saw it,
// from its last rename and from the last look that found it grown, and is looked at
// every 8 ms meanwhile; it is delivered once two looks in a row see the same size of at
// least one byte, it is a screenshot (ClipboardScreenshotFileRule), and it decodes
// whole (ClipboardImageCompleteness: its format's end is there, and it decodes without
// an error) from the same, unchanged file. Otherwise it is given up until it is renamed
// or found grown after a finished write. Files whose names begin with "." are not
// looked at until they are renamed. A file is read as openRegularFile() reads any file
// someone else makes: no link followed, only the regular file that was looked at, and
// none larger than a picture is read (ImageDecodeLimit::maximumEncodedBytes).
//
// A folder that does not exist (yet) is waited for: the nearest folder above it that
// exists is watched until the folder appears (a screenshot tool makes it with its first
// picture), and then it is watched; the files born in it since the wait began are new.
//
// Any permission failure (opening or listing the folder, looking at a file, reading
// its attributes or its bytes) logs one line and suspends the watcher until stop()
// and start() again. The watcher knows nothing of the clipboard or the history.
class ClipboardScreenshotWatcher final {
public:
    // Called on the watcher's thread for each delivered screenshot.
    using Receive = std::function<void(const ClipboardScreenshot& screenshot, const QUuid& generation)>;
    // Called on the watcher's thread when it starts waiting for its folder (true) and when
    // the folder appeared and is watched (false).
    using WaitingForFolder = std::function<void(bool waiting)>;
    using WallClock = std::chrono::system_clock;
    // What became of a file the watcher took as a candidate.
    enum class FileOutcome {
        delivered, // handed to `receive`
        notWhole,  // read at a steady size and found not a whole picture; looked at again if it changes
        tooLarge,  // larger than a picture is read (ImageDecodeLimit::maximumEncodedBytes): never read
        givenUp,   // its window closed without a delivery
    };
    // Called on the watcher's thread with a file's name (in the folder) and what became of it.
    using Report = std::function<void(const QByteArray& name, FileOutcome outcome)>;

    // Timing of the candidates.
    static constexpr int candidateLifetimeMilliseconds = 500;
    static constexpr int recheckIntervalMilliseconds = 8;

    // The folder to watch; none watches ClipboardScreenshotPreferences::defaultDirectory()
    // as it is when the watcher starts.
    ClipboardScreenshotWatcher(std::optional<QString> directory, Receive receive,
                               WaitingForFolder waitingForFolder = {});
    // Stops watching and waits for the thread to end; no delivery follows. Not to be
    // called from the watcher's own thread (from within `receive`).
    ~ClipboardScreenshotWatcher();

    ClipboardScreenshotWatcher(const ClipboardScreenshotWatcher&) = delete;
    ClipboardScreenshotWatcher& operator=(const ClipboardScreenshotWatcher&) = delete;

    // Opens and watches the folder, on the watcher's thread. Files already in it are not
    // delivered, but those born at or after `newSince` (the folder that was watched before
    // moved here just then). A start after an earlier one (successful or not) does
    // nothing until stop().
    void start(const QUuid& generation, std::optional<WallClock::time_point> newSince = std::nullopt);
    // Stops watching and forgets the files seen, on the watcher's thread; the
    // generation of the last start is over, so its pending work does nothing.
    void stop();
    // Returns once the start and stop calls made so far have run; for callers that need
    // to know the folder's files at start are recorded (tests).
    void synchronize();
    // Reports what becomes of each candidate from now on, for callers that wait on it
    // (tests); in place when this returns.
    void setReport(Report report);
    // Whether a folder is watched now (not while suspended), once the start and stop
    // calls made so far have run.
    bool isWatching();

private:
    class Worker;

    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
};

} // namespace kelmar
