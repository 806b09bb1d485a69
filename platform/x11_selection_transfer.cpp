#include "platform/x11_selection_transfer.h"

#include <algorithm>

namespace kelmar {

X11SelectionTransfer::Next X11SelectionTransfer::take(bool typeIsIncr, QByteArrayView value, uint32_t bytesAfter,
                                                      uint32_t type, int format)
{
    if (!started_) {
        started_ = true;
        // The owner hands the data over in chunks; what it says of their size is ignored.
        if (typeIsIncr) {
            incremental_ = true;
            return Next::awaitChunk;
        }
    }
    // An empty chunk at the start of the property ends an incremental transfer.
    if (incremental_ && offset_ == 0 && value.isEmpty())
        return Next::done;
    // Every piece must declare what the first did: data of mixed formats is of none.
    if (!value.isEmpty()) {
        if (!declared_) {
            declared_ = true;
            data_.typeAtom = type;
            data_.format = format;
        } else if (data_.typeAtom != type || data_.format != format) {
            data_.format = 0;
        }
    }
    append(value);
    if (data_.cut)
        return Next::done;
    if (bytesAfter > 0) {
        if (data_.bytes.size() >= cap_) {
            data_.cut = true;
            return Next::done;
        }
        // The X server answers in whole 32-bit units while more follows; anything else
        // (or nothing at all) cannot be read on from.
        if (!value.isEmpty() && value.size() % 4 == 0) {
            offset_ += static_cast<uint32_t>(value.size() / 4);
            return Next::readProperty;
        }
    }
    return incremental_ ? Next::awaitChunk : Next::done;
}

void X11SelectionTransfer::append(QByteArrayView value)
{
    if (value.isEmpty())
        return;
    const qsizetype room = cap_ - data_.bytes.size();
    if (value.size() > room)
        data_.cut = true;
    data_.bytes.append(value.first(std::clamp<qsizetype>(room, 0, value.size())));
}

} // namespace kelmar
