// The rows of the history window and of the tray panel keep pictures of themselves;
// nothing they keep holds a copied text, and a removed item's picture goes with it.
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model_fixture.h"
#include "platform/freed_memory_wipe.h"
#include "support/process_memory_scan.h"
#include "support/settled_surface.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace kelmar {
namespace {

using testing::ClipboardModelTest;
using testing::HiddenText;
using testing::foundInProcessMemory;

// Texts shown in painted rows and then deleted or cleared are not left in the process's
// memory, neither while the window stays open nor once it is closed; the text of an item
// still in the history is found (so the scan does see what it looks for).
TEST_F(ClipboardModelTest, PaintedRowsKeepNoTextOfRemovedItems)
{
    ASSERT_TRUE(FreedMemoryWipe::isOn());
    const HiddenText kept = HiddenText::make("kept-pinned");
    const HiddenText deleted = HiddenText::make("shown-deleted");
    const HiddenText cleared = HiddenText::make("shown-cleared");
    const std::vector<HiddenText> all{kept, deleted, cleared};

    auto model = start();
    for (const HiddenText& text : {kept, deleted, cleared})
        model->saveEditedText(text.reveal());
    model->togglePin(model->items().back());
    ASSERT_EQ(model->items().size(), 3u);

    // Both lists show every row and paint it at rest, so each row keeps its picture.
    auto window = std::make_unique<ClipboardView>(*model);
    window->resize(1190, 800);
    window->show();
    ClipboardMenuHistoryViewContract contract;
    contract.model = model.get();
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    contract.showDetail = [](const ClipboardRecord&) {};
    contract.hideDetail = [] {};
    auto panel = std::make_unique<ClipboardMenuHistoryView>(contract);
    panel->show();
    for (QWidget* surface : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(panel.get())}) {
        ASSERT_TRUE(testing::waitUntilSettled(*surface));
        (void)surface->grab();
    }

    const auto find = [&](const HiddenText& text) {
        return *std::find_if(model->items().begin(), model->items().end(),
                             [&](const ClipboardRecord& record) { return record.preview.text().startsWith(text.label()); });
    };
    const auto repaint = [&] {
        for (QWidget* surface : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(panel.get())}) {
            if (!surface->isVisible())
                continue;
            ASSERT_TRUE(testing::waitUntilSettled(*surface));
            (void)surface->grab();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    model->remove(find(deleted));
    model->waitForSaves();
    repaint();
    EXPECT_EQ(foundInProcessMemory(all), (QStringList{kept.label(), cleared.label()}));

    // The panel closes (its list waits for its next opening) before the rest is cleared.
    panel->panelDidClose();
    panel->hide();
    model->clearAll();
    model->waitForSaves();
    repaint();
    EXPECT_EQ(foundInProcessMemory(all), QStringList{kept.label()});

    window.reset();
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(foundInProcessMemory(all), QStringList{kept.label()});
}

} // namespace
} // namespace kelmar
