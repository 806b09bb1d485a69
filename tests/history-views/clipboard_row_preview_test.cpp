#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_preview_lines.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

class RowPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(Settings::copySound.name, false);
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
    const QFont base;
    auto show = [&base](const ClipboardRecord& item) {
        const ClipboardRowLayout layout = ClipboardHistoryRowDelegate::layoutFor(item, base, 360);
        return Shown{layout.height, layout.preview.height(), layout.previewLines.join(QLatin1Char('\n'))};
    };
    const Shown one = show(shortItem);
    const Shown two = show(longItem);
    const int lineSpacing = QFontMetrics(ClipboardHistoryRowDelegate::previewFont(base)).lineSpacing();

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

// A preview is one line: a line break, a tab or another control character in it (as
// previews kept by other versions or computers may have) reads as a blank, and starts no
// line of its own, nor a taller one.
TEST(PreviewLinesTest, LineBreaksAndControlsReadAsOneBlank)
{
    QFont font;
    font.setPointSizeF(10);
    struct Case {
        const char* name;
        QString text;
    };
    for (const Case& each : {Case{"vertical tab", u"plain\vwords"_s}, Case{"form feed", u"plain\fwords"_s},
                             Case{"carriage return", u"plain\rwords"_s}, Case{"line feed", u"plain\nwords"_s},
                             Case{"both", u"plain\r\nwords"_s}, Case{"line separator", u"plain\u2028words"_s},
                             Case{"paragraph separator", u"plain\u2029words"_s}, Case{"tab", u"plain\twords"_s},
                             Case{"a control character", u"plain\u0001words"_s}, Case{"next line", u"plain\u0085words"_s},
                             Case{"a run of them, and at the ends", u"\v plain \f\r\n words\u2028"_s}}) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(oneLine(each.text), u"plain words"_s);
        EXPECT_EQ(previewLines(each.text, font, 300), QStringList{u"plain words"_s});
    }
    EXPECT_EQ(oneLine(u"plain words, one line"_s), u"plain words, one line"_s);
}

// An image's title is built from parts; read right to left it keeps them in order: the
// title first (rightmost), then the separator, then the size, itself left to right.
// The meta line names the source application when it is known; otherwise it says no
// more than the kind badge does (never "Image · Image").
TEST(RowSourceTextTest, TheApplicationOrNothing)
{
    const struct {
        ClipboardKind kind;
        std::optional<QString> source;
        QString expected;
    } cases[] = {
        {ClipboardKind::image, std::nullopt, QString()},
        {ClipboardKind::text, std::nullopt, QString()},
        {ClipboardKind::richText, QStringLiteral("  "), QString()},
        {ClipboardKind::image, QStringLiteral("GIMP"), QStringLiteral("GIMP")},
        {ClipboardKind::text, QStringLiteral("Firefox"), QStringLiteral("Firefox")},
    };
    for (const auto& each : cases) {
        ClipboardRecord record;
        record.kind = each.kind;
        record.sourceApp = each.source;
        EXPECT_EQ(ClipboardHistoryRowDelegate::sourceText(record), each.expected)
            << static_cast<int>(each.kind) << " " << each.source.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(ImageTitleTest, PartsKeepTheirOrderRightToLeft)
{
    ClipboardL10n::install(); // history texts are translated through the installed tables
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ar"));
    ClipboardRecord image;
    image.kind = ClipboardKind::image;
    image.preview = QString::fromUtf8("Copied image \u2022 320 \u00D7 200");
    const QString title = image.localizedPreview();
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    ASSERT_TRUE(title.startsWith(QString::fromUtf8("صورة منسوخة"))) << title.toStdString();

    QTextLayout layout(title);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    // Where the second character of a part stands on screen (away from the edges of the
    // isolated run, where a cursor position belongs to both sides).
    const auto xOf = [&](const QString& part) {
        const int at = static_cast<int>(title.indexOf(part));
        EXPECT_GE(at, 0) << part.toStdString();
        return line.cursorToX(at + 1);
    };
    EXPECT_GT(xOf(QString::fromUtf8("صورة")), xOf(QString::fromUtf8(" \u2022 ")));
    EXPECT_GT(xOf(QString::fromUtf8(" \u2022 ")), xOf(QStringLiteral("320")));
    EXPECT_GT(xOf(QStringLiteral("200")), xOf(QStringLiteral("320")));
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
