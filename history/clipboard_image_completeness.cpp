#include "history/clipboard_image_completeness.h"

#include "platform/image_decode_limit.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <optional>

namespace kelmar {
namespace {

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

bool pngHasEnd(QByteArrayView bytes)
{
    // The empty IEND chunk: length 0, type, and its fixed checksum.
    static constexpr char end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', char(0xAE), 0x42, 0x60, char(0x82)};
    return bytes.endsWith(QByteArrayView(end, sizeof end));
}

bool jpegHasEnd(QByteArrayView bytes)
{
    qsizetype last = bytes.size();
    while (last > 2 && bytes[last - 1] == 0)
        --last;
    return last >= 4 && quint8(bytes[last - 2]) == 0xFF && quint8(bytes[last - 1]) == 0xD9;
}

bool riffHasEnd(QByteArrayView bytes)
{
    // "RIFF", the length of what follows the first eight bytes, "WEBP".
    return quint64(bytes.size()) >= quint64(littleEndian32(bytes, 4)) + 8;
}

bool bmpHasEnd(QByteArrayView bytes)
{
    // The file's length stands after "BM"; some writers leave it 0, and the decoder judges.
    const quint32 length = littleEndian32(bytes, 2);
    return length == 0 || quint64(bytes.size()) >= length;
}

// The bytes of one value of a TIFF field type; 0 for an unknown type.
quint64 tiffTypeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // bytes, text, signed bytes, undefined
    case 3: case 8: return 2;                   // shorts
    case 4: case 9: case 11: case 13: return 4; // longs, floats, directories
    case 5: case 10: case 12: return 8;         // rationals, doubles
    default: return 0;
    }
}

// Whether a field of this type holds whole numbers, as offsets and lengths must.
bool isTiffWholeNumberType(quint16 type)
{
    switch (type) {
    case 1: case 3: case 4: case 6: case 8: case 9: case 13: return true;
    default: return false;
    }
}

bool tiffHasEnd(QByteArrayView bytes)
{
    // TIFF has no end marker, and writers put the first directory after the picture's
    // data: the file is whole once that directory, every value it keeps elsewhere and
    // every strip or tile of the picture lie inside it.
    const bool little = bytes[0] == 'I';
    const quint64 size = quint64(bytes.size());
    const auto at32 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint32>(bytes.data() + at) : qFromBigEndian<quint32>(bytes.data() + at);
    };
    const auto at16 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint16>(bytes.data() + at) : qFromBigEndian<quint16>(bytes.data() + at);
    };
    const quint64 directory = at32(4);
    if (directory + 2 > size)
        return false;
    const quint64 entries = at16(directory);
    // The entries and the offset of the next directory.
    if (directory + 2 + entries * 12 + 4 > size)
        return false;
    // Where the picture's pieces start (strips or tiles) and how long each is.
    struct Values {
        quint64 typeSize = 0;
        quint64 count = 0;
        quint64 at = 0; // where the values lie
    };
    std::optional<Values> offsets, lengths;
    for (quint64 entry = 0; entry < entries; ++entry) {
        const quint64 field = directory + 2 + entry * 12;
        const quint16 tag = at16(field);
        const quint16 type = at16(field + 2);
        Values values{tiffTypeSize(type), at32(field + 4), field + 8};
        if (values.typeSize == 0 || values.count > size)
            continue;
        if (values.typeSize * values.count > 4) {
            values.at = at32(field + 8);
            if (values.at + values.typeSize * values.count > size)
                return false;
        }
        // Offsets and lengths in another type than whole numbers are the decoder's to judge.
        if (!isTiffWholeNumberType(type))
            continue;
        if (tag == 273 || tag == 324) // strip or tile offsets
            offsets = values;
        else if (tag == 279 || tag == 325) // their byte counts
            lengths = values;
    }
    if (!offsets || !lengths || offsets->count != lengths->count)
        return true; // the decoder judges what this does not know
    // Each value is read at its type's width: the checks above cover typeSize * count bytes.
    const auto valueAt = [&](const Values& values, quint64 index) -> quint64 {
        const quint64 at = values.at + index * values.typeSize;
        switch (values.typeSize) {
        case 1: return quint8(bytes[qsizetype(at)]);
        case 2: return at16(at);
        default: return at32(at);
        }
    };
    for (quint64 piece = 0; piece < offsets->count; ++piece)
        if (valueAt(*offsets, piece) + valueAt(*lengths, piece) > size)
            return false;
    return true;
}

} // namespace

bool ClipboardImageCompleteness::hasEnd(QByteArrayView bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngHasEnd(bytes);
    if (bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF)
        return jpegHasEnd(bytes);
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return riffHasEnd(bytes);
    if (bytes.size() >= 14 && bytes.startsWith("BM"))
        return bmpHasEnd(bytes);
    if (bytes.size() >= 8 && (bytes.startsWith(QByteArrayView("II*\0", 4)) || bytes.startsWith(QByteArrayView("MM\0*", 4))))
        return tiffHasEnd(bytes);
    return true;
}

std::optional<QImage> ClipboardImageCompleteness::decodeWhole(const QByteArray& bytes)
{
    if (!hasEnd(bytes))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!ImageDecodeLimit::admit(reader))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace kelmar
