/*
 * Tests a store of per-row pictures: Canvas paints rows through ClipboardRowPictures::draw, whose
 * callback runs only when a row must really be painted, so counting its calls tells a fresh paint
 * from a copy of a kept picture. The tests check that a row drawn again with the same id, look,
 * size and pixel ratio is copied, even at another place. They check that a change in any of these
 * paints the row anew and keeps that new picture. They also check that keepOnly and a size budget
 * limit what is kept.
 */
#include "widgets/clipboard_row_pictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Paints rows through the pictures onto a canvas and counts how often a row was really
// painted (rather than copied from its kept picture).
struct Canvas {
    ClipboardRowPictures pictures;
    QImage image{200, 100, QImage::Format_ARGB32_Premultiplied};
    int paints = 0;

    void draw(const QUuid& id, const QRect& rect, const QByteArray& look, const QColor& color, qreal ratio = 1)
    {
        // Filling white before each draw shows that pixels outside the row's rect stay untouched.
        image.fill(Qt::white);
        QPainter painter(&image);
        pictures.draw(painter, rect, ratio, id, look, [&](QPainter& row, const QRect& area) {
            ++paints;
            // The colour tells which paint is on screen: a copy keeps the first colour even when a
            // later call passes another.
            row.fillRect(area.adjusted(2, 2, -2, -2), color);
        });
    }
};

// Version-5 ids from fixed names are the same on every run and differ from each other.
const QUuid first = QUuid::createUuidV5(QUuid(), QStringLiteral("first"));
const QUuid second = QUuid::createUuidV5(QUuid(), QStringLiteral("second"));

TEST(RowPictures, ARowPaintedAgainAsItWasIsCopiedFromItsPicture)
{
    Canvas canvas;
    canvas.draw(first, QRect(10, 20, 80, 30), QByteArrayLiteral("look"), Qt::blue);
    const QImage painted = canvas.image;
    canvas.draw(first, QRect(10, 20, 80, 30), QByteArrayLiteral("look"), Qt::red);
    EXPECT_EQ(canvas.paints, 1);
    EXPECT_EQ(canvas.image, painted);
    // (50, 35) lies inside the inset fill of the row at (10, 20, 80, 30), which covers x 12 to 87
    // and y 22 to 47.
    EXPECT_EQ(canvas.image.pixelColor(50, 35), QColor(Qt::blue));
    EXPECT_EQ(canvas.image.pixelColor(5, 5), QColor(Qt::white)); // only the row's place

    // Elsewhere in the list (a scroll, a slide), the same picture.
    canvas.draw(first, QRect(60, 60, 80, 30), QByteArrayLiteral("look"), Qt::red);
    EXPECT_EQ(canvas.paints, 1);
    // At (60, 60, 80, 30) the inset fill covers x 62 to 137 and y 62 to 87, so (100, 75) is blue
    // only if the kept picture was copied there.
    EXPECT_EQ(canvas.image.pixelColor(100, 75), QColor(Qt::blue));
}

TEST(RowPictures, AnyChangeOfTheLookOrTheSizePaintsTheRowAnew)
{
    struct Case {
        const char* what;
        QUuid id;
        QRect rect;
        QByteArray look;
        qreal ratio;
    };
    const QRect place(10, 20, 80, 30);
    for (const Case& change : {Case{"another look", first, place, QByteArrayLiteral("pinned"), 1},
                               Case{"another width", first, place.adjusted(0, 0, 10, 0), QByteArrayLiteral("look"), 1},
                               Case{"another height", first, place.adjusted(0, 0, 0, 12), QByteArrayLiteral("look"), 1},
                               Case{"another pixel ratio", first, place, QByteArrayLiteral("look"), 2},
                               Case{"another row", second, place, QByteArrayLiteral("look"), 1}}) {
        SCOPED_TRACE(change.what);
        Canvas canvas;
        canvas.draw(first, place, QByteArrayLiteral("look"), Qt::blue);
        canvas.draw(change.id, change.rect, change.look, Qt::red, change.ratio);
        EXPECT_EQ(canvas.paints, 2);
        EXPECT_EQ(canvas.image.pixelColor(change.rect.center()), QColor(Qt::red));
        // And that new look is what is kept now.
        canvas.draw(change.id, change.rect, change.look, Qt::green, change.ratio);
        EXPECT_EQ(canvas.paints, 2);
        // Green was passed but red shows, so the picture made for the change replaced the first
        // one.
        EXPECT_EQ(canvas.image.pixelColor(change.rect.center()), QColor(Qt::red));
    }
}

TEST(RowPictures, KeepsOnlyWhatItIsToldAndWhatItsBudgetHolds)
{
    Canvas canvas;
    canvas.draw(first, QRect(0, 0, 80, 30), QByteArrayLiteral("look"), Qt::blue);
    canvas.draw(second, QRect(0, 40, 80, 30), QByteArrayLiteral("look"), Qt::blue);
    EXPECT_EQ(canvas.pictures.count(), 2);
    // Pictures whose ids are not listed are dropped, so the first row must be painted again, and
    // paints reaches 3.
    canvas.pictures.keepOnly({second});
    EXPECT_EQ(canvas.pictures.count(), 1);
    canvas.draw(first, QRect(0, 0, 80, 30), QByteArrayLiteral("look"), Qt::red);
    EXPECT_EQ(canvas.paints, 3);

    // A budget of about three screens of a 100 x 20 list: a few dozen rows of 100 x 10
    // at most, however many are drawn.
    ClipboardRowPictures small;
    small.setBudgetFor(QSize(100, 20), 1);
    QImage target(100, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    for (int row = 0; row < 200; ++row)
        small.draw(painter, QRect(0, 0, 100, 10), 1, QUuid::createUuid(), QByteArrayLiteral("look"),
                   [](QPainter& on, const QRect& area) { on.fillRect(area, Qt::gray); });
    // Each of the 200 rows has a new id, so none is reused; the count still stays between 1 and
    // 100.
    EXPECT_LE(small.count(), 100);
    EXPECT_GT(small.count(), 0);
}

} // namespace
} // namespace kelmar
