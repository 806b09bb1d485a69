#pragma once

#include "platform/expected.h"
#include "platform/x11_selection_transfer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelmar {

// Why a read of the X clipboard gave nothing.
struct X11SelectionError final {
    enum class Code {
        noDisplay,      // the X server could not be reached, or cannot tell who owns the clipboard
        notOffered,     // no owner, or the owner refused the type
        timedOut,       // the owner stopped answering
        cancelled,      // the reader was told to stop
        connectionLost, // the X server closed the connection
        ownerChanged,   // another owner took the clipboard since the offer was taken
    };
    Code code = Code::notOffered;

    QString description() const;
    bool operator==(const X11SelectionError&) const = default;
};

// Reads the CLIPBOARD selection on a connection of its own to the X server, without any
// toolkit: asks the owner to convert it to a type into a property of a window made for
// that one read, and takes it in one piece or in the INCR protocol's chunks. Blocking
// and meant for one worker thread; every wait ends after `patience` without progress,
// or at once when the cancel descriptor becomes readable. Sizes the owner announces
// are never trusted: only the bytes that arrive count, up to the cap.
//
// A read is of one offer: the owner that holds the clipboard when takeCurrentOffer() is
// called, asked with the time it took the clipboard. The reader hears from the X server
// (XFIXES) each time the clipboard changes hands, so a later owner's answer is never
// taken for the earlier one's: once the clipboard has changed hands, every read of the
// offer fails with ownerChanged, also one that was under way, at once (a wait for the
// earlier owner's answer ends when the notice comes).
class X11SelectionReader final {
public:
    using Patience = std::chrono::milliseconds;

    // Connects to the display named in DISPLAY and starts listening for changes of the
    // clipboard's owner. `cancelFd` (not owned) ends every wait when it becomes
    // readable; -1 for none.
    static Expected<std::unique_ptr<X11SelectionReader>, X11SelectionError> connect(int cancelFd, Patience patience);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // False once the X server has closed the connection.
    bool isConnected() const;

    // Makes the clipboard's present owner the one the reads ask: one round trip to the X
    // server, none to the owner. notOffered when the clipboard has no owner;
    // ownerChanged when it is changing hands at this moment (take it again).
    Expected<void, X11SelectionError> takeCurrentOffer();
    // Whether the offer taken still holds the clipboard, as far as the X server has said
    // (no round trip).
    bool offerStillHeld();

    // The type names the owner offers (X atom names, as the owner gave them), without
    // repeats, up to 64 KiB of names in all: the rest of a longer list is passed over. An
    // answer that is no list of 32-bit atoms offers nothing.
    Expected<QList<QByteArray>, X11SelectionError> targets();
    // The bytes offered under one type, at most `cap` of them, and the type and format the
    // owner declared them as.
    Expected<X11SelectionData, X11SelectionError> read(const QByteArray& target, qsizetype cap);

    // The atoms of a TARGETS answer, in the owner's order, without None and repeats: its
    // whole 32-bit values (the X server sends them in this machine's byte order); a
    // trailing part is ignored.
    static std::vector<uint32_t> targetAtoms(QByteArrayView answer);

private:
    struct Connection;
    explicit X11SelectionReader(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

} // namespace kelmar
