#pragma once

#include <QByteArray>
#include <QtEndian>

#include <array>

namespace kelmar::testing {

inline QByteArray pngBigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One chunk of a PNG: its length, type, data and checksum.
inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    static const std::array<quint32, 256> crcTable = [] {
        std::array<quint32, 256> table{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    const QByteArray typed = QByteArray(type, 4) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : typed)
        crc = crcTable[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return pngBigEndian(quint32(data.size())) + typed + pngBigEndian(crc ^ 0xFFFFFFFFu);
}

// A PNG whose header states a size, with image data of a few bytes (a 69-byte file): a
// picture by its header alone, which no decoder can make.
inline QByteArray pngStatingOnly(quint32 width, quint32 height, QByteArray imageData = QByteArray("\x78\x01\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12))
{
    QByteArray header = pngBigEndian(width) + pngBigEndian(height);
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", imageData) +
           pngChunk("IEND", {});
}

// A zlib stream of `count` zero bytes, written directly: deflate repeats one literal zero
// with back-references of 258 bytes, so that hundreds of megabytes of zeros are made
// quickly and take about a thousandth of their size.
inline QByteArray zerosDeflated(quint64 count)
{
    // One block with the fixed Huffman codes; bits go in from the lowest, codes from their top bit.
    QByteArray deflated("\x78\x01", 2);
    deflated.reserve(qsizetype(count / 258 * 13 / 8 + 300));
    quint32 bits = 0;
    int pending = 0;
    const auto put = [&](quint32 value, int length) {
        bits |= value << pending;
        pending += length;
        while (pending >= 8) {
            deflated.append(char(bits & 0xFF));
            bits >>= 8;
            pending -= 8;
        }
    };
    const auto code = [&](quint32 value, int length) {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1); // the last block
    put(1, 2); // fixed codes
    quint64 left = count;
    if (left > 0) {
        code(0x30, 8); // the literal 0
        --left;
    }
    // Length 258 (code 0xC5, 8 bits), then distance 1 (code 0, 5 bits): 13 bits, reversed once.
    const quint32 longestRepeat = [] {
        quint32 reversed = 0;
        for (int i = 0; i < 8; ++i)
            reversed |= ((0xC5u >> i) & 1) << (7 - i);
        return reversed;
    }();
    for (; left >= 258; left -= 258)
        put(longestRepeat, 13);
    for (; left > 0; --left)
        code(0x30, 8);
    code(0, 7); // end of the block
    if (pending > 0)
        put(0, 8 - pending);
    deflated.append(pngBigEndian(quint32(count % 65521) << 16 | 1)); // Adler-32 of zeros
    return deflated;
}

// A valid PNG of any size, every pixel black (colour index 0 of a one-colour palette), written
// directly: its image data is all zero bytes, rows of `bitsPerPixel` a pixel (in the seven
// passes of interlacing when asked), so that a picture of over a hundred million pixels is
// made quickly and takes about a thousandth of its data's size in bytes.
inline QByteArray blackPngOfPixels(quint32 width, quint32 height, quint64 bitsPerPixel, char bitDepth, char colourType,
                                   bool interlaced = false)
{
    const auto rowsBytes = [&](quint64 across, quint64 down) {
        return across == 0 ? 0 : down * (1 + (across * bitsPerPixel + 7) / 8); // each row: filter byte 0, then the pixels
    };
    quint64 total = 0;
    if (!interlaced) {
        total = rowsBytes(width, height);
    } else {
        // Adam7: where each pass starts and how far apart its pixels are.
        static constexpr int startX[] = {0, 4, 0, 2, 0, 1, 0}, startY[] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int stepX[] = {8, 8, 4, 4, 2, 2, 1}, stepY[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass) {
            const quint64 across = width > quint32(startX[pass]) ? (width - startX[pass] + stepX[pass] - 1) / stepX[pass] : 0;
            const quint64 down = height > quint32(startY[pass]) ? (height - startY[pass] + stepY[pass] - 1) / stepY[pass] : 0;
            total += rowsBytes(across, down);
        }
    }
    QByteArray header = pngBigEndian(width) + pngBigEndian(height);
    header.append(bitDepth).append(colourType).append(char(0)).append(char(0)).append(char(interlaced ? 1 : 0));
    const QByteArray palette = colourType == 3 ? pngChunk("PLTE", QByteArray(3, '\0')) : QByteArray();
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + palette + pngChunk("IDAT", zerosDeflated(total)) +
           pngChunk("IEND", {});
}

// 8-bit RGB.
inline QByteArray blackPng(quint32 width, quint32 height)
{
    return blackPngOfPixels(width, height, 24, 8, 2); // 8 bits, RGB
}

// The same in one bit a pixel, grey: decoded it takes an eighth of a byte a pixel, so Qt's
// own allocation limit does not stop even a picture of far more pixels than this program
// decodes, and its bytes are a few kilobytes.
inline QByteArray blackOneBitPng(quint32 width, quint32 height)
{
    return blackPngOfPixels(width, height, 1, 1, 0);
}

} // namespace kelmar::testing
