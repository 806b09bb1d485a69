#include "history-views/clipboard_row.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"

#include "support/thread_recording_keychain.h"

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
        Keychain::setShared(std::make_shared<testing::ThreadRecordingKeychain>());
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
        auto* preview = row.findChild<QLabel*>(QStringLiteral("rowPreview"));
        return Shown{row.sizeHint().height(), preview->height(), preview->text()};
    };
    const Shown one = show(shortItem);
    const Shown two = show(longItem);
    const int lineSpacing = QFontMetrics(ClipboardRow(*model_, longItem, false, std::nullopt, [] {})
                                             .findChild<QLabel*>(QStringLiteral("rowPreview"))
                                             ->font())
                                .lineSpacing();

    EXPECT_EQ(one.text, QStringLiteral("Short one"));
    EXPECT_GE(two.previewHeight, 2 * lineSpacing);
    EXPECT_GE(two.rowHeight - one.rowHeight, lineSpacing);
    EXPECT_EQ(two.text.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(two.text.endsWith(QChar(0x2026))) << two.text.toStdString();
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
