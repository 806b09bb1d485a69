#pragma once

#include "history/clipboard_content_source.h"
#include "platform/image_decode_limit.h"
#include "platform/unique_fd.h"
#include "platform/x11_selection_reader.h"

#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace kelmar {

// What a fetch is for, and what of the change it needs.
struct ClipboardFetchRequest final {
    qint64 change = 0;
    // A later look at a change whose image is awaited.
    bool isRetry = false;
    bool readsImages = true;
    // Types that mark a copy as private; with one offered nothing but the types is read.
    QStringList privacyMarkers;
};

// Reads the X clipboard off the GUI thread, on a connection and a thread of its own,
// so an owner that sends hundreds of megabytes or never answers holds up nothing the
// user sees. Requests are read one after another, in order; a request that waits while
// another is read is replaced by a newer one (both would read what the clipboard holds
// then). Each offer arrives through fetched() on the GUI thread, in the order asked.
//
// Everything of one offer comes from one owner: when the clipboard changes hands while
// it is read, what was read is dropped and the new offer is read afresh, its privacy
// markers first (or left to the newer request that waits for it).
class ClipboardSelectionFetcher final : public QObject {
    Q_OBJECT

public:
    // The most read of a change's image types, all together, in whatever format the owner
    // sends them.
    static constexpr qsizetype imageCap = ImageDecodeLimit::maximumEncodedBytes;
    // The most of a file list.
    static constexpr qsizetype fileListCap = qsizetype(1) * 1024 * 1024;
    // How often an offer is read afresh because the clipboard changed hands meanwhile,
    // before its change is given up (an owner that takes the clipboard again and again
    // holds up no later copy).
    static constexpr int offerAttempts = 4;

    // `textLength` is the most of a text that is kept (UTF-16 code units; rich text:
    // bytes): as much is read as can hold it, and a longer text arrives longer, to be cut.
    // A copy offered as HTML alone arrives as the text the HTML shows.
    explicit ClipboardSelectionFetcher(qsizetype textLength,
                                       X11SelectionReader::Patience patience = X11SelectionReader::Patience(5000),
                                       QObject* parent = nullptr);
    ~ClipboardSelectionFetcher() override;

    // Whether the clipboard is the X server's, read by this fetcher rather than by Qt.
    static bool servesThisPlatform();

    void fetch(ClipboardFetchRequest request);
    // Whether a request waits or is being read.
    bool isBusy() const { return unanswered_ > 0; }

Q_SIGNALS:
    void fetched(const kelmar::ClipboardFetchRequest& request, const kelmar::ClipboardOffer& offer);

private:
    void run();
    ClipboardOffer read(X11SelectionReader& reader, const ClipboardFetchRequest& request);
    // One offer as one owner gives it; ownerChanged when the clipboard changed hands.
    Expected<ClipboardOffer, X11SelectionError> readOffer(X11SelectionReader& reader,
                                                          const ClipboardFetchRequest& request) const;
    bool newerRequestWaits();

    const qsizetype textLength_;
    const qsizetype richTextCap_;
    const qsizetype textCap_;
    const X11SelectionReader::Patience patience_;
    // Written once to stop every wait of the reading thread.
    UniqueFd stopEvent_;
    int unanswered_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ClipboardFetchRequest> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kelmar
