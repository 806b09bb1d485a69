/*
 * Checks that the history keeps a record of a kind it does not know. The test stores an index
 * holding one known text record and one "video" record with extra keys and its own payload file,
 * then starts the model from that folder. The model must show the record as unsupported and refuse
 * to restore it. When a save or a pin later rewrites the index, the record must come back key for
 * key, with only isPinned changed, and its payload file must stay on disk.
 */
#include "clipboard_model_fixture.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;
using json = nlohmann::json;

// A record as a later version might write it: a kind this one does not know, a payload
// file of its own and keys of its own.
json laterVersionRecord(const QUuid& id)
{
    return json{{"id", uuidText(id).toStdString()},
                {"kind", "video"},
                {"preview", "holiday.mp4"},
                {"createdAt", ClipboardModelTest::startTime - 60},
                {"dataFile", (uuidText(id) + u".mp4"_s).toStdString()},
                {"isPinned", false},
                {"sourceApp", "Videos"},
                {"duration", 12.5},
                {"frames", {{"width", 640}, {"height", 480}}}};
}

json indexEntry(const QString& folder, const QUuid& id)
{
    // Reads the index through the same secure storage the model writes. A failed read fails the
    // test and returns an empty json, which never equals a record.
    const auto plain = ClipboardSecureStorage::read(folder + u"/history.json"_s);
    EXPECT_TRUE(plain);
    if (!plain)
        return {};
    for (const json& entry : json::parse(plain->toStdString()))
        if (entry.value("id", std::string()) == uuidText(id).toStdString())
            return entry;
    return {};
}

TEST_F(ClipboardModelTest, AnIndexRecordOfAnUnknownKindIsKeptShownAndWrittenBackUnchanged)
{
    const ClipboardRecord known = text(u"known"_s, 10);
    const QUuid laterID = QUuid::createUuid();
    const json later = laterVersionRecord(laterID);
    const QString laterFile = path(uuidText(laterID) + u".mp4"_s);
    ASSERT_TRUE(ClipboardSecureStorage::write("video bytes", laterFile));
    json index = json::array({json::parse(encodeRecord(known).dump()), later});
    ASSERT_TRUE(ClipboardSecureStorage::write(QByteArray::fromStdString(index.dump()), path(u"history.json"_s)));

    {
        auto model = start();
        ASSERT_TRUE(model->storageIsReady());
        ASSERT_EQ(model->items().size(), 2u);
        const ClipboardRecord shown = model->items()[1];
        EXPECT_EQ(shown.id, laterID);
        EXPECT_EQ(shown.kind, ClipboardKind::unsupported);
        EXPECT_EQ(shown.localizedPreview(), u"Unsupported item"_s);
        EXPECT_EQ(model->fullText(shown), u"Unsupported item"_s);
        EXPECT_FALSE(isTextKind(shown.kind)) << "offered for edit";

        // Never copied back: the clipboard and the item's place stay as they were.
        EXPECT_FALSE(model->restore(shown, false));
        EXPECT_EQ(model->message(),
                  u"This item was saved by a newer version of Kelmar Clipboard and cannot be copied back."_s);
        EXPECT_EQ(model->items()[1], shown);

        // A save for another reason writes it back as it was read.
        now_ = now_.addingSeconds(5);
        model->saveEditedText(u"new copy"_s);
        // Three items, the two read plus the new copy, show that the save really rewrote the
        // index.
        ASSERT_EQ(model->items().size(), 3u);
    }
    // Checked after the model's scope ends, the stored entry must equal the written json exactly,
    // including the keys this version does not know.
    EXPECT_EQ(indexEntry(folder_, laterID), later);
    EXPECT_TRUE(QFile::exists(laterFile));

    // Pinned, it keeps everything else.
    {
        auto model = start();
        ASSERT_EQ(model->items().size(), 3u);
        const auto found = std::find_if(model->items().begin(), model->items().end(),
                                        [&](const ClipboardRecord& item) { return item.id == laterID; });
        ASSERT_NE(found, model->items().end());
        model->togglePin(*found);
    }
    // The expected entry is the original with only isPinned flipped.
    json pinned = later;
    pinned["isPinned"] = true;
    EXPECT_EQ(indexEntry(folder_, laterID), pinned);
    EXPECT_TRUE(QFile::exists(laterFile));
}

} // namespace
} // namespace kelmar
