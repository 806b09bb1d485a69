// Copied text shows its emoji as the desktop's other programs do: in the colour emoji font,
// a joined sequence as one picture, a symbol that is text by default as text. With
// KELMAR_EMOJI_SNAPSHOTS set to a folder, the pictures are saved there.
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_emoji.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QDir>
#include <QLineEdit>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");   // 👨‍👩‍👧
const QString rainbowFlag = QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308");        // 🏳️‍🌈
const QString smile = QStringLiteral("\U0001F600");                                    // 😀
const QString redHeart = QStringLiteral("\u2764\uFE0F");                               // ❤️
// Faces and hearts only: the smiles are yellow, the hearts red; nothing else of the
// windows is drawn in those colours in the light desktop look.
const QString copied = smile + smile + smile + QStringLiteral(" joy ") + redHeart + redHeart;

// The pixels of a picture in the smiles' yellow.
int yellowPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor color = picture.pixelColor(x, y);
            if (color.hsvSaturationF() > 0.55f && color.valueF() > 0.6f && color.hsvHue() >= 38 && color.hsvHue() <= 58)
                ++count;
        }
    return count;
}

void keep(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("KELMAR_EMOJI_SNAPSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// The glyphs a text is drawn with, font by font.
QList<std::pair<QString, qsizetype>> glyphsOf(const QString& text)
{
    QTextLayout layout(text, QFont());
    layout.setFormats(ClipboardEmoji::formats(text));
    layout.beginLayout();
    layout.createLine().setLineWidth(10'000);
    layout.endLayout();
    QList<std::pair<QString, qsizetype>> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs.append({run.rawFont().familyName(), run.glyphIndexes().size()});
    return glyphs;
}

class EmojiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ClipboardEmoji::colorFamily().isEmpty())
            GTEST_SKIP() << "No colour emoji font is installed (fonts-noto-color-emoji).";
        UserDefaults::standard().setBool(QLatin1String(Settings::copySound.name), false);
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Light"));
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
    }
    void TearDown() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
    }

    std::unique_ptr<ClipboardModel> model_;
};

TEST_F(EmojiTest, TheClustersADesktopDrawsAsPicturesAreTheEmoji)
{
    struct Case {
        QString text;
        QList<std::pair<qsizetype, qsizetype>> emoji;
    };
    const QList<Case> cases = {
        {QStringLiteral("plain text, 12 > 3 © ™"), {}},
        {smile, {{0, 2}}},
        {QStringLiteral("a ") + smile + QStringLiteral(" b"), {{2, 2}}},
        {family, {{0, family.size()}}},
        {rainbowFlag, {{0, rainbowFlag.size()}}},
        {QStringLiteral("\U0001F1E9\U0001F1EA"), {{0, 4}}},                  // a flag: two regional indicators
        {QStringLiteral("\U0001F44D\U0001F3FD"), {{0, 4}}},                  // a thumb with a skin tone
        {QStringLiteral("1\uFE0F\u20E3"), {{0, 3}}},                        // a keycap
        {QStringLiteral("\u2764"), {}},                                     // a heart is text by default
        {redHeart, {{0, 2}}},                                               // unless asked for as emoji
        {QStringLiteral("\u263A"), {}},                                     // ☺
        {QStringLiteral("\U0001F600\uFE0E"), {}},                           // an emoji asked for as text
        {QStringLiteral("\u2197 \u2328 \u2713 \u2318"), {}},                // ↗ ⌨ ✓ ⌘: arrows and keys of the interface
        {smile + smile, {{0, 4}}},                                          // side by side: one run
    };
    for (const Case& each : cases)
        EXPECT_EQ(ClipboardEmoji::emojiRanges(each.text), each.emoji) << each.text.toStdString();
}

TEST_F(EmojiTest, AJoinedSequenceIsOnePictureOfTheColourFont)
{
    for (const QString& sequence : {family, rainbowFlag, smile, redHeart}) {
        const auto glyphs = glyphsOf(sequence);
        ASSERT_EQ(glyphs.size(), 1) << sequence.toStdString();
        EXPECT_EQ(glyphs.front().first, ClipboardEmoji::colorFamily()) << sequence.toStdString();
        EXPECT_EQ(glyphs.front().second, 1) << sequence.toStdString() << ": drawn as parts";
    }
    // Text around them keeps its own font.
    const auto glyphs = glyphsOf(QStringLiteral("ab ") + family + QStringLiteral(" cd"));
    qsizetype pictures = 0;
    qsizetype letters = 0;
    for (const auto& [font, count] : glyphs)
        (font == ClipboardEmoji::colorFamily() ? pictures : letters) += count;
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(letters, 6);
}

// Every place copied text shows: the history window's row and detail pane, the tray
// panel's row and detail panel, and the Edit dialog. Each shows the smiles in colour.
TEST_F(EmojiTest, CopiedTextShowsItsEmojiInColourWhereverItShows)
{
    const QByteArray bytes = copied.toUtf8();
    model_->add(ClipboardKind::text, copied, bytes, QStringLiteral("txt"));

    {
        ClipboardView view(*model_);
        new ClipboardAppearanceModifier(&view);
        view.resize(1000, 600);
        view.show();
        ASSERT_TRUE(testing::waitUntilSettled(view));
        QTest::keyClick(view.searchField(), Qt::Key_Down);
        ASSERT_TRUE(testing::waitUntilSettled(view));
        ASSERT_TRUE(view.selectedItem());
        QWidget* list = view.listView();
        const QImage row = list->grab().toImage();
        keep(view.grab().toImage(), QStringLiteral("history-window"));
        EXPECT_GT(yellowPixels(row), 60) << "the history row";
        auto* text = view.findChild<QWidget*>(QStringLiteral("detailText"));
        ASSERT_NE(text, nullptr);
        EXPECT_GT(yellowPixels(text->grab().toImage()), 100) << "the detail pane";
    }
    {
        ClipboardMenuHistoryViewContract contract;
        contract.model = model_.get();
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [](const ClipboardRecord&) {};
        ClipboardMenuHistoryView panel(contract);
        panel.show();
        ASSERT_TRUE(testing::waitUntilSettled(panel));
        keep(panel.grab().toImage(), QStringLiteral("tray-panel"));
        EXPECT_GT(yellowPixels(panel.grab().toImage()), 60) << "the tray row";
    }
    {
        ClipboardItemDetailView detail(*model_, model_->items().front(), 420, [](bool) {});
        detail.show();
        auto* text = detail.findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(testing::waitUntil([&] { return text->toPlainText() == copied; }, 5000));
        ASSERT_TRUE(testing::waitUntilSettled(detail));
        keep(detail.grab().toImage(), QStringLiteral("detail-panel"));
        EXPECT_GT(yellowPixels(text->grab().toImage()), 100) << "the tray's detail panel";
    }
    {
        ClipboardEditCopyDialog dialog(copied);
        dialog.show();
        ASSERT_TRUE(testing::waitUntilSettled(dialog));
        EXPECT_GT(yellowPixels(dialog.editor()->grab().toImage()), 100) << "the Edit dialog";
        // And an emoji typed there.
        dialog.editor()->setPlainText(QStringLiteral("typed "));
        dialog.editor()->moveCursor(QTextCursor::End);
        dialog.editor()->insertPlainText(smile + smile + smile);
        ASSERT_TRUE(testing::waitUntilSettled(dialog));
        keep(dialog.grab().toImage(), QStringLiteral("edit-dialog"));
        EXPECT_GT(yellowPixels(dialog.editor()->grab().toImage()), 100) << "an emoji typed in the Edit dialog";
    }
}

} // namespace
} // namespace kelmar
