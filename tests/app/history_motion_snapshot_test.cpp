// Pictures of the history window's motion for a person to look at, taken halfway through
// each change and at rest (the Settings modal and "Copy Again" included), in Native Light,
// Native Dark, a curated theme and Arabic: set KELMAR_MOTION_SNAPSHOTS to a folder.
#include "app/clipboard_main_content_view.h"
#include "appearance/clipboard_crossfade.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_filter_chip_bar.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_pro_filter.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include "history_picture_looks.h"

#include "support/wait_until.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFrame>
#include <QHoverEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Lets the event loop run for a while: a picture halfway through a motion is taken by time.
void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    testing::waitUntil([&clock, milliseconds] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

TEST(HistoryMotionSnapshots, HalfwayAndAtRestInFourLooks)
{
    const QByteArray folder = qgetenv("KELMAR_MOTION_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_MOTION_SNAPSHOTS is not set";
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    auto model = std::make_unique<ClipboardModel>();
    ASSERT_TRUE(model->storageIsReady());
    for (const char* text : {"https://example.com/quarterly/report?id=42", "git status --short && git log --oneline -5",
                             "Meeting notes: the quarterly review moves to Thursday; bring the draft summary",
                             "{\"name\": \"Kelmar\", \"items\": [1, 2, 3]}", "Short note", "Second short note",
                             "An address: 12 Harbour Road, Springfield"})
        model->add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
    model->togglePin(model->items()[4]);

    // A stand-in Settings sheet: a card with a heading, enough to see the modal move.
    ClipboardMainContentServices services;
    services.makeSettingsSheet = [](ClipboardModel&, const QString&, auto, auto) -> QWidget* {
        auto* sheet = new QFrame;
        sheet->setAutoFillBackground(true);
        sheet->setFixedSize(560, 420);
        auto* column = new QVBoxLayout(sheet);
        column->addWidget(new QLabel(QStringLiteral("Settings")), 0, Qt::AlignTop);
        return sheet;
    };
    ClipboardMainContentView::setServices(services);

    for (const testing::HistoryPictureLook& look : testing::historyPictureLooks) {
        testing::useHistoryPictureLook(look);
        QMainWindow window;
        window.setCentralWidget(new ClipboardMainContentView(*model, nullptr));
        window.resize(1000, 640);
        window.show();
        auto* history = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
        ClipboardHistoryListView* list = history->listView();
        const auto save = [&](const char* what) {
            EXPECT_TRUE(window.grab().save(QString::fromUtf8(folder) + QStringLiteral("/motion-%1-%2.png")
                                                                           .arg(QString::fromUtf8(what),
                                                                                QString::fromUtf8(look.name))));
        };
        const auto atRest = [&] {
            testing::waitUntil([&] { return !list->listMotion()->isMoving() && !history->chipBar()->isHighlightMoving(); },
                               3000);
            runFor(400);
        };
        runFor(500);
        save("rest");

        // The pointer on a row, then a click on another: hover, selection and "Copied ✓".
        const auto hoverRow = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QHoverEvent hover(QEvent::HoverMove, rect.center(), list->viewport()->mapToGlobal(rect.center()),
                              rect.center() - QPoint(0, 1));
            QCoreApplication::sendEvent(list->viewport(), &hover);
        };
        hoverRow(5);
        runFor(70);
        save("hover-halfway");
        atRest();
        save("hover-rest");
        history->copy(history->rows()[2].item.id);
        runFor(90);
        save("copy-halfway");
        atRest();
        save("copy-rest");

        // A chip: the highlight slides and the rows filter.
        history->chipBar()->chips()[3]->click();
        runFor(110);
        save("filter-halfway");
        atRest();
        save("filter-rest");
        history->chipBar()->chips()[0]->click();
        atRest();

        // A new copy slides in from above.
        model->add(ClipboardKind::text, QStringLiteral("A fresh copy arrives"), QByteArray("A fresh copy arrives"),
                   QStringLiteral("txt"));
        runFor(120);
        save("add-halfway");
        atRest();
        save("add-rest");

        // A row pinned under the pointer: it moves up, its pin leans and bounces.
        hoverRow(6);
        if (const std::optional<QUuid> hovered = list->hoveredID())
            if (const std::optional<ClipboardRecord> record = history->listModel()->recordWithID(*hovered))
                model->togglePin(*record);
        runFor(150);
        save("pin-halfway");
        atRest();
        save("pin-rest");

        // "Copy Again" in the detail pane fading over to "Copied ✓".
        history->detailPreview()->copyAgain();
        runFor(90);
        save("copy-again-halfway");
        atRest();
        testing::waitUntil([&] { return !ClipboardCrossfade::over(history->detailPreview()->copyButton()); }, 3000);
        save("copy-again-rest");

        // The Settings modal growing in from 98 % as it fades, at rest, and going.
        auto* root = static_cast<ClipboardMainContentView*>(window.centralWidget());
        root->headerBar()->settingsButton()->click();
        runFor(60);
        save("modal-halfway");
        ASSERT_TRUE(root->settingsModal());
        testing::waitUntil([&] { return !root->settingsModal()->isMoving(); }, 3000);
        save("modal-rest");
        root->dismissSettings();
        runFor(60);
        save("modal-closing");
        runFor(400);

        // A deletion fades the row out while the others close up.
        model->remove(model->items()[2]);
        runFor(120);
        save("delete-halfway");
        atRest();
        save("delete-rest");
        model->togglePin(model->items()[3]);
        model->remove(model->items()[0]);
        atRest();
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    ClipboardMainContentView::setServices({});
}

} // namespace
} // namespace kelmar
