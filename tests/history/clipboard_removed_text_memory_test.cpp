#include "clipboard_model_fixture.h"

#include "platform/freed_memory_wipe.h"
#include "support/await_task.h"
#include "support/process_memory_scan.h"

#include <QCoreApplication>
#include <QEvent>

namespace kelmar {
namespace {

using testing::ClipboardModelTest;
using testing::HiddenText;
using testing::awaitTask;
using testing::foundInProcessMemory;

// Texts copied, read, searched and then deleted or cleared leave nothing behind in the
// process's memory, while the text of an item still in the history is found there (so
// the scan does see what it looks for).
TEST_F(ClipboardModelTest, RemovedTextsAreNotLeftInTheProgramsMemory)
{
    ASSERT_TRUE(FreedMemoryWipe::isOn());
    const HiddenText kept = HiddenText::make("kept-pinned");
    const HiddenText loadedDeleted = HiddenText::make("loaded-deleted");
    const HiddenText loadedCleared = HiddenText::make("loaded-cleared");
    const HiddenText capturedCleared = HiddenText::make("captured-cleared");
    const HiddenText editedCleared = HiddenText::make("edited-cleared");
    const std::vector<HiddenText> all{kept, loadedDeleted, loadedCleared, capturedCleared, editedCleared};

    // Three items saved by an earlier run: their previews are read from the index.
    writeIndex({text(kept.reveal(), 30, true), text(loadedDeleted.reveal(), 20), text(loadedCleared.reveal(), 10)});
    auto model = start();
    ASSERT_EQ(model->items().size(), 3u);
    model->addItem(ClipboardKind::text, capturedCleared.reveal(), std::nullopt, capturedCleared.reveal(),
                   QStringLiteral("txt"));
    model->saveEditedText(editedCleared.reveal());
    model->waitForSaves();
    ASSERT_EQ(model->items().size(), 5u);

    // Every item read as the views read it, and searched for.
    for (const ClipboardRecord& record : std::vector<ClipboardRecord>(model->items())) {
        EXPECT_FALSE(awaitTask(model->loadFullText(record)).isEmpty());
        EXPECT_FALSE(awaitTask(model->loadTextStart(record, 10)).text.isEmpty());
        EXPECT_TRUE(awaitTask(model->loadTextCounts(record)));
        EXPECT_TRUE(awaitTask(model->loadPayload(record)));
    }
    model->setSearch(QStringLiteral("-"));
    EXPECT_EQ(model->filteredItems().size(), 5u);
    model->setSearch(QString());
    // What the event loop deletes later (the watchers of the reads just awaited) goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto find = [&](const QString& label) {
        return std::find_if(model->items().begin(), model->items().end(),
                            [&](const ClipboardRecord& record) { return record.preview.text().startsWith(label); });
    };
    model->remove(*find(loadedDeleted.label()));
    model->waitForSaves();
    EXPECT_EQ(foundInProcessMemory(all), (QStringList{kept.label(), loadedCleared.label(), capturedCleared.label(),
                                                     editedCleared.label()}));

    model->clearAll();
    model->waitForSaves();
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(foundInProcessMemory(all), QStringList{kept.label()});
}

} // namespace
} // namespace kelmar
