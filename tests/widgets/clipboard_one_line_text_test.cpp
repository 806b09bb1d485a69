#include "widgets/clipboard_one_line_text.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// The runs of columns with ink in a picture of black text on white, left to right: where
// each begins and ends and its tallest column.
struct InkRun {
    int left = 0;
    int right = 0;
    int height = 0;
};

std::vector<InkRun> inkRuns(const QImage& picture)
{
    std::vector<InkRun> runs;
    bool inRun = false;
    for (int x = 0; x < picture.width(); ++x) {
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            inked += qGray(picture.pixel(x, y)) < 110 ? 1 : 0;
        if (inked > 0 && !inRun)
            runs.push_back({x, x, 0});
        if (inked > 0) {
            runs.back().right = x;
            runs.back().height = std::max(runs.back().height, inked);
        }
        inRun = inked > 0;
    }
    return runs;
}

// A text from data that is too long reads in its own direction with its "…" after where it
// is cut, and lies at the interface's leading edge: a name in Latin letters in a
// right-to-left interface reads left to right (its "…" on the right), an Arabic one in a
// left-to-right interface right to left (its "…" on the left).
TEST(OneLineText, ALongTextIsCutAtItsEndAndReadsInItsOwnDirection)
{
    struct Case {
        const char* name;
        QString text;
        Qt::LayoutDirection interface;
        bool dotsOnTheRight;
    };
    const QString latin = u"Maximilian Alexander Wolfgang von Humboldt-Lichtenstein"_s;
    const QString arabic = u"محمد عبد الرحمن بن عبد الله الهاشمي القرشي المكي المدني"_s;
    for (const Case& row : {Case{"Latin, left to right", latin, Qt::LeftToRight, true},
                            Case{"Latin, right to left", latin, Qt::RightToLeft, true},
                            Case{"Arabic, right to left", arabic, Qt::RightToLeft, false},
                            Case{"Arabic, left to right", arabic, Qt::LeftToRight, false}}) {
        SCOPED_TRACE(row.name);
        QImage picture(400, 30, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QFont font;
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The painter reads in the interface's direction, as a painted list's delegate sets it.
        painter.setLayoutDirection(row.interface);
        const QRect box(10, 0, 200, 30);
        ClipboardOneLineText::draw(painter, box, row.text, row.interface);
        painter.end();
        EXPECT_TRUE(ClipboardOneLineText::shown(QFontMetrics(font), row.text, box.width()).endsWith(QChar(0x2026)));

        const std::vector<InkRun> runs = inkRuns(picture);
        ASSERT_GE(runs.size(), 4u);
        // The three dots of "…" (three short, narrow runs of ink) on the side the text is
        // cut, and letters on the other.
        const auto threeDots = [&runs](bool onTheRight) {
            for (size_t index = 0; index < 3; ++index) {
                const InkRun& run = onTheRight ? runs[runs.size() - 1 - index] : runs[index];
                if (run.height > 3 || run.right - run.left > 3)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(threeDots(row.dotsOnTheRight)) << "the \"…\" is not where the text is cut";
        EXPECT_FALSE(threeDots(!row.dotsOnTheRight));
        // At the leading edge of the box.
        if (row.interface == Qt::LeftToRight) {
            EXPECT_LE(runs.front().left, box.left() + 3);
        } else {
            EXPECT_GE(runs.back().right, box.right() - 3);
        }
    }
}

} // namespace
} // namespace kelmar
