#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kelmar::testing {

// A clipboard owner on the X server in DISPLAY, as another program is one: a connection,
// a window and a thread of its own. It takes the clipboard with a real server time,
// offers its types, answers each request after the delay of its type (an owner busy
// making the data), and keeps answering after another owner took the clipboard, as
// owners do with requests already under way. It answers requests made for any time,
// also an earlier owner's (as careless owners do), unless told to keep to its own.
class FakeSelectionOwner final {
public:
    struct Offer {
        QByteArray target;
        QByteArray bytes;
        int delayMilliseconds = 0;
        // Announced, but answered with nothing.
        bool refused = false;
        // What the data is declared as: items of 8, 16 or 32 bits (the bytes are cut to
        // whole items), of this type (the target when empty).
        int format = 8;
        QByteArray type;
    };

    explicit FakeSelectionOwner(std::vector<Offer> offers, bool refusesEarlierTimes = false);
    ~FakeSelectionOwner();
    FakeSelectionOwner(const FakeSelectionOwner&) = delete;
    FakeSelectionOwner& operator=(const FakeSelectionOwner&) = delete;

    // Before takeClipboard(): lists these names too among its types (as many and as long as
    // a hostile owner likes; they are made atoms of the X server, in one go), and answers
    // the list of types as items of `format` bits.
    void listAlso(const QList<QByteArray>& names, int format = 32);

    // Takes the clipboard and starts answering; true once the X server names it the
    // owner. Otherwise failure() says why.
    bool takeClipboard();
    QString failure() const;

    // The targets asked of it so far, in order, TARGETS included.
    QList<QByteArray> requests() const;
    // The times those requests were made for (0: the current time).
    QList<uint32_t> requestTimes() const;
    // The X server's time at which it took the clipboard.
    uint32_t clipboardTime() const;
    // How many requests it has answered (with data or without).
    int answers() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kelmar::testing
