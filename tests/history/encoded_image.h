#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace kelmar::testing {

// A picture encoded in one of the formats Qt's image writers know ("png", "jpeg", "tiff" …).
inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return bytes;
}

// A small PNG told apart from others by its width (and its colour, which follows the width).
inline QByteArray pngOfWidth(int width)
{
    QImage image(width, 7, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((width * 37) % 360, 200, 200));
    return encodedImage(image, "png");
}

} // namespace kelmar::testing
