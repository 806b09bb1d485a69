// Pictures for a person to look at, in Native Light, Native Dark, a curated theme and
// Arabic: the history window's detail pane showing a short text, the first part of a long
// text, then the whole of it scrolled to its middle with some of it selected, coloured
// code, and Arabic text. Set KELMAR_DETAIL_TEXT_SNAPSHOTS to a folder.
#include "app/clipboard_main_content_view.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_large_text_view.h"

#include "support/settled_surface.h"

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// One look to picture: name goes into each saved file's name, mode is stored as the theme mode
// setting and language as the interface language.
struct DetailTextLook {
    const char* name;
    const char* mode;
    const char* language;
};

// Three English looks plus an Arabic one in Native Light; each look gets its own window and its
// own set of pictures.
const DetailTextLook detailTextLooks[] = {{"native-light", "Native Light", "en"},
                      {"native-dark", "Native Dark", "en"},
                      {"curated", "Curated", "en"},
                      {"arabic", "Native Light", "ar"}};

QString detailLongText()
{
    QString text;
    // The condition is checked before each line is added, so the result runs past 300,000 by at
    // most one line.
    for (int line = 0; text.size() < 300'000; ++line) {
        text += u"line %1 of a long log, with a few words on it"_s.arg(line);
        if (line % 5 == 2)
            text += u" and on this one many more, so that it wraps in the pane: 👍🏽 e\u0301 🇩🇪 and the end"_s;
        text += u'\n';
    }
    return text;
}

TEST(DetailTextPictures, Snapshots)
{
    const QString folder = qEnvironmentVariable("KELMAR_DETAIL_TEXT_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_DETAIL_TEXT_SNAPSHOTS is not set";
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Settings::copySound.name, false);
    defaults.setBool(u"clipboard.onboarding.completed"_s, true);
    defaults.setString(u"clipboard.theme.curated"_s, u"Crimson Rose"_s);
    ClipboardModel model;
    ASSERT_TRUE(model.storageIsReady());
    struct Item {
        const char* name;
        QString text;
    };
    const Item items[] = {
        {"short", u"A short note: the meeting moved to Thursday at 10:30.\nBring the 👍🏽 slides and the e\u0301 list."_s},
        {"code", u"#!/bin/sh\n# deploy the site\nif [ \"$1\" = \"prod\" ]; then\n    echo \"going live\" 42\nfi\n"_s},
        {"arabic", u"مرحبا بالعالم، هذا نص عربي قصير للمعاينة.\nالسطر الثاني فيه كلمات English أيضا و ١٢٣."_s},
        {"long", detailLongText()},
    };
    // The preview is the cleaned text and the stored data is the raw UTF-8, so each row's preview
    // can differ from item.text.
    for (const Item& item : items)
        model.add(ClipboardKind::text, ClipboardCapture::clean(item.text), item.text.toUtf8(), u"txt"_s);
    // Lets the model finish its pending saves before any view reads the history.
    model.waitForSaves();

    for (const DetailTextLook& look : detailTextLooks) {
        defaults.setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        defaults.setString(u"clipboard.language"_s, QString::fromUtf8(look.language));
        const QString name = QString::fromUtf8(look.name);
        // A new window per look, built after that look's settings are stored, so the view is made
        // in that look.
        QMainWindow window;
        // No parent is given; setCentralWidget hands ownership to the window, which deletes it at
        // the end of the iteration.
        auto* content = new ClipboardMainContentView(model, nullptr);
        window.setCentralWidget(content);
        window.resize(1100, 720);
        window.show();
        ASSERT_TRUE(testing::waitUntilSettled(window));
        ClipboardView* view = content->historyView();
        ASSERT_NE(view, nullptr);
        ClipboardDetailPreview* detail = view->detailPreview();
        for (const Item& item : items) {
            for (const ClipboardView::Row& row : view->rows()) {
                if (!item.text.startsWith(row.item.preview.text().left(8)))
                    continue;
                // The spy exists before the click, so a loaded signal emitted during the click
                // itself is still counted.
                QSignalSpy loaded(detail, &ClipboardDetailPreview::loaded);
                QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                                  view->listView()->rowRect(row.item.id).topLeft() + QPoint(60, 16));
                // wait() only reports a new emission. If loaded already fired inside mouseClick,
                // wait times out but count() is above zero, so either case passes.
                ASSERT_TRUE(loaded.wait(20000) || loaded.count() > 0) << item.name;
                break;
            }
            ASSERT_TRUE(testing::waitUntilSettled(window));
            // For item "short" in look "native-dark" this saves detail-text-short-native-dark.png.
            EXPECT_TRUE(window.grab().save(folder + u"/detail-text-%1-%2.png"_s.arg(QString::fromUtf8(item.name), name)));
        }
        // The whole of the long text, scrolled to its middle, some of it selected by the mouse.
        ASSERT_TRUE(detail->wholeTextButton()->isVisible());
        // The long item is the last one clicked, so the button here belongs to the long text.
        detail->wholeTextButton()->click();
        // Polls for up to 60 seconds until the pane reports the whole text is showing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return detail->showsWholeText(); }, 60000));
        QAbstractScrollArea* text = detail->textView();
        // Half the scroll bar's maximum puts the view near the middle of the long text.
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
        ASSERT_TRUE(testing::waitUntilSettled(window));
        // Press, drag and release in viewport coordinates, so the selection ends at (150, 180)
        // wherever the view sits on screen.
        QTest::mousePress(text->viewport(), Qt::LeftButton, {}, QPoint(90, 120));
        QTest::mouseMove(text->viewport(), QPoint(200, 150));
        QTest::mouseMove(text->viewport(), QPoint(150, 180));
        QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, QPoint(150, 180));
        ASSERT_TRUE(testing::waitUntilSettled(window));
        EXPECT_TRUE(window.grab().save(folder + u"/detail-text-long-whole-%1.png"_s.arg(name)));
    }
}

} // namespace
} // namespace kelmar
