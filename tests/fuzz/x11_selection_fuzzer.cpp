// What a clipboard owner sends the X11 selection reader: the values of a transfer, in one
// piece or in INCR chunks, and the list of types (TARGETS) with what the capture makes of
// it. The owner chooses every byte, size and type; the X server only passes them on.
//
// Input: two bytes give the length L of the transfer part; the next L bytes are the
// transfer (two bytes of cap, then answers of 7 header bytes — flags, bytes after,
// length — and the value), the rest is a TARGETS answer.
//
// Properties of the transfer: the reader never keeps more than its cap; what it keeps is
// the start of what arrived, all of it unless it says it cut; each read it asks for
// starts where the last one ended, and none asks again without progress; the data has
// the type and format its pieces declared only when they all declared the same.
// Properties of the types: no protocol target, empty name or repeat is a type; plain
// text is offered exactly when one of its X11 names is; the text and image types to read
// are offered ones, in the order they are tried.

#include "fuzz_support.h"

#include "history/clipboard_target_list.h"
#include "platform/pasteboard.h"
#include "platform/x11_selection_reader.h"
#include "platform/x11_selection_transfer.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <set>

namespace {

using kelmar::X11SelectionTransfer;
using Next = X11SelectionTransfer::Next;

class InputReader final {
public:
    explicit InputReader(QByteArrayView bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    uint32_t number(int size)
    {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | (at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0u);
        return value;
    }
    QByteArrayView take(qsizetype size)
    {
        const qsizetype count = std::min(size, bytes_.size() - at_);
        const QByteArrayView part = bytes_.sliced(at_, count);
        at_ += count;
        return part;
    }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

void checkTransfer(QByteArrayView input)
{
    InputReader reader(input);
    const qsizetype cap = qsizetype(reader.number(2) % 5000);
    X11SelectionTransfer transfer(cap);
    QByteArray arrived;
    bool lastHadMore = false;
    uint32_t offset = 0;
    bool first = true;
    std::vector<std::pair<uint32_t, int>> declared; // of each piece that held bytes
    Next next = Next::readProperty;
    while (next != Next::done && !reader.atEnd()) {
        if (next == Next::awaitChunk) {
            transfer.chunkArrived();
            offset = 0;
        }
        FUZZ_CHECK(transfer.offset() == offset);
        const uint32_t flags = reader.number(1);
        const uint32_t bytesAfter = reader.number(4) % 100000;
        const QByteArrayView value = reader.take(reader.number(2) % 3000);
        const bool marker = first && (flags & 1);
        // The format and the type the piece declares (bits 1-2 and 3-4).
        const int format = std::array{8, 16, 32, 8}[(flags >> 1) & 3];
        const uint32_t type = 100 + ((flags >> 3) & 3);
        next = transfer.take(flags & 1, value, bytesAfter, type, format);
        if (!marker) {
            arrived.append(value);
            if (!value.isEmpty())
                declared.emplace_back(type, format);
        }
        lastHadMore = bytesAfter > 0;
        if (next == Next::readProperty) {
            FUZZ_CHECK(!value.isEmpty() && value.size() % 4 == 0);
            offset += uint32_t(value.size() / 4);
        }
        FUZZ_CHECK(!marker || next == Next::awaitChunk);
        first = false;
    }
    const kelmar::X11SelectionData& kept = transfer.result();
    FUZZ_CHECK(kept.bytes.size() <= cap);
    FUZZ_CHECK(arrived.startsWith(kept.bytes));
    if (kept.cut)
        FUZZ_CHECK(kept.bytes.size() == cap && (arrived.size() > cap || lastHadMore));
    else
        FUZZ_CHECK(kept.bytes == arrived);
    // The data is of a format only when every piece of it that was kept declared the same
    // type and format as the first.
    const bool allAlike = std::all_of(declared.begin(), declared.end(),
                                      [&](const auto& piece) { return piece == declared.front(); });
    if (declared.empty() || !allAlike)
        FUZZ_CHECK(kept.format == 0);
    else
        FUZZ_CHECK(kept.format == declared.front().second && kept.typeAtom == declared.front().first);
}

// Realistic names for the atoms of the list, and made-up ones for the rest.
QByteArray atomName(uint32_t atom)
{
    static const char* const names[] = {
        "TARGETS",   "MULTIPLE",        "TIMESTAMP",     "SAVE_TARGETS",    "UTF8_STRING",
        "STRING",    "TEXT",            "COMPOUND_TEXT", "text/plain",      "text/plain;charset=utf-8",
        "text/html", "text/rtf",        "application/rtf", "image/png",     "image/jpeg",
        "image/tiff", "image/bmp",      "text/uri-list", "x-kde-passwordManagerHint",
        "application/x-qt-image",       "",              "IMAGE/PNG",
    };
    constexpr uint32_t count = sizeof names / sizeof names[0];
    if (atom % 64 < count)
        return names[atom % 64];
    return "x-type-" + QByteArray::number(atom, 16);
}

void checkTargets(QByteArrayView answer)
{
    const std::vector<uint32_t> atoms = kelmar::X11SelectionReader::targetAtoms(answer);
    FUZZ_CHECK(qsizetype(atoms.size()) <= answer.size() / 4);
    FUZZ_CHECK(std::set<uint32_t>(atoms.begin(), atoms.end()).size() == atoms.size());
    FUZZ_CHECK(std::find(atoms.begin(), atoms.end(), 0u) == atoms.end());

    QList<QByteArray> names;
    for (const uint32_t atom : atoms)
        names.append(atomName(atom));
    const auto list = kelmar::ClipboardTargetList::of(names);
    const QStringList& types = list.types;
    FUZZ_CHECK(QSet<QString>(types.begin(), types.end()).size() == types.size());
    for (const char* protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "UTF8_STRING", "STRING", ""})
        FUZZ_CHECK(!types.contains(QString::fromLatin1(protocol)));
    const bool anyPlainText = std::any_of(names.begin(), names.end(), [](const QByteArray& name) {
        return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
               name == "text/plain" || name == "text/plain;charset=utf-8";
    });
    FUZZ_CHECK(types.contains(QStringLiteral("text/plain")) == anyPlainText);
    for (const QString& type : types)
        FUZZ_CHECK(type == QStringLiteral("text/plain") || names.contains(type.toUtf8()));
    for (const QByteArray& target : list.textTargets)
        FUZZ_CHECK(names.contains(target));
    if (list.textTargets.contains("UTF8_STRING"))
        FUZZ_CHECK(list.textTargets.first() == "UTF8_STRING");
    if (list.textTargets.contains("STRING"))
        FUZZ_CHECK(list.textTargets.last() == "STRING");

    const QStringList images = kelmar::Pasteboard::imageTypesToRead(types);
    FUZZ_CHECK(images.size() <= kelmar::Pasteboard::maximumImageTypesRead);
    FUZZ_CHECK(QSet<QString>(images.begin(), images.end()).size() == images.size());
    for (const QString& type : images)
        FUZZ_CHECK(types.contains(type) && kelmar::Pasteboard::isImageType(type) &&
                   type != QLatin1String(kelmar::PasteboardType::qtImage));
    if (types.contains(QLatin1String(kelmar::PasteboardType::png)))
        FUZZ_CHECK(images.first() == QLatin1String(kelmar::PasteboardType::png));
}

} // namespace

KELMAR_FUZZ_HARNESS(x11_selection)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    InputReader reader(input);
    const qsizetype transferLength = qsizetype(reader.number(2));
    const QByteArrayView transfer = reader.take(transferLength);
    checkTransfer(transfer);
    checkTargets(input.sliced(std::min(input.size(), 2 + transfer.size())));
    return 0;
}
