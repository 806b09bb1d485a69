#pragma once

// Black pictures of any size in the formats beside PNG (black_png.h), written directly and
// quickly however many pixels they have, and pictures that state a size their data
// cannot fill.
#include "support/black_png.h"

#include <QByteArray>
#include <QtEndian>

#include <vector>

namespace kelmar::testing {

// A TIFF of 8-bit RGB, every pixel black, in strips of `rowsPerStrip` rows (0: one strip)
// compressed with deflate. Every whole strip is the same, so they share one copy of their
// data; the first directory follows the data, as writers put it.
inline QByteArray blackDeflateTiff(quint32 width, quint32 height, quint32 rowsPerStrip = 0)
{
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    QByteArray tiff("II*\0\0\0\0\0", 8);
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        tiff.append(bytes, 2);
    };
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        tiff.append(bytes, 4);
    };
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const quint32 lastRows = height - (strips - 1) * rowsPerStrip;
    const quint32 wholeAt = quint32(tiff.size());
    const QByteArray whole = zerosDeflated(quint64(width) * 3 * rowsPerStrip);
    tiff.append(whole);
    const quint32 lastAt = quint32(tiff.size());
    const QByteArray last = zerosDeflated(quint64(width) * 3 * lastRows);
    tiff.append(last);
    std::vector<quint32> offsets(strips, wholeAt), counts(strips, quint32(whole.size()));
    offsets.back() = lastAt;
    counts.back() = quint32(last.size());
    // Values of more than four bytes lie outside the directory.
    const quint32 offsetsAt = quint32(tiff.size());
    for (const quint32 offset : offsets)
        put32(offset);
    const quint32 countsAt = quint32(tiff.size());
    for (const quint32 count : counts)
        put32(count);
    const quint32 bitsAt = quint32(tiff.size());
    put16(8), put16(8), put16(8);
    qToLittleEndian(quint32(tiff.size()), tiff.data() + 4);
    struct Field {
        quint16 tag, type;
        quint32 count, value;
    };
    constexpr quint16 shortType = 3, longType = 4;
    const Field fields[] = {
        {256, longType, 1, width},
        {257, longType, 1, height},
        {258, shortType, 3, bitsAt},
        {259, shortType, 1, 8}, // deflate
        {262, shortType, 1, 2}, // RGB
        {273, longType, strips, strips == 1 ? offsets[0] : offsetsAt},
        {277, shortType, 1, 3},
        {278, longType, 1, rowsPerStrip},
        {279, longType, strips, strips == 1 ? counts[0] : countsAt},
        {284, shortType, 1, 1},
    };
    put16(quint16(std::size(fields)));
    for (const Field& field : fields) {
        put16(field.tag);
        put16(field.type);
        put32(field.count);
        if (field.type == shortType && field.count == 1)
            put16(quint16(field.value)), put16(0);
        else
            put32(field.value);
    }
    put32(0); // no next directory
    return tiff;
}

// A GIF of two colours, white (its background) and black, whose one frame covers the
// stated screen, its data as LZW codes.
inline QByteArray gifOf(quint16 width, quint16 height, const QByteArray& codes)
{
    QByteArray gif("GIF89a");
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        gif.append(bytes, 2);
    };
    put16(width), put16(height);
    gif.append(char(0x80)).append('\0').append('\0'); // a table of two colours follows
    gif.append(QByteArray("\xFF\xFF\xFF\0\0\0", 6));
    gif.append(',');
    put16(0), put16(0), put16(width), put16(height);
    gif.append('\0');
    gif.append(char(2)); // codes start at 3 bits
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, codes.size() - at);
        gif.append(char(length)).append(codes.mid(at, length));
    }
    gif.append('\0').append(';');
    return gif;
}

// A GIF of exactly `size` bytes (at least 34) stating a screen of width × height, whose data
// after its clear code is zero bits: far too little for a large screen, which Qt paints
// in its background colour whole all the same.
inline QByteArray gifStatingOnly(quint16 width, quint16 height, int size)
{
    QByteArray codes(std::max(size - 33, 1), '\0');
    codes[0] = 0x04; // the clear code in 3 bits
    return gifOf(width, height, codes);
}

// A black GIF as an encoder makes one: LZW codes for ever longer runs of colour 1, the
// table started afresh when full. Its data is as small as real data of that size gets.
inline QByteArray blackGif(quint16 width, quint16 height)
{
    QByteArray codes;
    quint32 bits = 0;
    int pending = 0;
    int codeWidth = 3;
    const auto write = [&](int code) {
        bits |= quint32(code) << pending;
        pending += codeWidth;
        while (pending >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            pending -= 8;
        }
    };
    constexpr int clear = 4, end = 5;
    int next = end + 1;
    quint64 longest = 1; // the table holds the runs of 1 (code 1) to `longest` black pixels
    std::vector<int> runs;
    const auto restart = [&] {
        write(clear);
        codeWidth = 3;
        next = end + 1;
        longest = 1;
        runs = {-1, 1};
    };
    restart();
    quint64 left = quint64(width) * height;
    while (left > 0) {
        const quint64 run = std::min(longest, left);
        write(runs[size_t(run)]);
        left -= run;
        if (left == 0)
            break;
        // The run read and the next pixel make the next code; the decoder, one code behind,
        // widens its codes once that code is the first that needs another bit.
        runs.push_back(next++);
        ++longest;
        if (next > (1 << codeWidth) && codeWidth < 12)
            ++codeWidth;
        if (next == 4096)
            restart();
    }
    write(end);
    if (pending > 0)
        codes.append(char(bits & 0xFF));
    return gifOf(width, height, codes);
}

} // namespace kelmar::testing
