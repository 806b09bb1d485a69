#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

namespace kelmar {

// Why a read of the X clipboard gave nothing.
struct X11SelectionError final {
    enum class Code {
        noDisplay,      // the X server could not be reached
        notOffered,     // no owner, or the owner refused the type
        timedOut,       // the owner stopped answering
        cancelled,      // the reader was told to stop
        connectionLost, // the X server closed the connection
    };
    Code code = Code::notOffered;

    QString description() const;
    bool operator==(const X11SelectionError&) const = default;
};

// The bytes an owner gave for one type, cut to the reader's cap.
struct X11SelectionData final {
    QByteArray bytes;
    // True when the owner offered more than the cap; `bytes` holds the first part.
    bool cut = false;
};

// Reads the CLIPBOARD selection on a connection of its own to the X server, without any
// toolkit: asks the owner to convert it to a type into a property of a window made for
// that one read, and takes it in one piece or in the INCR protocol's chunks. Blocking
// and meant for one worker thread; every wait ends after `patience` without progress,
// or at once when the cancel descriptor becomes readable. Sizes the owner announces
// are never trusted: only the bytes that arrive count, up to the cap.
class X11SelectionReader final {
public:
    using Patience = std::chrono::milliseconds;

    // Connects to the display named in DISPLAY. `cancelFd` (not owned) ends every wait
    // when it becomes readable; -1 for none.
    static Expected<std::unique_ptr<X11SelectionReader>, X11SelectionError> connect(int cancelFd, Patience patience);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // False once the X server has closed the connection.
    bool isConnected() const;

    // The type names the owner offers (X atom names, as the owner gave them).
    Expected<QList<QByteArray>, X11SelectionError> targets();
    // The bytes offered under one type, at most `cap` of them.
    Expected<X11SelectionData, X11SelectionError> read(const QByteArray& target, qsizetype cap);

private:
    struct Connection;
    explicit X11SelectionReader(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

} // namespace kelmar
