#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace kelmar {

// The bytes an owner gave for one type, cut to the reader's cap.
struct X11SelectionData final {
    QByteArray bytes;
    // True when the owner offered more than the cap; `bytes` holds the first part.
    bool cut = false;
    // What the owner declared its data to be: the type (an X atom, and its name once the
    // reader has asked the X server) and the format, the bits of each item (8, 16 or
    // 32). Format 0 when its pieces came in different formats or types, or held nothing.
    uint32_t typeAtom = 0;
    QByteArray type;
    int format = 0;
};

// What one read of a selection has received, fed with the property values the owner
// leaves on the reader's window, in order; it says what to read next. Apart from the
// X server so that every answer an owner can give is tried on it alone (tests/fuzz).
//
// A value comes in one piece, read in parts from offset 0 up, or, after a first value
// of type INCR, in chunks: each chunk is read like one value, and an empty chunk ends
// the transfer. Sizes the owner announces (the INCR value) are never looked at; only
// the bytes that arrive count, up to the cap, and nothing more is asked once it is
// reached.
class X11SelectionTransfer final {
public:
    enum class Next {
        readProperty, // read the property at offset()
        awaitChunk,   // delete the property, then wait until the owner writes the next chunk
        done,         // delete the property; result() holds the bytes
    };

    explicit X11SelectionTransfer(qsizetype cap) : cap_(cap) {}

    // Where the next property read starts, in 32-bit units as the X server counts.
    uint32_t offset() const { return offset_; }
    bool isIncremental() const { return incremental_; }

    // One answer to a read at offset(): whether the property's type is INCR, its value,
    // how many bytes of the property follow that value, and the property's type and format.
    Next take(bool typeIsIncr, QByteArrayView value, uint32_t bytesAfter, uint32_t type, int format);
    // The owner wrote the next chunk of an incremental transfer.
    void chunkArrived() { offset_ = 0; }

    const X11SelectionData& result() const { return data_; }
    X11SelectionData takeResult() { return std::move(data_); }

private:
    void append(QByteArrayView value);

    const qsizetype cap_;
    uint32_t offset_ = 0;
    bool declared_ = false;
    bool started_ = false;
    bool incremental_ = false;
    X11SelectionData data_;
};

} // namespace kelmar
