#include "platform/settings_registry.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_record_list.h"
#include "history/clipboard_model_fixture.h"

namespace kelmar {
namespace {

class ClipboardRecordListTest : public testing::ClipboardModelTest {
protected:
    std::unique_ptr<ClipboardModel> storeWith(const QStringList& texts)
    {
        auto store = start();
        for (const QString& text : texts) {
            now_ = now_.addingSeconds(1);
            store->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        }
        return store;
    }

    static QStringList previews(const ClipboardRecordList& list)
    {
        QStringList shown;
        for (const ClipboardRecord& record : list.records())
            shown << record.preview;
        return shown;
    }
};

// A list made before the store changes reads the store as it is now: moved records are
// found by identifier, changed ones read with their new fields, removed ones read as
// nothing, and no read ever reaches past the store's items.
TEST_F(ClipboardRecordListTest, ReadsTheStoreAsItIsAfterItChanged)
{
    auto store = storeWith({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    ClipboardRecordList list = ClipboardHistorySections::of(*store).recent;
    ASSERT_EQ(previews(list), QStringList({"third", "second", "first"}));
    const QUuid third = list.idAt(0);
    const QUuid first = list.idAt(2);

    // A new record on top moves every position by one.
    store->add(ClipboardKind::text, QStringLiteral("fourth"), QByteArray("fourth"), QStringLiteral("txt"));
    EXPECT_EQ(previews(list), QStringList({"third", "second", "first"}));
    EXPECT_EQ(list.at(0)->id, third);

    // Pinning changes a record's fields in place (and its place in the store's order).
    store->togglePin(*list.at(2));
    ASSERT_TRUE(list.at(2));
    EXPECT_TRUE(list.at(2)->isPinned);
    EXPECT_EQ(list.at(2)->id, first);

    // A removed record reads as nothing and drops out of records(); the others stay.
    store->remove(*list.at(1));
    EXPECT_FALSE(list.at(1));
    EXPECT_EQ(previews(list), QStringList({"third", "first"}));
    EXPECT_EQ(list.indexOf(first), 2u);
    EXPECT_FALSE(list.at(3));

    // Everything gone: every read is nothing.
    Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, false);
    store->clearAll();
    for (std::size_t index = 0; index < list.size(); ++index)
        EXPECT_FALSE(list.at(index)) << index;
}

// Two lists are equal when they hold the same records in the same order with the same
// fields, which is how the history list decides which rows to draw again.
TEST_F(ClipboardRecordListTest, EqualityFollowsIdentifiersOrderAndFields)
{
    auto store = storeWith({QStringLiteral("a"), QStringLiteral("b")});
    const ClipboardRecordList before = ClipboardHistorySections::of(*store).recent;
    EXPECT_EQ(ClipboardHistorySections::of(*store).recent, before);

    Settings::write(UserDefaults::standard(), Settings::sortOrder, QStringLiteral("Oldest first"));
    EXPECT_NE(ClipboardHistorySections::of(*store).recent, before);
    Settings::write(UserDefaults::standard(), Settings::sortOrder, QStringLiteral("Newest first"));
    EXPECT_EQ(ClipboardHistorySections::of(*store).recent, before);

    // Copied back: the same record at a new time, still on top.
    now_ = now_.addingSeconds(5);
    store->restore(*before.at(0), false);
    const ClipboardRecordList after = ClipboardHistorySections::of(*store).recent;
    EXPECT_EQ(after.idAt(0), before.idAt(0));
    EXPECT_EQ(after.idAt(1), before.idAt(1));
    EXPECT_NE(after, before);
}

} // namespace
} // namespace kelmar
