#include "history-views/clipboard_view.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_l10n.h"

#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_row.h"
#include "history/clipboard_model_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace kelmar {
namespace {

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
        EXPECT_EQ(rows[index]->shortcutIndex(), index < 9 ? std::optional<int>(index + 1) : std::nullopt);
    EXPECT_TRUE(rows[0]->item().isPinned);
    EXPECT_FALSE(rows[3]->item().isPinned);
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

// Typing keeps the rows of the items still shown and renumbers them; the rows no longer
// shown go; a pinned item is shown again in its row.
TEST_F(ClipboardViewTest, ASearchKeepsTheRowsOfTheItemsStillShownAndRenumbersThem)
{
    auto model = seeded({"apple pie", "apple juice", "banana split"}, 0);
    ClipboardView view(*model);
    view.show();
    const auto before = view.rows();
    ASSERT_EQ(before.size(), 3);
    ASSERT_EQ(before[1]->item().preview, "apple juice");
    EXPECT_EQ(before[1]->shortcutIndex(), 2);

    view.searchField()->setText("apple");
    settle();
    auto after = view.rows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[0]->shortcutIndex(), 1);
    EXPECT_TRUE(after[0]->isSelected());
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(view.findChildren<ClipboardRow*>().size(), 2); // the banana row is gone

    model->togglePin(after[1]->item());
    settle();
    after = view.rows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[2]);
    EXPECT_TRUE(after[0]->item().isPinned);
    EXPECT_EQ(after[1], before[1]);
}

// Copying a row back moves its item to the top; the row goes with it and shows "Copied ✓"
// until the feedback ends.
TEST_F(ClipboardViewTest, ACopiedRowMovesToTheTopAndShowsItsFeedback)
{
    auto model = seeded({"oldest", "middle", "newest"}, 0);
    ClipboardView view(*model);
    view.resize(420, 600);
    view.show();
    ClipboardRow* oldest = view.rows()[2];
    ASSERT_EQ(oldest->item().preview, "oldest");
    now_ = now_.addingSeconds(60);
    QTest::mouseClick(oldest, Qt::LeftButton);
    QCoreApplication::processEvents();
    settle();
    ASSERT_EQ(view.rows().size(), 3);
    EXPECT_EQ(view.rows()[0], oldest);
    EXPECT_EQ(oldest->item().id, model->items().front().id);
    EXPECT_TRUE(oldest->isCopied());
    EXPECT_TRUE(oldest->isSelected());
    EXPECT_EQ(QApplication::clipboard()->text(), "oldest");
    QTRY_VERIFY_WITH_TIMEOUT(!oldest->isCopied(), 3000);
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
    const ClipboardRecord firstRecent = view.rows()[3]->item();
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
        model->setPreservePinnedOnClearAll(keepPins);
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
    QTextCursor cursor = detail->textView()->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    detail->textView()->setTextCursor(cursor);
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
        QTextCursor cursor(detail->textView()->document());
        cursor.setPosition(static_cast<int>(detail->textView()->toPlainText().indexOf(start)) + 1);
        return cursor.charFormat().foreground().color();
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

TEST(ClipboardDetailPreviewCounts, GraphemesAndWords)
{
    EXPECT_EQ(ClipboardDetailPreview::characterCount(QString::fromUtf8("👍🏽")), 1);
    EXPECT_EQ(ClipboardDetailPreview::wordCount(QString::fromUtf8("👍🏽")), 1);
    EXPECT_EQ(ClipboardDetailPreview::wordCount(" \n\t  \n"), 0);
    EXPECT_EQ(ClipboardDetailPreview::imageCaption("not an image").left(10), QString::fromUtf8("0 × 0 px  "));
}

TEST_F(ClipboardViewTest, LongListsAddRowsAsTheyScrollOrWhileShorterThanTheWindow)
{
    QStringList texts;
    for (int index = 0; index < 45; ++index)
        texts << QStringLiteral("line %1").arg(index);
    auto model = seeded(texts, 0);
    auto expectAllInOrder = [](const QList<ClipboardRow*>& rows) {
        ASSERT_EQ(rows.size(), 45);
        for (int index = 0; index < 45; ++index)
            EXPECT_EQ(rows[index]->item().preview, QStringLiteral("line %1").arg(44 - index));
    };
    {
        // A window of ordinary height: the rest comes as the list is scrolled to its end.
        ClipboardView view(*model);
        EXPECT_LT(view.rows().size(), 45);
        view.resize(420, 700);
        view.show();
        auto* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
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
