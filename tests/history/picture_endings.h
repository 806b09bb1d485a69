#pragma once

// Pictures with something after their end, and pictures cut short: what a phone's motion
// photo, a padded file or a file still being written look like.
#include "encoded_image.h"

#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include <vector>

namespace kelmar::testing {

// A picture with detail in every part, so that one cut anywhere decodes differently.
inline QImage detailedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(width * 31 + height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 255) / width, (y * 255) / height, int(random.bounded(256))));
    return picture;
}

// Bytes of no picture, among them a JPEG's end marker and a PNG's end chunk.
inline QByteArray otherBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    bytes.insert(size / 3, QByteArray("\xFF\xD9\0\0\0\0IEND\xAE\x42\x60\x82", 14));
    return bytes;
}

// An MP4 video as a motion photo carries it after its JPEG: the file-type box, then the
// media data.
inline QByteArray mp4Video()
{
    QByteArray video("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42", 24);
    const QByteArray media = otherBytes(3000);
    QByteArray header(4, '\0');
    qToBigEndian(quint32(media.size() + 8), header.data());
    return video + header + "mdat" + media;
}

// A JPEG whose APP1 segment holds a whole thumbnail JPEG, end marker and all, as a
// camera's EXIF does.
inline QByteArray jpegWithThumbnail(const QByteArray& jpeg)
{
    const QByteArray thumbnail = encodedImage(detailedPicture(16, 12), "jpeg");
    const QByteArray exif = QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08\0\0\0\0\0\0", 20) + thumbnail;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, '\0');
    qToBigEndian(quint16(exif.size() + 2), length.data());
    return jpeg.left(2) + segment + length + exif + jpeg.mid(2);
}

struct PictureEnding {
    const char* name;
    QByteArray bytes;   // what is copied
    QByteArray picture; // the picture's own bytes among them; empty when it is cut
    const char* type;   // its MIME type
};

inline std::vector<PictureEnding> pictureEndings()
{
    const QImage picture = detailedPicture(64, 48);
    const QByteArray png = encodedImage(picture, "png");
    const QByteArray jpeg = jpegWithThumbnail(encodedImage(picture, "jpeg"));
    return {
        {"a PNG cut inside its data", png.left(png.size() / 2), {}, "image/png"},
        {"a PNG cut inside its end", png.chopped(1), {}, "image/png"},
        {"a JPEG cut inside its data", jpeg.left(jpeg.size() * 2 / 3), {}, "image/jpeg"},
        {"a JPEG cut inside its end marker", jpeg.chopped(1), {}, "image/jpeg"},
        {"a JPEG cut after its thumbnail's end", jpeg.left(jpeg.indexOf("\xFF\xD9") + 2), {}, "image/jpeg"},
        {"a whole PNG", png, png, "image/png"},
        {"a PNG followed by zero bytes", png + QByteArray(100, '\0'), png, "image/png"},
        {"a PNG followed by other bytes", png + otherBytes(500), png, "image/png"},
        {"a whole JPEG", jpeg, jpeg, "image/jpeg"},
        {"a JPEG followed by zero bytes", jpeg + QByteArray(100, '\0'), jpeg, "image/jpeg"},
        {"a JPEG followed by other bytes", jpeg + otherBytes(500), jpeg, "image/jpeg"},
        {"a motion photo: a JPEG followed by a video", jpeg + mp4Video(), jpeg, "image/jpeg"},
    };
}

} // namespace kelmar::testing
