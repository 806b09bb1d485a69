#include "history/clipboard_image_layout.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace kelmar {
namespace {

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

quint16 bigEndian16(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.data() + at);
}

ClipboardImageLayout pngLayout(QByteArrayView bytes)
{
    // Chunks follow the signature, each its length, type, data and checksum, up to the empty
    // IEND chunk with its fixed checksum.
    static constexpr char end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', char(0xAE), 0x42, 0x60, char(0x82)};
    ClipboardImageLayout layout;
    qint64 at = 8;
    const qint64 size = bytes.size();
    while (at + 12 <= size) {
        const qint64 length = bigEndian32(bytes, at);
        if (length > 0x7FFFFFFF || at + 12 + length > size)
            return layout;
        const QByteArrayView type = bytes.sliced(at + 4, 4);
        // The header's last byte says whether the rows come in seven interlaced passes.
        if (type == "IHDR" && length == 13)
            layout.rowsInOrder = bytes[at + 8 + 12] == 0;
        if (type == "IEND") {
            if (bytes.sliced(at, 12) == QByteArrayView(end, sizeof end))
                layout.length = at + 12;
            return layout;
        }
        at += 12 + length;
    }
    return layout;
}

// One component of a JPEG frame: how many of its samples an MCU holds across and down.
struct JpegComponent {
    int across = 1;
    int down = 1;
};

// The blocks of 8 × 8 samples of a JPEG frame, all components together.
qint64 jpegBlocks(qint64 width, qint64 height, const std::vector<JpegComponent>& components)
{
    int mostAcross = 1;
    int mostDown = 1;
    for (const JpegComponent& component : components) {
        mostAcross = std::max(mostAcross, component.across);
        mostDown = std::max(mostDown, component.down);
    }
    qint64 blocks = 0;
    for (const JpegComponent& component : components) {
        const qint64 samplesAcross = (width * component.across + mostAcross - 1) / mostAcross;
        const qint64 samplesDown = (height * component.down + mostDown - 1) / mostDown;
        blocks += ((samplesAcross + 7) / 8) * ((samplesDown + 7) / 8);
    }
    return blocks;
}

ClipboardImageLayout jpegLayout(QByteArrayView bytes)
{
    // Marker segments follow the start-of-image marker, each with its length; each scan's
    // coded data follows its header up to the next marker (a 0xFF byte in the data is
    // followed by 0 or by a restart marker). The picture ends at the end-of-image marker
    // after its scans: an embedded thumbnail's end lies inside its segment's length.
    ClipboardImageLayout layout;
    const qint64 size = bytes.size();
    qint64 at = 2;
    qint64 width = 0;
    qint64 height = 0;
    std::vector<JpegComponent> components;
    bool arithmeticCoding = false;
    bool progressive = false;
    int scans = 0;
    qint64 scanData = 0;
    while (at < size) {
        // Bytes before a marker are passed over, as decoders do.
        if (quint8(bytes[at]) != 0xFF) {
            const void* found = std::memchr(bytes.data() + at, 0xFF, size_t(size - at));
            if (!found)
                break;
            at = static_cast<const char*>(found) - bytes.data();
        }
        while (at < size && quint8(bytes[at]) == 0xFF)
            ++at;
        if (at >= size)
            break;
        const quint8 marker = quint8(bytes[at++]);
        if (marker == 0xD9) {
            layout.length = at;
            break;
        }
        // Markers without a segment.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            break;
        const qint64 length = bigEndian16(bytes, at);
        if (length < 2 || at + length > size)
            break;
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && components.empty() && length >= 8) {
            height = bigEndian16(bytes, at + 3);
            width = bigEndian16(bytes, at + 5);
            const int count = quint8(bytes[at + 7]);
            for (int component = 0; component < count && 8 + 3 * component + 3 <= length; ++component) {
                const quint8 sampling = quint8(bytes[at + 8 + 3 * component + 1]);
                components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 0x0F)});
            }
            arithmeticCoding = marker >= 0xC9;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        }
        at += length;
        if (marker != 0xDA)
            continue;
        ++scans;
        const qint64 dataStart = at;
        while (at < size) {
            const void* found = std::memchr(bytes.data() + at, 0xFF, size_t(size - at));
            if (!found) {
                at = size;
                break;
            }
            at = static_cast<const char*>(found) - bytes.data();
            if (at + 1 >= size) {
                at = size;
                break;
            }
            const quint8 next = quint8(bytes[at + 1]);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            break; // a marker
        }
        scanData += at - dataStart;
    }
    const qint64 blocks = jpegBlocks(width, height, components);
    // Arithmetic coding may spend less than a bit on a block.
    layout.canFill = arithmeticCoding || scanData >= (blocks + 7) / 8;
    // A decoder of several scans keeps every block's 64 coefficients of two bytes until the
    // last scan.
    layout.rowsInOrder = !progressive && scans <= 1;
    if (!layout.rowsInOrder)
        layout.decoderBytes = blocks * 64 * 2;
    return layout;
}

ClipboardImageLayout webpLayout(QByteArrayView bytes)
{
    // "RIFF", the length of what follows the first eight bytes, "WEBP", then the first chunk.
    ClipboardImageLayout layout;
    const qint64 length = qint64(littleEndian32(bytes, 4)) + 8;
    if (bytes.size() >= length)
        layout.length = length;
    layout.rowsInOrder = false;
    // A lossy picture is decoded into the bitmap; a lossless one (and the extended form, which
    // may hold one, alpha or an animation) is first made whole in the library's own memory.
    const QByteArrayView chunk = bytes.size() >= 16 ? bytes.sliced(12, 4) : QByteArrayView();
    qint64 pixels = 0;
    if (chunk == "VP8L" && bytes.size() >= 25) {
        const quint32 sizes = littleEndian32(bytes, 21); // 14 bits each, less one
        pixels = qint64((sizes & 0x3FFF) + 1) * qint64(((sizes >> 14) & 0x3FFF) + 1);
    } else if (chunk == "VP8X" && bytes.size() >= 30) {
        const auto side = [&](qsizetype at) {
            return qint64(quint8(bytes[at])) | qint64(quint8(bytes[at + 1])) << 8 | qint64(quint8(bytes[at + 2])) << 16;
        };
        pixels = (side(24) + 1) * (side(27) + 1);
    }
    layout.decoderBytes = pixels * 4;
    return layout;
}

ClipboardImageLayout bmpLayout(QByteArrayView bytes)
{
    // The file's length stands after "BM"; some writers leave it 0, and the decoder judges.
    ClipboardImageLayout layout;
    const qint64 length = littleEndian32(bytes, 2);
    layout.rowsInOrder = false;
    if (length == 0)
        layout.length = bytes.size();
    else if (bytes.size() >= length)
        layout.length = length;
    // Rows stored uncompressed (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS) must all be there
    // from the pixel data's offset, each padded to whole 32-bit words (the last one need not
    // be); the decoder leaves missing rows blank. Run-length coded rows may skip pixels, and
    // are the decoder's to judge.
    if (bytes.size() < 26)
        return layout;
    const qint64 offset = littleEndian32(bytes, 10);
    const quint32 headerSize = littleEndian32(bytes, 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(bytes.data() + 18);
        height = qFromLittleEndian<quint16>(bytes.data() + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(bytes.data() + 24);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        width = qFromLittleEndian<qint32>(bytes.data() + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(bytes.data() + 22)));
        bitsPerPixel = qFromLittleEndian<quint16>(bytes.data() + 28);
        compression = littleEndian32(bytes, 30);
    } else {
        return layout;
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 64)
        return layout;
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const qint64 needed = rowBytes * (height - 1) + (width * bitsPerPixel + 7) / 8;
    layout.canFill = bytes.size() - std::min(offset, qint64(bytes.size())) >= needed;
    return layout;
}

ClipboardImageLayout gifLayout(QByteArrayView bytes)
{
    // The logical screen stands after "GIF87a" or "GIF89a", then its flags (whether a colour
    // table of 2^(n + 1) colours follows), then extension blocks and the first frame's
    // descriptor: its place and size.
    ClipboardImageLayout layout;
    layout.length = bytes.size();
    layout.rowsInOrder = false;
    const auto at16 = [&](qsizetype at) { return qint64(qFromLittleEndian<quint16>(bytes.data() + at)); };
    qint64 width = at16(6);
    qint64 height = at16(8);
    const quint8 flags = bytes.size() > 10 ? quint8(bytes[10]) : 0;
    qsizetype at = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
    while (at < bytes.size()) {
        const quint8 block = quint8(bytes[at]);
        if (block == 0x2C) {
            // Qt makes a side the screen leaves 0 as long as the frame reaches.
            if (at + 9 <= bytes.size()) {
                if (width == 0)
                    width = at16(at + 1) + at16(at + 5);
                if (height == 0)
                    height = at16(at + 3) + at16(at + 7);
            }
            break;
        }
        if (block != 0x21)
            break;
        // An extension: its label, then blocks of data, each its length first, up to an empty one.
        at += 2;
        while (at < bytes.size()) {
            const qsizetype length = quint8(bytes[at]);
            at += 1 + length;
            if (length == 0)
                break;
        }
    }
    layout.size = QSize(int(width), int(height));
    layout.canFill = width * height <= (4 * qint64(bytes.size()) + 1) * 4096;
    return layout;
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

ClipboardImageLayout tiffLayout(QByteArrayView bytes)
{
    // TIFF has no end marker, and writers put the first directory after the picture's
    // data: the file is whole once that directory, every value it keeps elsewhere and
    // every strip or tile of the picture lie inside it.
    ClipboardImageLayout layout;
    layout.rowsInOrder = false;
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
        return layout;
    const quint64 entries = at16(directory);
    // The entries and the offset of the next directory.
    if (directory + 2 + entries * 12 + 4 > size)
        return layout;
    // Where a field's values lie, once they are known to lie inside the bytes.
    struct Values {
        quint64 typeSize = 0;
        quint64 count = 0;
        quint64 at = 0;
    };
    // Each value is read at its type's width: the checks below cover typeSize * count bytes.
    const auto valueAt = [&](const Values& values, quint64 index) -> quint64 {
        const quint64 at = values.at + index * values.typeSize;
        switch (values.typeSize) {
        case 1: return quint8(bytes[qsizetype(at)]);
        case 2: return at16(at);
        default: return at32(at);
        }
    };
    std::optional<Values> offsets, lengths;
    // What the size of a strip or tile once uncompressed is made of; 0 where not stated.
    quint64 width = 0, height = 0, samples = 1, bitsPerSample = 1, rowsPerStrip = 0, tileWidth = 0, tileHeight = 0;
    bool planesApart = false;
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
                return layout;
        }
        // Offsets and lengths in another type than whole numbers are the decoder's to judge.
        if (!isTiffWholeNumberType(type) || values.count == 0 || values.typeSize > 4)
            continue;
        switch (tag) {
        case 256: width = valueAt(values, 0); break;
        case 257: height = valueAt(values, 0); break;
        case 258: bitsPerSample = valueAt(values, 0); break;
        case 277: samples = valueAt(values, 0); break;
        case 278: rowsPerStrip = valueAt(values, 0); break;
        case 284: planesApart = valueAt(values, 0) == 2; break;
        case 322: tileWidth = valueAt(values, 0); break;
        case 323: tileHeight = valueAt(values, 0); break;
        case 273: case 324: offsets = values; break; // strip or tile offsets
        case 279: case 325: lengths = values; break; // their byte counts
        default: break;
        }
    }
    if (offsets && lengths && offsets->count == lengths->count)
        for (quint64 piece = 0; piece < offsets->count; ++piece)
            if (valueAt(*offsets, piece) + valueAt(*lengths, piece) > size)
                return layout;
    layout.length = bytes.size();
    // The decoder holds one strip or tile uncompressed at a time. Each factor is capped
    // beyond any picture within the decoding limit, so that their product stays below 2^62.
    const quint64 samplesInPiece = std::min<quint64>(planesApart ? 1 : samples, 1 << 8);
    const quint64 bits = std::min<quint64>(bitsPerSample, 1 << 6);
    const bool tiled = tileWidth > 0 && tileHeight > 0;
    const quint64 across = std::min<quint64>(tiled ? tileWidth : width, 1 << 24);
    const quint64 down = std::min<quint64>(tiled ? tileHeight : rowsPerStrip == 0 ? height : std::min(rowsPerStrip, height),
                                           1 << 27);
    layout.decoderBytes = qint64((across * samplesInPiece * bits + 7) / 8 * down);
    return layout;
}

} // namespace

ClipboardImageLayout ClipboardImageLayout::of(QByteArrayView bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngLayout(bytes);
    if (bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF)
        return jpegLayout(bytes);
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return webpLayout(bytes);
    if (bytes.size() >= 14 && bytes.startsWith("BM"))
        return bmpLayout(bytes);
    if (bytes.size() >= 13 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return gifLayout(bytes);
    if (bytes.size() >= 8 && (bytes.startsWith(QByteArrayView("II*\0", 4)) || bytes.startsWith(QByteArrayView("MM\0*", 4))))
        return tiffLayout(bytes);
    ClipboardImageLayout layout;
    layout.length = bytes.size();
    return layout;
}

} // namespace kelmar
