// Pictures of the history window and the tray panel for a person to look at, in Native
// Light, Native Dark, a curated theme, Arabic (light and dark) and, in Native Light, each
// language code listed in KELMAR_SNAPSHOT_LANGUAGES ("de fr ja ar pt-BR"): set
// KELMAR_LIST_SNAPSHOTS to a folder.
#include "app/clipboard_main_content_view.h"
#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"


#include <QBuffer>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

// Each pixel's hue is x × 2 modulo 360, and its value rises from 110 at the top. With height 200,
// the bottom row y = 199 gets 110 + 199 × 140 / 200 = 249 in integer arithmetic.
QByteArray pngOf(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 2) % 360, 170, 110 + y * 140 / height));
    // The picture is encoded to PNG into memory through a buffer, not to a file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

TEST(HistoryListsSnapshots, WindowAndPanelInFourLooks)
{
    // Kept as bytes and turned into a QString with fromUtf8 at each save.
    const QByteArray folder = qgetenv("KELMAR_LIST_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_LIST_SNAPSHOTS is not set";
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    auto model = std::make_unique<ClipboardModel>();
    ASSERT_TRUE(model->storageIsReady());
    for (const char* text : {"https://example.com/quarterly/report?id=42",
                             "git status --short && git log --oneline -5",
                             "Meeting notes: the quarterly review moves to Thursday; bring the draft summary and "
                             "the invoice totals so we can go through them line by line before the call",
                             "Short note"})
        model->add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
    model->add(ClipboardKind::richText, QStringLiteral("Rich text from a word processor"), QByteArray("{\\rtf1 x}"),
               QStringLiteral("rtf"));
    model->add(ClipboardKind::image, QStringLiteral("Copied image \u2022 320 \u00D7 200"), pngOf(320, 200),
               QStringLiteral("png"));
    // Pins the item at index 3 of the model's list, so the pictures show a pinned row.
    model->togglePin(model->items()[3]);
    // As the program does at its start: texts of the lower layers (the badges) follow the tables.
    ClipboardL10n::install();

    struct Look {
        QString name;
        QString mode;
        QString curated;
        QString language;
    };
    // Five fixed looks, Arabic in both light and dark.
    QList<Look> looks = {{u"native-light"_s, u"Native Light"_s, {}, u"en"_s}, {u"native-dark"_s, u"Native Dark"_s, {}, u"en"_s},
                         {u"curated"_s, u"Curated"_s, u"Crimson Rose"_s, u"en"_s}, {u"arabic"_s, u"Native Light"_s, {}, u"ar"_s},
                         {u"arabic-dark"_s, u"Native Dark"_s, {}, u"ar"_s}};
    // Each extra code gets a Native Light look; "de" becomes de-native-light.
    for (const QString& language : qEnvironmentVariable("KELMAR_SNAPSHOT_LANGUAGES").split(u' ', Qt::SkipEmptyParts))
        looks.append({language + u"-native-light"_s, u"Native Light"_s, {}, language});
    for (const Look& look : looks) {
        // Stored before the window and panel are built, so both are made in this look.
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), look.mode);
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), look.curated);
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), look.language);
        {
            // The window's block ends before the panel is built, so the two are never shown
            // together.
            QMainWindow window;
            window.setCentralWidget(new ClipboardMainContentView(*model, nullptr));
            window.resize(1000, 640);
            window.show();
            EXPECT_TRUE(testing::waitUntilSettled(window));
            EXPECT_TRUE(window.grab().save(QString::fromUtf8(folder) +
                                           QStringLiteral("/window-%1.png").arg(look.name)));
            // A row just copied back shows its feedback and quick actions.
            auto* history = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
            // The third row is copied back; six items were added, so it exists.
            history->copy(history->rows()[2].item.id);
            EXPECT_TRUE(testing::waitForPostedEvents()); // the feedback shows, before it fades
            EXPECT_TRUE(window.grab().save(QString::fromUtf8(folder) +
                                           QStringLiteral("/window-copied-%1.png").arg(look.name)));
        }
        {
            ClipboardMenuHistoryViewContract contract;
            contract.model = model.get();
            contract.historyHeight = 420;
            // 420 + 135 = 555, used again below as the host's height.
            contract.popoverHeight = 420 + 135;
            contract.openHistory = [] {};
            contract.showDetail = [](const ClipboardRecord&) {};
            contract.pointerChanged = [](bool) {};
            // The host is given the panel's fixed width and the full popover height.
            ClipboardMenuHistoryHost host(ClipboardMenuHistoryView::make(contract),
                                          QSize(ClipboardMenuHistoryView::viewWidth, contract.popoverHeight));
            host.resize(host.sizeHint());
            host.show();
            EXPECT_TRUE(testing::waitUntilSettled(host));
            EXPECT_TRUE(host.grab().save(QString::fromUtf8(folder) +
                                         QStringLiteral("/panel-%1.png").arg(look.name)));
        }
    }
    // Only the language is put back to English; the translator is then replaced with none.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    installInterfaceTranslator(nullptr);
}

} // namespace
} // namespace kelmar
