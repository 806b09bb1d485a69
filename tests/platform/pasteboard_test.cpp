#include "platform/pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(Pasteboard, EachWriteReplacesTheContentAndCountsOnce)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QSignalSpy changes(&pasteboard, &Pasteboard::changed);

    const qint64 start = pasteboard.changeCount();
    pasteboard.writeText(u"plain"_s);
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(clipboard->text(), u"plain"_s);

    pasteboard.writeRichText("{\\rtf1 rich}", u"rich"_s);
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    const QMimeData* rich = clipboard->mimeData();
    EXPECT_EQ(rich->data(u"text/rtf"_s), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(rich->data(u"application/rtf"_s), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(rich->text(), u"rich"_s);

    pasteboard.writeRichText("{\\rtf1 only}", std::nullopt);
    EXPECT_FALSE(clipboard->mimeData()->hasText());

    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    pasteboard.writePng(png);
    const QMimeData* picture = clipboard->mimeData();
    EXPECT_EQ(picture->data(u"image/png"_s), png);
    EXPECT_FALSE(picture->hasText());
    EXPECT_EQ(qvariant_cast<QImage>(picture->imageData()).size(), QSize(4, 3));
    EXPECT_EQ(pasteboard.changeCount(), start + 4);

    // Not an image: kept as bytes, no image offered.
    pasteboard.writePng("not a png");
    EXPECT_EQ(clipboard->mimeData()->data(u"image/png"_s), QByteArray("not a png"));
    EXPECT_FALSE(clipboard->mimeData()->hasImage());

    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.changeCount(), start + 5);
    EXPECT_EQ(changes.count(), 5);
}

TEST(Pasteboard, OtherWritesToTheClipboardAreCounted)
{
    // Each outside change moves the counter on (X11 may announce a clear twice, which
    // only matters in that the count differs from before).
    Pasteboard& pasteboard = Pasteboard::general();
    const qint64 start = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(u"from elsewhere"_s);
    QCoreApplication::processEvents();
    const qint64 afterText = pasteboard.changeCount();
    EXPECT_GT(afterText, start);
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    EXPECT_GT(pasteboard.changeCount(), afterText);
}

} // namespace
} // namespace kelmar
