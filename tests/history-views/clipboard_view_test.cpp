#include "history-views/clipboard_view.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_contrast.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_qt_translations.h"

#include "history-views/clipboard_detail_preview.h"
#include "history/clipboard_capture.h"
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_clock.h"
#include "history-views/clipboard_search_field_frame.h"
#include "history/clipboard_model_fixture.h"
#include "platform/settings_registry.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/wait_until.h"
#include "widgets/clipboard_large_text_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace kelmar {
namespace {

// A long text is read, counted and coloured on worker threads that a loaded machine under
// the sanitizers may keep waiting for many seconds.
constexpr int loadPatience = 60000;

using namespace Qt::Literals::StringLiterals;

class ClipboardViewTest : public testing::ClipboardModelTest {
protected:
    // Adds texts oldest first, so the last one is on top; pins the first `pinned`.
    std::unique_ptr<ClipboardModel> seeded(const QStringList& texts, int pinned)
    {
        auto model = start();
        for (const QString& text : texts)
            model->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        for (int index = 0; index < pinned; ++index)
            model->togglePin(model->items()[static_cast<size_t>(model->items().size() - 1 - index)]);
        return model;
    }

    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(ClipboardViewTest, SectionsCountPinnedAndRecentAndNumberTheFirstNine)
{
    QStringList texts;
    for (int index = 0; index < 13; ++index)
        texts << QStringLiteral("note %1").arg(index);
    auto model = seeded(texts, 3);
    ClipboardView view(*model);
    EXPECT_EQ(view.pinnedCount(), 3);
    EXPECT_EQ(view.recentCount(), 10);
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), 13);
    for (int index = 0; index < 13; ++index)
        EXPECT_EQ(rows[index].shortcutIndex, index < 9 ? std::optional<int>(index + 1) : std::nullopt);
    EXPECT_TRUE(rows[0].item.isPinned);
    EXPECT_FALSE(rows[3].item.isPinned);
    EXPECT_EQ(view.footerCountText(), "13 items");
}

TEST_F(ClipboardViewTest, SearchAndChipsFilterLive)
{
    auto model = seeded({"alpha one", "git status", "beta two", "alpha three"}, 1);
    ClipboardView view(*model);
    QTest::keyClicks(view.searchField(), "alpha");
    EXPECT_EQ(model->search(), "alpha");
    EXPECT_EQ(view.pinnedCount() + view.recentCount(), 2);
    view.searchField()->clear();
    view.setFilter(ClipboardProFilter::code);
    EXPECT_EQ(view.visibleItems().size(), 1u);
    EXPECT_EQ(view.visibleItems().front().preview, "git status");
    view.setFilter(ClipboardProFilter::pinned);
    EXPECT_EQ(view.recentCount(), 0);
    EXPECT_EQ(view.pinnedCount(), 1);
    view.setFilter(ClipboardProFilter::all);
    view.searchField()->setText("zzz");
    EXPECT_EQ(view.visibleItems().size(), 0u);
    EXPECT_EQ(view.emptyTitle(), "No results");
    EXPECT_EQ(view.footerCountText(), "4 items"); // the whole history
}

// A chip that hides every copy says that nothing matches it, not that nothing was copied
// yet; an empty history says so under any chip.
TEST_F(ClipboardViewTest, AChipThatHidesEveryCopySaysThatNothingMatches)
{
    auto model = seeded({"alpha one", "beta two"}, 0);
    ClipboardView view(*model);
    view.setFilter(ClipboardProFilter::code);
    ASSERT_EQ(view.visibleItems().size(), 0u);
    EXPECT_EQ(view.emptyTitle(), "No results");
    EXPECT_EQ(view.emptyText(), "Try another search or filter.");
    EXPECT_EQ(view.emptySymbol(), "chevron.left.forwardslash.chevron.right");
    view.setFilter(ClipboardProFilter::pinned);
    EXPECT_EQ(view.emptyTitle(), "No results");
    EXPECT_EQ(view.emptySymbol(), "pin");

    renewHome();
    auto empty = start();
    ClipboardView fresh(*empty);
    fresh.setFilter(ClipboardProFilter::code);
    EXPECT_EQ(fresh.emptyTitle(), "Nothing here yet");
    EXPECT_EQ(fresh.emptyText(), "New copies appear here automatically.");
}

// Typing keeps the rows of the items still shown and renumbers them; the rows no longer
// shown go; a pinned item is shown again in its row.
TEST_F(ClipboardViewTest, ASearchKeepsTheRowsOfTheItemsStillShownAndRenumbersThem)
{
    auto model = seeded({"apple pie", "apple juice", "banana split"}, 0);
    ClipboardView view(*model);
    view.show();
    const auto before = view.rows();
    ASSERT_EQ(before.size(), 3);
    ASSERT_EQ(before[1].item.preview, "apple juice");
    EXPECT_EQ(before[1].shortcutIndex, 2);

    view.searchField()->setText("apple");
    settle();
    auto after = view.rows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].item.id, before[1].item.id);
    EXPECT_EQ(after[0].shortcutIndex, 1);
    EXPECT_TRUE(after[0].isSelected);
    EXPECT_EQ(after[1].item.id, before[2].item.id);
    EXPECT_EQ(view.listModel()->rowOf(before[0].item.id), -1); // the banana row is gone

    model->togglePin(after[1].item);
    settle();
    after = view.rows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].item.id, before[2].item.id);
    EXPECT_TRUE(after[0].item.isPinned);
    EXPECT_EQ(after[1].item.id, before[1].item.id);
}

// Copying a row back moves its item to the top; the row goes with it and shows "Copied ✓"
// until the feedback ends.
TEST_F(ClipboardViewTest, ACopiedRowMovesToTheTopAndShowsItsFeedback)
{
    auto model = seeded({"oldest", "middle", "newest"}, 0);
    ClipboardView view(*model);
    view.resize(420, 600);
    view.show();
    const ClipboardRecord oldest = view.rows()[2].item;
    ASSERT_EQ(oldest.preview, "oldest");
    now_ = now_.addingSeconds(60);
    QCoreApplication::processEvents();
    // A click in the row's text, away from its quick actions.
    const QRect shown = view.listView()->rowRect(oldest.id);
    QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, shown.topLeft() + QPoint(60, 16));
    QCoreApplication::processEvents();
    settle();
    ASSERT_EQ(view.rows().size(), 3);
    EXPECT_EQ(view.rows()[0].item.id, oldest.id);
    EXPECT_EQ(oldest.id, model->items().front().id);
    EXPECT_TRUE(view.rows()[0].isCopied);
    EXPECT_TRUE(view.rows()[0].isSelected);
    EXPECT_EQ(QApplication::clipboard()->text(), "oldest");
    QTRY_VERIFY_WITH_TIMEOUT(!view.rows()[0].isCopied, 3000);
}

// An item whose saved content is gone cannot be copied back: neither its row nor the
// detail pane shows it as copied, and the clipboard keeps what it held.
TEST_F(ClipboardViewTest, AFailedCopyBackShowsNoCopiedState)
{
    auto model = seeded({"readable", "content gone"}, 0);
    ClipboardView view(*model);
    view.resize(420, 600);
    view.show();
    const ClipboardRecord gone = view.rows()[0].item;
    ASSERT_EQ(gone.preview, "content gone");
    ASSERT_TRUE(QFile::remove(path(*gone.dataFile)));
    QApplication::clipboard()->setText("held before");
    const QString couldNotCopy =
        "Could not copy this item back to the clipboard because its saved content could not be read.";

    const QRect shown = view.listView()->rowRect(gone.id);
    QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, shown.topLeft() + QPoint(60, 16));
    settle();
    ASSERT_EQ(view.rows()[0].item.id, gone.id);
    EXPECT_TRUE(view.rows()[0].isSelected);
    EXPECT_FALSE(view.rows()[0].isCopied);
    EXPECT_EQ(model->message(), couldNotCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "held before");

    ASSERT_TRUE(view.detailPreview()->item());
    ASSERT_EQ(view.detailPreview()->item()->id, gone.id);
    view.detailPreview()->copyAgain();
    EXPECT_FALSE(view.detailPreview()->isCopied());
    EXPECT_EQ(QApplication::clipboard()->text(), "held before");

    // A readable item still shows it.
    const ClipboardRecord readable = view.rows()[1].item;
    view.detailPreview()->setItem(readable);
    view.detailPreview()->copyAgain();
    EXPECT_TRUE(view.detailPreview()->isCopied());
    EXPECT_EQ(QApplication::clipboard()->text(), "readable");
}

TEST_F(ClipboardViewTest, CtrlFourWithThreePinnedCopiesTheFirstRecentRow)
{
    QStringList texts;
    for (int index = 0; index < 6; ++index)
        texts << QStringLiteral("entry %1").arg(index);
    auto model = seeded(texts, 3);
    ClipboardView view(*model);
    view.show();
    QApplication::setActiveWindow(&view);
    const ClipboardRecord firstRecent = view.rows()[3].item;
    EXPECT_FALSE(firstRecent.isPinned);
    QTest::keyClick(&view, Qt::Key_4, Qt::ControlModifier);
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), firstRecent.preview);
    ASSERT_TRUE(view.selectedItem());
    EXPECT_EQ(view.selectedItem()->id, firstRecent.id);
    view.activateShortcut(8); // only six records: nothing
    EXPECT_EQ(view.selectedItem()->id, firstRecent.id);
}

TEST_F(ClipboardViewTest, ClearAllIsDisabledWhenEmptyAndItsTitleFollowsThePinSetting)
{
    {
        auto empty = start();
        ClipboardView view(*empty);
        EXPECT_FALSE(view.clearAllAction()->isEnabled());
        EXPECT_EQ(view.emptyTitle(), "Nothing here yet");
        EXPECT_EQ(view.emptySymbol(), "square.stack");
        EXPECT_EQ(view.footerCountText(), "0 items");
    }
    for (bool keepPins : {true, false}) {
        renewHome();
        auto model = seeded({"one", "two", "three"}, 1);
        Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, keepPins);
        ClipboardView view(*model);
        ASSERT_TRUE(view.clearAllAction()->isEnabled());
        view.clearAllAction()->trigger();
        ASSERT_TRUE(view.clearConfirmation());
        EXPECT_EQ(view.clearConfirmation()->text(), keepPins ? "Clear clipboard history and keep pinned items?"
                                                             : "Clear all clipboard items, including pinned?");
        QAbstractButton* clear = nullptr;
        for (QAbstractButton* button : view.clearConfirmation()->buttons())
            if (button->text() == "Clear All")
                clear = button;
        ASSERT_NE(clear, nullptr);
        clear->click();
        settle();
        EXPECT_EQ(model->items().size(), keepPins ? 1u : 0u);
        EXPECT_EQ(view.footerStatusText(), ClipboardL10n::message(model->message()));
        EXPECT_FALSE(view.footerStatusText().isEmpty());
    }
}

// Return and Escape answer Cancel; only "Clear All" itself clears. The "…" button that
// opened the dialog looks at rest again and keeps following the window's colours.
TEST_F(ClipboardViewTest, ClearAllConfirmationNeverClearsOnReturnAndLeavesItsButtonAtRest)
{
    auto model = seeded({"one", "two", "three"}, 0);
    ClipboardView view(*model);
    view.resize(900, 600);
    view.show();
    auto* actions = view.findChild<QToolButton*>(QStringLiteral("historyActions"));
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->styleSheet().isEmpty());
    EXPECT_EQ(actions->menu(), nullptr);
    QTest::mouseClick(actions, Qt::LeftButton);
    auto* menu = actions->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    menu->actions().front()->trigger();
    menu->hide();
    QMessageBox* confirmation = view.clearConfirmation();
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([confirmation] { return confirmation->isVisible(); }, 2000));
    EXPECT_FALSE(actions->isDown());
    EXPECT_FALSE(actions->testAttribute(Qt::WA_UnderMouse));
    ASSERT_NE(confirmation->defaultButton(), nullptr);
    EXPECT_EQ(confirmation->defaultButton()->text(), "Cancel");

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        view.confirmClear();
        ASSERT_TRUE(QTest::qWaitFor([confirmation] { return confirmation->isVisible(); }, 2000));
        QTest::keyClick(confirmation, key);
        EXPECT_TRUE(QTest::qWaitFor([confirmation] { return !confirmation->isVisible(); }, 2000)) << key;
        EXPECT_EQ(model->items().size(), 3u) << key;
    }

    // The button still takes the window's colours after the dialog.
    QPalette dark = view.palette();
    dark.setColor(QPalette::Button, QColor(0x23, 0x23, 0x23));
    dark.setColor(QPalette::ButtonText, QColor(0xF5, 0xF5, 0xF7));
    view.setPalette(dark);
    EXPECT_EQ(actions->palette().color(QPalette::Button), QColor(0x23, 0x23, 0x23));
}

// The footer counts the history with the singular where the language has one.
TEST_F(ClipboardViewTest, TheFooterCountsOneItemInTheSingular)
{
    struct Case {
        int items;
        const char* language;
        const char* footer;
    };
    for (const Case& example : {Case{0, "en", "0 items"}, Case{1, "en", "1 item"}, Case{2, "en", "2 items"},
                                Case{1, "de", "1 Eintrag"}, Case{2, "de", "2 Einträge"}}) {
        SCOPED_TRACE(example.footer);
        renewHome();
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromUtf8(example.language));
        QStringList texts;
        for (int index = 0; index < example.items; ++index)
            texts << QStringLiteral("item %1").arg(index);
        auto model = seeded(texts, 0);
        ClipboardView view(*model);
        EXPECT_EQ(view.footerCountText(), QString::fromUtf8(example.footer));
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// Labels that name a shortcut use the interface language's key names: "Strg" in German,
// where a German keyboard says Strg.
TEST_F(ClipboardViewTest, ShortcutLabelsNameTheKeysTheGermanKeyboardShows)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    ASSERT_TRUE(ClipboardQtTranslations::apply(u"de"_s)) << "qt6-translations-l10n is not installed";
    auto model = seeded({"alpha one", "beta two"}, 0);
    {
        ClipboardView view(*model);
        QStringList shortcuts;
        for (const QToolButton* button : view.findChildren<QToolButton*>())
            if (button->text().contains(u'+'))
                shortcuts << button->text();
        EXPECT_EQ(shortcuts, QStringList{u"Strg+F"_s});
        const auto* copy = view.findChild<QPushButton*>(u"detailCopy"_s);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->text().endsWith(u"Strg+C"_s)) << copy->text().toStdString();
        EXPECT_TRUE(copy->text().startsWith(u"Erneut kopieren"_s)) << copy->text().toStdString();
    }
    ClipboardQtTranslations::apply(u"en"_s);
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// A store that cannot be unlocked says so where the empty history and the status would
// show, in the interface language; its files stay as they are.
TEST_F(ClipboardViewTest, ALockedStoreShowsWhyInsteadOfAnEmptyHistory)
{
    writeIndex({text(u"one"_s, 10), text(u"two"_s, 20)});
    Keychain::setShared(std::make_shared<InMemoryKeychain>()); // the key is gone
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    auto model = start();
    ASSERT_FALSE(model->storageIsReady());
    ClipboardView view(*model);
    EXPECT_TRUE(view.emptyTitle().isEmpty()); // no "Nothing here yet"
    EXPECT_TRUE(view.emptyText().startsWith(u"Der Verlauf der Zwischenablage konnte nicht sicher entsperrt"_s))
        << view.emptyText().toStdString();
    EXPECT_EQ(view.emptySymbol(), "lock.fill");
    EXPECT_EQ(view.footerStatusText(), view.emptyText());
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

TEST_F(ClipboardViewTest, DetailPaneColoursJsonAndCountsText)
{
    auto model = seeded({"plain words here", "{\"name\": \"kelmar\", \"count\": 42}"}, 0);
    ClipboardView view(*model);
    ClipboardDetailPreview* detail = view.detailPreview();
    QSignalSpy loaded(detail, &ClipboardDetailPreview::loaded);
    ASSERT_TRUE(detail->item());
    ASSERT_TRUE(loaded.wait(5000) || detail->isColoured());
    EXPECT_EQ(detail->title(), "JSON");
    EXPECT_EQ(detail->tag(), "JSON");
    EXPECT_TRUE(detail->isColoured());
    EXPECT_EQ(detail->countsText(), "Characters: 31 · Words: 4");
    // Ctrl+C with a selection copies only the selection.
    detail->textView()->setSelection(2, 6);
    detail->copyShortcut();
    EXPECT_EQ(QApplication::clipboard()->text(), "name");
    EXPECT_FALSE(detail->isCopied());
}

// A theme change recolours the code on show at once, without another selection.
TEST_F(ClipboardViewTest, DetailPaneCodeColoursFollowAThemeChange)
{
    auto model = seeded({"#!/bin/sh\n# a comment line\necho \"kelmar\" 42"}, 0);
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    const auto dress = [&window, environment](ColorScheme scheme, const QColor& background, const QColor& text) {
        ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::desktopValues();
        values.colorScheme = scheme;
        values.backdrop = background;
        environment->setValues(values);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        for (const auto role : {QPalette::WindowText, QPalette::Text})
            palette.setColor(role, text);
        window.setPalette(palette);
    };
    dress(ColorScheme::dark, QColor(0x1C, 0x1C, 0x1C), QColor(0xF5, 0xF5, 0xF7));
    auto* detail = new ClipboardDetailPreview(*model, &window);
    window.show();
    QSignalSpy loaded(detail, &ClipboardDetailPreview::loaded);
    detail->setItem(model->items().front());
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(detail->isColoured());
    // The colour of the first character of each class of run, by the text it starts.
    const auto colourAt = [detail](const QString& start) {
        const qsizetype at = detail->textView()->toPlainText().indexOf(start);
        for (const QTextLayout::FormatRange& range : detail->textView()->formats())
            if (range.start <= at && at < range.start + range.length)
                return range.format.foreground().color();
        return QColor();
    };
    const QColor darkComment = colourAt(QStringLiteral("# a"));
    const QColor darkString = colourAt(QStringLiteral("\"kelmar"));
    const QColor darkNumber = colourAt(QStringLiteral("42"));
    EXPECT_EQ(darkString.rgb(), ClipboardHighlightedText::colorOf(ClipboardCodeColor::string, ColorScheme::dark).rgb());

    dress(ColorScheme::light, QColor(0xF5, 0xF5, 0xF7), QColor(0x1D, 0x1D, 0x1F));
    for (const auto& [start, before] : {std::pair{QStringLiteral("# a"), darkComment},
                                        std::pair{QStringLiteral("\"kelmar"), darkString},
                                        std::pair{QStringLiteral("42"), darkNumber}}) {
        const QColor after = colourAt(start);
        EXPECT_NE(after.rgba(), before.rgba()) << start.toStdString();
        EXPECT_GE(ClipboardContrast::ratio(after, QColor(0xF5, 0xF5, 0xF7)), ClipboardContrast::forText) << start.toStdString();
    }
    EXPECT_TRUE(detail->isColoured());
}

// The next item's text is another text, however it begins: after a list of numbers
// (JSON, coloured), scrolled and partly selected, comes the same list followed by words
// (plain text), shown with none of the list's colours, its selection or its place.
TEST_F(ClipboardViewTest, DetailPaneShowsTheNextTextAfreshThoughItBeginsAsTheLastDid)
{
    QString list = u"[1"_s;
    for (int number = 2; number <= 90; ++number)
        list += u", %1"_s.arg(number);
    list += u"]"_s;
    const QString sentence = list + u" is a list of 90 numbers"_s;
    auto model = start();
    for (const QString& text : {sentence, list})
        model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
    model->waitForSaves();
    ClipboardDetailPreview detail(*model);
    detail.resize(300, 300);
    detail.show();
    QSignalSpy loaded(&detail, &ClipboardDetailPreview::loaded);
    detail.setItem(model->items().at(0));
    ASSERT_TRUE(loaded.wait(loadPatience));
    ASSERT_EQ(detail.title(), u"JSON"_s);
    ASSERT_TRUE(detail.isColoured());
    ClipboardLargeTextView* view = detail.textView();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << detail.size().width() << " × " << detail.size().height();
    bar->setValue(bar->maximum());
    view->setSelection(1, 2);

    detail.setItem(model->items().at(1));
    ASSERT_TRUE(loaded.wait(loadPatience));
    EXPECT_EQ(detail.shownPlainText(), sentence);
    EXPECT_EQ(detail.title(), u"Text Preview"_s);
    EXPECT_FALSE(detail.isColoured());
    EXPECT_TRUE(view->formats().isEmpty()) << "the list's colours stayed on the words";
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(bar->value(), 0);
}

// A long text shows its first part, with a button to show the rest that the keyboard
// reaches; its counts are of all of it, and the whole text shows on request. Copying it
// back puts all of it on the clipboard.
TEST_F(ClipboardViewTest, DetailPaneShowsALongTextsFirstPartAndTheRestOnRequest)
{
    auto model = start();
    QString text;
    for (int line = 0; text.size() <= 3 * ClipboardDetailPreview::shownTextLength; ++line)
        text += u"line %1 of a long text, e\u0301 with a mark and 👍🏽 a thumb\n"_s.arg(line);
    text += u"the very end"_s;
    model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
    model->waitForSaves();
    QWidget window;
    auto* detail = new ClipboardDetailPreview(*model, &window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(detail);
    window.resize(700, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy loaded(detail, &ClipboardDetailPreview::loaded);
    detail->setItem(model->items().front());
    ASSERT_TRUE(loaded.wait(loadPatience));

    EXPECT_FALSE(detail->showsWholeText());
    const QString shown = detail->textView()->toPlainText();
    EXPECT_GE(shown.size(), ClipboardDetailPreview::shownTextLength - 1);
    EXPECT_LE(shown.size(), ClipboardDetailPreview::shownTextLength);
    EXPECT_TRUE(text.startsWith(shown));
    EXPECT_EQ(detail->countsText(), ClipboardL10n::format("Characters: %lld · Words: %lld",
                                                          ClipboardDetailPreview::characterCount(text),
                                                          ClipboardDetailPreview::wordCount(text)));
    QPushButton* button = detail->wholeTextButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), ClipboardL10n::string("Show the whole text"));
    EXPECT_EQ(button->accessibleName(), "Show the whole text");

    // Tab reaches the button; Space asks for the rest, and the keyboard goes on in the text.
    other->setFocus();
    for (int step = 0; step < 20 && !button->hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->showsWholeText(); }, 10000));
    EXPECT_EQ(detail->textView()->toPlainText(), text);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(detail->textView()->hasFocus());

    detail->copyAgain();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

// The whole of a text of megabytes is read and cut into paragraphs off the GUI thread, so
// the window turns meanwhile, and the view then holds all of it as it was, though it lays
// out only what shows (its speed is measured in bench/whole_text_stall_bench.cpp); copied, it is the text as it was, line breaks and all. A text of
// one long line alike.
TEST_F(ClipboardViewTest, DetailPaneShowsTheWholeOfAVeryLongTextWhileTheWindowAnswers)
{
    QString lines;
    for (int line = 0; lines.size() <= 1024 * 1024; ++line)
        lines += u"line %1 with \u00E9 and \U0001F600\r\n"_s.arg(line);
    lines += u"the very end"_s;
    QString oneLine;
    for (int word = 0; oneLine.size() <= 200 * 1024; ++word)
        oneLine += u"word%1,"_s.arg(word);
    for (const QString& text : {lines, oneLine}) {
        renewHome();
        auto model = start();
        model->add(ClipboardKind::text, ClipboardCapture::clean(text), text.toUtf8(), QStringLiteral("txt"));
        model->waitForSaves();
        ClipboardDetailPreview detail(*model);
        detail.setLayoutDirection(Qt::RightToLeft); // as in Arabic: the text keeps the pane's direction
        detail.resize(700, 800);
        detail.show();
        QSignalSpy loaded(&detail, &ClipboardDetailPreview::loaded);
        detail.setItem(model->items().front());
        ASSERT_TRUE(loaded.wait(loadPatience));
        ASSERT_FALSE(detail.showsWholeText());
        ClipboardLargeTextView* view = detail.textView();
        const QFont shownFont = view->textFont();
        // (The first part, not long, is laid out whole on idle turns.)
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLayingOut(); }, loadPatience));
        const qsizetype laidOutBefore = view->laidOutParagraphs();

        // The turns of the event loop while the rest comes in.
        int turns = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] { ++turns; });
        watch.start();
        detail.wholeTextButton()->click();
        EXPECT_FALSE(detail.showsWholeText()) << "the rest was read on the GUI thread";
        ASSERT_TRUE(QTest::qWaitFor([&] { return detail.showsWholeText(); }, loadPatience));
        watch.stop();

        EXPECT_EQ(detail.shownPlainText(), text);
        EXPECT_GE(turns, 1) << "the rest did not come in while the window turned";
        EXPECT_LE(view->laidOutParagraphs() - laidOutBefore, 120) << "more than what shows was laid out";
        EXPECT_EQ(view->textFont(), shownFont);
        EXPECT_EQ(view->lineSpacing(), ClipboardDetailPreview::lineSpacing);
        EXPECT_EQ(view->documentMargin(), 20);
        EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft);

        // Copied, a selection of all of it is the text as it was.
        view->selectAll();
        detail.copyShortcut();
        EXPECT_EQ(QApplication::clipboard()->text(), text);

        // The next item goes into the same view as usual.
        model->add(ClipboardKind::text, u"short"_s, QByteArray("short"), QStringLiteral("txt"));
        model->waitForSaves();
        detail.setItem(model->items().front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == u"short"_s; }, 10000));
        EXPECT_FALSE(view->hasSelection());
    }
}

// A sealed payload changed on disk shows nothing of itself: the pane shows the item's
// preview, and copying it back says its content could not be read.
TEST_F(ClipboardViewTest, DetailPaneShowsOnlyThePreviewOfADamagedLongText)
{
    QString text;
    for (int line = 0; text.size() <= 2 * ClipboardDetailPreview::shownTextLength; ++line)
        text += u"secret line %1\n"_s.arg(line);
    const ClipboardRecord item = record(ClipboardKind::text, u"the preview"_s, 60, false, text.toUtf8());
    writeIndex({item});
    const QString payload = path(*item.dataFile);
    QFile file(payload);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sealed = file.readAll();
    file.close();
    struct Damage {
        const char* name;
        QByteArray bytes;
    };
    QByteArray middle = sealed;
    middle[middle.size() / 2] = static_cast<char>(middle[middle.size() / 2] ^ 0x20);
    QByteArray tag = sealed;
    tag[tag.size() - 1] = static_cast<char>(tag[tag.size() - 1] ^ 0x01);
    for (const Damage& damage : {Damage{"a changed byte", middle}, Damage{"a changed tag", tag},
                                 Damage{"cut short", sealed.left(sealed.size() - 100)}}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage.bytes);
        file.close();
        auto model = start();
        ASSERT_EQ(model->items().size(), 1u);
        ClipboardDetailPreview detail(*model);
        detail.show();
        QSignalSpy loaded(&detail, &ClipboardDetailPreview::loaded);
        detail.setItem(model->items().front());
        ASSERT_TRUE(loaded.wait(loadPatience)) << damage.name;
        EXPECT_EQ(detail.textView()->toPlainText(), u"the preview"_s) << damage.name;
        EXPECT_TRUE(detail.showsWholeText()) << damage.name;
        EXPECT_FALSE(detail.wholeTextButton()->isVisible()) << damage.name;
        EXPECT_EQ(detail.countsText(), "Characters: 11 · Words: 2") << damage.name;
        detail.copyAgain();
        EXPECT_EQ(model->message(),
                  "Could not copy this item back to the clipboard because its saved content could not be read.")
            << damage.name;
    }
}

// The picture fits the pane at zoom 1 and grows with the zoom; a narrower pane fits it again.
TEST_F(ClipboardViewTest, DetailPaneImageFollowsTheZoomAndThePaneSize)
{
    auto model = start();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    model->add(ClipboardKind::image, QStringLiteral("Copied image \u2022 300 \u00D7 200"), png, QStringLiteral("png"));
    ClipboardDetailPreview detail(*model);
    detail.resize(600, 500);
    detail.show();
    detail.setItem(model->items().front());
    auto* image = detail.findChild<ClipboardImagePreview*>(QStringLiteral("detailImage"));
    ASSERT_NE(image, nullptr);
    QSignalSpy loaded(image, &ClipboardImagePreview::imageLoaded);
    ASSERT_TRUE(image->image() || loaded.wait(5000));
    const int fitted = image->width();
    EXPECT_GT(fitted, 100);
    detail.zoomIn();
    EXPECT_EQ(image->width(), static_cast<int>(fitted * 1.5));
    detail.fit();
    detail.resize(400, 500);
    QCoreApplication::processEvents();
    const QWidget* viewport = image->parentWidget()->parentWidget();
    EXPECT_LT(image->width(), fitted);
    EXPECT_EQ(image->width(), viewport->width() - 24);
}

// Ctrl with the wheel and a touchpad pinch on the picture zoom it, within 1 … 4; a plain
// wheel still scrolls.
TEST_F(ClipboardViewTest, PinchAndCtrlWheelOnThePictureZoomIt)
{
    auto model = start();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    model->add(ClipboardKind::image, QStringLiteral("Copied image \u2022 300 \u00D7 200"), png, QStringLiteral("png"));
    ClipboardDetailPreview detail(*model);
    detail.resize(600, 500);
    detail.show();
    detail.setItem(model->items().front());
    auto* image = detail.findChild<ClipboardImagePreview*>(QStringLiteral("detailImage"));
    ASSERT_NE(image, nullptr);
    QWidget* viewport = image->parentWidget()->parentWidget();
    const QPointF centre = QRectF(viewport->rect()).center();
    const auto wheel = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                  viewport->mapToGlobal(centre), value, QPointF());
        QCoreApplication::sendEvent(viewport, &event);
    };

    wheel(120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(detail.zoom(), 1.0);
    wheel(240, Qt::ControlModifier);
    EXPECT_NEAR(detail.zoom(), 1.21, 1e-9);
    EXPECT_DOUBLE_EQ(detail.magnification(), detail.zoom());
    wheel(-120 * 10, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(detail.zoom(), 1.0);

    // A pinch from 2 that scales by 3 stops at 4, and the next starts from there.
    detail.zoomIn();
    detail.zoomIn();
    ASSERT_DOUBLE_EQ(detail.zoom(), 2.0);
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    EXPECT_DOUBLE_EQ(detail.zoom(), 3.0);
    EXPECT_DOUBLE_EQ(detail.magnification(), 2.0) << "the pinch is still under way";
    gesture(Qt::ZoomNativeGesture, 1.0);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(detail.zoom(), 4.0);
    EXPECT_DOUBLE_EQ(detail.magnification(), 4.0);
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, -0.5);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(detail.zoom(), 2.0);
}

// A row's age is drawn again when it changes, by a timer that runs only while the list is
// shown; a row whose item is under a second old flashes once as it comes on screen.
TEST_F(ClipboardViewTest, RowAgesRefreshWhileShownAndNewRowsFlashOnce)
{
    // On the real clock: the ages are the point.
    auto model = std::make_unique<ClipboardModel>();
    model->add(ClipboardKind::text, QStringLiteral("older"), QByteArray("older"), QStringLiteral("txt"));
    // Past the age that flashes, with a margin for the clock's own rounding.
    const auto pastTheFlashingAge = [&model](const QUuid& id) {
        return [&model, id] {
            const auto record = std::find_if(model->items().begin(), model->items().end(),
                                             [&id](const ClipboardRecord& each) { return each.id == id; });
            return record != model->items().end()
                && record->createdAt.toDateTime().msecsTo(QDateTime::currentDateTimeUtc())
                       > ClipboardHistoryRowClock::freshSeconds * 1000 + 100;
        };
    };
    ASSERT_TRUE(testing::waitUntil(pastTheFlashingAge(model->items().front().id), 10'000));
    ClipboardView view(*model);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ClipboardHistoryRowClock* clock = view.rowClock();
    ASSERT_NE(clock, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(clock->isFlashing()) << "an item over a second old does not flash";
    // Ages under a minute count seconds: the next look is within a second.
    ASSERT_TRUE(clock->millisecondsToNextAgeChange());
    EXPECT_LE(*clock->millisecondsToNextAgeChange(), 1100);

    model->add(ClipboardKind::text, QStringLiteral("newest"), QByteArray("newest"), QStringLiteral("txt"));
    QCoreApplication::processEvents();
    const QUuid newest = model->items().front().id;
    EXPECT_TRUE(clock->isFlashing());
    EXPECT_GT(clock->flashOpacityOf(newest), 0.0);
    EXPECT_LE(clock->flashOpacityOf(newest), ClipboardHistoryRowClock::flashOpacity);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clock->isFlashing(); }, 2000));
    EXPECT_EQ(clock->flashOpacityOf(newest), 0.0);

    // Hidden, nothing ticks.
    view.hide();
    EXPECT_FALSE(clock->millisecondsToNextAgeChange());
    ASSERT_TRUE(testing::waitUntil(pastTheFlashingAge(newest), 10'000));
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(clock->millisecondsToNextAgeChange());
    EXPECT_FALSE(clock->isFlashing()) << "a row over a second old does not flash when shown again";
}

TEST_F(ClipboardViewTest, WithReduceMotionNewRowsDoNotFlash)
{
    auto model = std::make_unique<ClipboardModel>();
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::desktopValues();
    values.reduceMotion = true;
    environment->setValues(values);
    auto* view = new ClipboardView(*model, &window);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    model->add(ClipboardKind::text, QStringLiteral("newest"), QByteArray("newest"), QStringLiteral("txt"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->rowClock()->isFlashing());
    EXPECT_TRUE(view->rowClock()->millisecondsToNextAgeChange());
}

// The view is made before it is put in its themed window: the search bar's glow then
// takes the window's accent, not the desktop's.
TEST_F(ClipboardViewTest, TheSearchGlowTakesTheAccentOfItsWindow)
{
    auto model = start();
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::desktopValues();
    values.accentColor = QColor(0xA8, 0x55, 0xF7);
    environment->setValues(values);
    auto* view = new ClipboardView(*model);
    view->setParent(&window);
    window.show();
    auto* glow = view->findChild<ClipboardAmbientGlow*>();
    ASSERT_NE(glow, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(glow->accent(), values.accentColor);
}

// The search field shows where typing goes: its accent border strengthens while it has
// the keyboard and fades back when it loses it.
TEST_F(ClipboardViewTest, TheSearchFieldShowsItsFocusInTheAccentColour)
{
    auto model = start();
    QWidget window;
    auto* environment = new ClipboardAppearanceEnvironment(&window);
    ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::desktopValues();
    values.accentColor = QColor(0xA8, 0x55, 0xF7);
    environment->setValues(values);
    auto* view = new ClipboardView(*model, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* frame = view->findChild<ClipboardSearchFieldFrame*>(QStringLiteral("searchFieldFrame"));
    ASSERT_NE(frame, nullptr);
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(frame->borderOpacity(), ClipboardSearchFieldFrame::restingBorderOpacity);
    const auto borderPixel = [&] {
        return frame->grab().toImage().pixelColor(frame->width() / 2, 0);
    };
    const QColor resting = borderPixel();

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view->searchField()->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->borderOpacity() == ClipboardSearchFieldFrame::focusedBorderOpacity; }, 1000));
    const QColor focused = borderPixel();
    // Drawn in the window's accent: nearer to it than the resting border.
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - values.accentColor.red()) + std::abs(c.green() - values.accentColor.green())
               + std::abs(c.blue() - values.accentColor.blue());
    };
    EXPECT_LT(distance(focused), distance(resting));

    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->borderOpacity() == ClipboardSearchFieldFrame::restingBorderOpacity; }, 1000));
}

TEST(ClipboardDetailPreviewCounts, GraphemesAndWords)
{
    EXPECT_EQ(ClipboardDetailPreview::characterCount(QString::fromUtf8("👍🏽")), 1);
    EXPECT_EQ(ClipboardDetailPreview::wordCount(QString::fromUtf8("👍🏽")), 1);
    EXPECT_EQ(ClipboardDetailPreview::wordCount(" \n\t  \n"), 0);
    // Every kind of white space separates words, not only the ASCII ones.
    EXPECT_EQ(ClipboardDetailPreview::wordCount(QString::fromUtf8(" one  two\u00A0three\u2003four\u2028five ")), 5);
    EXPECT_EQ(ClipboardDetailPreview::imageCaption("not an image").left(10), QString::fromUtf8("0 × 0 px  "));
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    EXPECT_EQ(ClipboardDetailPreview::imageCaption(png).left(10), QString::fromUtf8("3 × 2 px  "));
}

TEST_F(ClipboardViewTest, LongListsAddRowsAsTheyScrollOrWhileShorterThanTheWindow)
{
    QStringList texts;
    for (int index = 0; index < 45; ++index)
        texts << QStringLiteral("line %1").arg(index);
    auto model = seeded(texts, 0);
    auto expectAllInOrder = [](const QList<ClipboardView::Row>& rows) {
        ASSERT_EQ(rows.size(), 45);
        for (int index = 0; index < 45; ++index)
            EXPECT_EQ(rows[index].item.preview, QStringLiteral("line %1").arg(44 - index));
    };
    {
        // A window of ordinary height: the rest comes as the list is scrolled to its end.
        ClipboardView view(*model);
        EXPECT_LT(view.rows().size(), 45);
        view.resize(420, 700);
        view.show();
        auto* bar = view.listView()->verticalScrollBar();
        for (int round = 0; round < 50 && view.rows().size() < 45; ++round) {
            QCoreApplication::processEvents();
            bar->setValue(bar->maximum());
        }
        expectAllInOrder(view.rows());
    }
    {
        // A window taller than the first rows fills itself without scrolling.
        ClipboardView view(*model);
        view.resize(420, 12000);
        view.show();
        for (int round = 0; round < 50 && view.rows().size() < 45; ++round)
            QCoreApplication::processEvents();
        expectAllInOrder(view.rows());
    }
}

} // namespace
} // namespace kelmar

