#include "history-views/clipboard_preview_lines.h"
#include "history-views/clipboard_preview_text.h"
#include "history-views/clipboard_row.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

class RowPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(ClipboardModel::copySoundKey, false);
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
    }

    ClipboardRecord add(const QString& text)
    {
        model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        return model_->items().front();
    }

    std::unique_ptr<ClipboardModel> model_;
};

TEST_F(RowPreviewTest, LongPreviewsTakeTwoFullLinesAndEndInAnEllipsis)
{
    const ClipboardRecord shortItem = add(QStringLiteral("Short one"));
    const ClipboardRecord longItem = add(QStringLiteral(
        "{\"name\": \"Kelmar\", \"version\": 3, \"features\": [\"history\", \"pins\", \"search\"], \"settings\": "
        "{\"theme\": \"dark\", \"limit\": 500}, \"more\": \"a long line that goes well past two lines\"}"));

    struct Shown {
        int rowHeight;
        int previewHeight;
        QString text;
    };
    auto show = [this](const ClipboardRecord& item) {
        ClipboardRow row(*model_, item, false, std::nullopt, [] {});
        row.resize(360, row.sizeHint().height());
        row.show();
        QCoreApplication::processEvents(); // the layout takes the preview's new height
        auto* preview = row.findChild<ClipboardPreviewText*>(QStringLiteral("rowPreview"));
        return Shown{row.sizeHint().height(), preview->height(), preview->shownText()};
    };
    const Shown one = show(shortItem);
    const Shown two = show(longItem);
    const int lineSpacing = QFontMetrics(ClipboardRow(*model_, longItem, false, std::nullopt, [] {})
                                             .findChild<ClipboardPreviewText*>(QStringLiteral("rowPreview"))
                                             ->font())
                                .lineSpacing();

    EXPECT_EQ(one.text, QStringLiteral("Short one"));
    EXPECT_GE(two.previewHeight, 2 * lineSpacing);
    EXPECT_GE(two.rowHeight - one.rowHeight, lineSpacing);
    EXPECT_EQ(two.text.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(two.text.endsWith(QChar(0x2026))) << two.text.toStdString();
}

// What the two lines hold, however long the text and whatever its characters.
TEST(PreviewLinesTest, TwoLinesAtMostWithTheRestElided)
{
    QFont font;
    font.setPointSizeF(10);
    const int width = 200;
    const QFontMetricsF metrics(font);
    struct Case {
        const char* name;
        QString text;
        int lines;
        bool ellipsis;
        QString lastLineEnds;
    };
    const QString zeroWidth(600, QChar(0x200B));
    for (const Case& each : {
             Case{"empty", QString(), 0, false, QString()},
             Case{"short", QStringLiteral("Short one"), 1, false, QStringLiteral("one")},
             Case{"long words", QStringLiteral("lorem ipsum ").repeated(40), 2, true, QString()},
             Case{"one long link", QStringLiteral("https://example.com/") + QString(480, QLatin1Char('x')), 2, true,
                  QString()},
             // Wider than two lines of the narrowest characters, yet shown in one line:
             // the words after the invisible ones are still found.
             Case{"invisible characters", zeroWidth + QStringLiteral("visible end"), 1, false,
                  QStringLiteral("visible end")},
         }) {
        SCOPED_TRACE(each.name);
        const QStringList lines = previewLines(each.text, font, width);
        ASSERT_EQ(lines.size(), each.lines) << lines.join(u'|').toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width + 1) << line.toStdString();
        if (lines.isEmpty())
            continue;
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), each.ellipsis);
        if (!each.lastLineEnds.isEmpty()) {
            EXPECT_TRUE(lines.last().endsWith(each.lastLineEnds)) << lines.last().toStdString();
        }
    }
}

TEST_F(RowPreviewTest, EmptyStateStaysCentredWhenTheListGrows)
{
    ClipboardView view(*model_);
    view.resize(400, 300);
    view.show();
    view.resize(1190, 706);
    auto* title = view.findChild<QLabel*>(QStringLiteral("emptyTitle"));
    ASSERT_NE(title, nullptr);
    QWidget* block = title->parentWidget();
    EXPECT_EQ(block->width(), block->parentWidget()->width());
}

} // namespace
} // namespace kelmar
