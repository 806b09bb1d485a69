// Pictures for a person to look at, in Native Light, Native Dark, a curated theme, Arabic
// and German: a two-colour palette picture (orange on navy) in its history row, the detail
// pane with its copy date, and the tray panel and the detail panel after a copy of an item
// whose content cannot be read. Set KELMAR_HISTORY_SNAPSHOTS to a folder.
#include "app/clipboard_main_content_view.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history-views/clipboard_history_list_view.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

struct Look {
    const char* name;
    const char* mode;
    const char* language;
};

const Look looks[] = {{"native-light", "Native Light", "en"},
                      {"native-dark", "Native Dark", "en"},
                      {"curated", "Curated", "en"},
                      {"arabic", "Native Light", "ar"},
                      {"german", "Native Dark", "de"}};

// Stripes of orange and navy in a 1-bit palette PNG.
QByteArray twoColourPicture()
{
    QImage picture(600, 360, QImage::Format_Mono);
    picture.setColorTable({qRgb(0, 0, 128), qRgb(255, 140, 0)});
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, ((x + y) / 40) % 2);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

TEST(HistoryPicturesAndRefusals, Snapshots)
{
    const QString folder = qEnvironmentVariable("KELMAR_HISTORY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_HISTORY_SNAPSHOTS is not set";
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Settings::copySound.name, false);
    defaults.setBool(u"clipboard.onboarding.completed"_s, true);
    defaults.setString(u"clipboard.theme.curated"_s, u"Crimson Rose"_s);
    ClipboardModel model;
    ASSERT_TRUE(model.storageIsReady());
    model.add(ClipboardKind::text, u"a note whose saved content is gone"_s, QByteArray("gone"), u"txt"_s);
    model.add(ClipboardKind::image, u"Copied image \u2022 600 \u00D7 360"_s, twoColourPicture(), u"png"_s);
    model.waitForSaves();
    ClipboardRecord gone;
    for (const ClipboardRecord& record : model.items())
        if (record.kind == ClipboardKind::text)
            gone = record;
    ASSERT_TRUE(QFile::remove(ClipboardModel::historyFolder() + u"/"_s + *gone.dataFile));

    for (const Look& look : looks) {
        defaults.setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        defaults.setString(u"clipboard.language"_s, QString::fromUtf8(look.language));
        const QString name = QString::fromUtf8(look.name);

        // The history window with the picture selected: its row thumbnail, the pane's picture and date.
        QMainWindow window;
        auto* content = new ClipboardMainContentView(model, nullptr);
        window.setCentralWidget(content);
        window.resize(1000, 700);
        window.show();
        ASSERT_TRUE(testing::waitUntilSettled(window));
        ClipboardView* view = content->historyView();
        ASSERT_NE(view, nullptr);
        for (const ClipboardView::Row& row : view->rows())
            if (row.item.kind == ClipboardKind::image)
                QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                                  view->listView()->rowRect(row.item.id).topLeft() + QPoint(60, 16));
        ASSERT_TRUE(testing::waitUntilSettled(window));
        EXPECT_TRUE(window.grab().save(folder + u"/history-picture-%1.png"_s.arg(name)));

        // The tray panel after a refused copy: its status line says why.
        ClipboardMenuHistoryViewContract contract;
        contract.model = &model;
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [](const ClipboardRecord&) {};
        ClipboardMenuHistoryView panel(contract);
        panel.show();
        ASSERT_TRUE(testing::waitUntilSettled(panel));
        panel.copy(gone);
        ASSERT_TRUE(testing::waitUntilSettled(panel));
        EXPECT_TRUE(panel.grab().save(folder + u"/tray-refusal-%1.png"_s.arg(name)));

        // The detail panel beside it, after its Copy to Clipboard.
        ClipboardItemDetailView detail(model, gone, 420);
        detail.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return detail.hasFullText(); }, 10000));
        detail.copyToClipboard();
        ASSERT_TRUE(testing::waitUntilSettled(detail));
        EXPECT_TRUE(detail.grab().save(folder + u"/detail-panel-refusal-%1.png"_s.arg(name)));
    }
}

} // namespace
} // namespace kelmar
