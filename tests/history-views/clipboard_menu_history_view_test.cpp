#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_row_delegate.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_preview_background.h"
#include "history-views/clipboard_preview_background_settings.h"
#include "appearance/clipboard_contrast.h"
#include "history-views/clipboard_relative_time.h"
#include "history-views/clipboard_row_age_clock.h"
#include "appearance/clipboard_window_appearance.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "translations/clipboard_l10n.h"
#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"
#include "platform/user_defaults.h"

#include "support/accessible_names.h"
#include "support/wait_until.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDir>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

class MenuHistoryViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        for (const char* text : {"alpha one", "beta two", "gamma three"})
            model_->add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
        model_->togglePin(find("beta two"));
    }

    ClipboardRecord find(const QString& preview) const
    {
        for (const auto& record : model_->items())
            if (record.preview == preview)
                return record;
        ADD_FAILURE() << "no item " << preview.toStdString();
        return {};
    }

    std::unique_ptr<ClipboardMenuHistoryView> open()
    {
        ClipboardMenuHistoryViewContract contract;
        contract.model = model_.get();
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [this](const ClipboardRecord& record) { shown_.push_back(record.preview); };
        contract.hideDetail = [this] { ++detailHidden_; };
        auto view = std::make_unique<ClipboardMenuHistoryView>(contract);
        view->show();
        return view;
    }

    // What the list shows: section titles as "#Title", records by preview.
    static QStringList listed(const ClipboardMenuHistoryView& view)
    {
        QStringList shown;
        for (const auto& entry : view.entries())
            shown << (entry.title ? "#" + englishTextOf(*entry.title) : entry.record.preview.text());
        return shown;
    }

    // A point in the middle of a part of the record's row, in the list's viewport.
    static QPoint at(const ClipboardMenuHistoryView& view, const QUuid& id, ClipboardMenuHistoryView::Part part)
    {
        const QRect rect = view.partRect(id, part);
        EXPECT_FALSE(rect.isEmpty());
        return rect.center();
    }

    static QWidget* list(const ClipboardMenuHistoryView& view) { return view.listView()->viewport(); }

    std::unique_ptr<ClipboardModel> model_;
    QStringList shown_;
    int detailHidden_ = 0;
};

using Part = ClipboardMenuHistoryView::Part;

// The folder dialog, answered by the test for the user.
class AnsweredFolderDialog final : public ClipboardFolderDialog {
public:
    void open() override {}
    void bringToFront() override {}
    std::optional<QString> run() override { return std::nullopt; }
    void answer(const std::optional<QString>& folder) { Q_EMIT finished(folder); }
};

TEST_F(MenuHistoryViewTest, AsksForPhoneAccessUntilItIsGranted)
{
    ASSERT_TRUE(QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder()));
    AnsweredFolderDialog* dialog = nullptr;
    model_->capture().setFolderDialogFactory([&dialog](const ClipboardFolderDialogOptions&) {
        auto made = std::make_unique<AnsweredFolderDialog>();
        dialog = made.get();
        return made;
    });
    const auto view = open();
    QPushButton* allow = view->photoAccessButton();
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->isVisible());
    EXPECT_EQ(allow->text(), ClipboardL10n::string(QStringLiteral("Allow iPhone Photos…")));
    EXPECT_EQ(allow->toolTip(), ClipboardL10n::string(QStringLiteral("Allow access once to save photos copied from your iPhone.")));
    // The panel keeps its size; the list makes room for the button.
    EXPECT_EQ(view->height(), 500);
    EXPECT_LT(view->listView()->height(), 365);
    EXPECT_LE(allow->geometry().bottom(), view->searchField()->geometry().top());

    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(dialog) << "the button did not ask for the folder";
    dialog->answer(ClipboardPhotoAccess::sharedPasteboardFolder());
    QCoreApplication::processEvents();
    ASSERT_TRUE(model_->capture().photoAccess().hasIPhonePhotoAccess());
    EXPECT_FALSE(allow->isVisible());
    EXPECT_EQ(view->listView()->height(), 365);
    EXPECT_EQ(view->height(), 500);
}

TEST_F(MenuHistoryViewTest, OffersNoPhoneAccessWhereThePhonesFolderDoesNotExist)
{
    ASSERT_TRUE(QDir(ClipboardPhotoAccess::sharedPasteboardFolder()).removeRecursively());
    const auto view = open();
    ASSERT_TRUE(view->photoAccessButton());
    EXPECT_FALSE(view->photoAccessButton()->isVisible());
    EXPECT_EQ(view->listView()->height(), 365) << "the list keeps the button's room";

    // Once the folder is there (a tool made it), asking is offered again.
    ASSERT_TRUE(QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder()));
    const auto again = open();
    EXPECT_TRUE(again->photoAccessButton()->isVisible());
}

TEST_F(MenuHistoryViewTest, ShowsPinnedThenRecentRowsAndFiltersAsTheUserTypes)
{
    auto view = open();
    EXPECT_EQ(listed(*view), QStringList({"#Pinned", "beta two", "#Recent", "gamma three", "alpha one"}));
    EXPECT_EQ(view->countText(), "3");
    ASSERT_GE(view->listModel()->rowOf(find("gamma three").id), 0);
    EXPECT_FALSE(view->emptyStateTitle());
    EXPECT_EQ(view->statusText(), "Monitoring paused");

    QTest::keyClicks(view->searchField(), "ph");
    EXPECT_EQ(model_->search(), "ph");
    EXPECT_EQ(listed(*view), QStringList({"#Recent", "alpha one"}));
    EXPECT_EQ(view->countText(), "3") << "the count is of all items";

    // The field's clear button (made once the panel shows) clears the search.
    ASSERT_TRUE(view->searchField()->isClearButtonEnabled());
    auto* clear = view->searchField()->findChild<QToolButton*>();
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(model_->search(), "");
    EXPECT_EQ(listed(*view).size(), 5);

    QTest::keyClicks(view->searchField(), "zz");
    EXPECT_EQ(view->emptyStateTitle(), "No matches");
    model_->setSearch(QString());
    EXPECT_EQ(listed(*view).size(), 5);
    EXPECT_EQ(view->searchField()->text(), "");
}

// The panel is made at start and stays hidden until the tray icon is clicked: its rows are
// laid out when it first shows, in order from the top, and scrolling fetches the rest.
TEST_F(MenuHistoryViewTest, APanelMadeHiddenShowsItsRowsWhenFirstOpened)
{
    for (int index = 0; index < 80; ++index) {
        const QString text = QStringLiteral("note %1").arg(index);
        model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
    }
    ClipboardMenuHistoryViewContract contract;
    contract.model = model_.get();
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    ClipboardMenuHistoryView view(contract);
    QCoreApplication::processEvents();
    ClipboardMenuHistoryListModel& rows = *view.listModel();
    const int firstRows = 1 + 1 + 1 + ClipboardMenuHistoryListModel::recentRowsInFirstBatch;
    EXPECT_EQ(rows.rowCount(), firstRows) << "nothing is fetched while nobody sees the list";

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    ClipboardMenuHistoryListView& list = *view.listView();
    EXPECT_EQ(list.indexAt(QPoint(20, 4)).row(), 0) << "the list starts at its top";
    EXPECT_EQ(listed(view).mid(0, 5), QStringList({"#Pinned", "beta two", "#Recent", "note 79", "note 78"}));
    int bottom = -1;
    for (const char* preview : {"beta two", "note 79", "note 78"}) {
        const QRect row = list.visualRect(rows.index(rows.rowOf(find(preview).id)));
        EXPECT_FALSE(row.isEmpty()) << preview;
        EXPECT_GE(row.top(), bottom) << preview;
        bottom = row.bottom();
    }
    EXPECT_TRUE(list.viewport()->rect().contains(view.partRect(find("note 79").id, Part::pin)));

    list.scrollToBottom();
    QTRY_VERIFY(rows.rowCount() > firstRows);
}

// A preview that takes two lines makes its card taller, so the badges and the age under
// it stay whole; the pointer's parts follow the card.
TEST_F(MenuHistoryViewTest, ThePreviewGoesWhenASearchFiltersItsRecordOut)
{
    const auto view = open();
    Q_EMIT view->listView()->previewRequested(find("gamma three").id);
    EXPECT_EQ(shown_, QStringList({"gamma three"}));

    model_->setSearch(QStringLiteral("gam")); // still listed: the preview stays
    EXPECT_EQ(detailHidden_, 0);
    model_->setSearch(QStringLiteral("alpha"));
    EXPECT_EQ(detailHidden_, 1);
    EXPECT_EQ(view->detailShownID(), std::nullopt);
    model_->setSearch(QString()); // nothing shown any more: nothing to close
    EXPECT_EQ(detailHidden_, 1);

    // A record that leaves the history takes its preview with it; a pin keeps it.
    Q_EMIT view->listView()->previewRequested(find("alpha one").id);
    model_->togglePin(find("alpha one"));
    EXPECT_EQ(detailHidden_, 1);
    model_->remove(find("alpha one"));
    EXPECT_EQ(detailHidden_, 2);
}

TEST_F(MenuHistoryViewTest, ATwoLinePreviewMakesItsCardTaller)
{
    const QString longText = QStringLiteral("a preview long enough to need a second line in the panel: ") + QString(80, u'x');
    model_->add(ClipboardKind::text, longText, longText.toUtf8(), QStringLiteral("txt"));
    auto view = open();
    QCoreApplication::processEvents();
    const auto rowRect = [&](const QString& preview) {
        return view->listView()->visualRect(view->listModel()->index(view->listModel()->rowOf(find(preview).id)));
    };
    const QRect shortRow = rowRect(QStringLiteral("alpha one"));
    const QRect longRow = rowRect(longText);
    EXPECT_EQ(shortRow.height(), ClipboardMenuHistoryRowDelegate::rowHeight + ClipboardMenuHistoryRowDelegate::rowSpacing);
    EXPECT_GT(longRow.height(), shortRow.height());
    // The pin button sits in the middle of the taller card.
    const QRect pin = view->partRect(find(longText).id, Part::pin);
    EXPECT_NEAR(pin.center().y(), longRow.top() + (longRow.height() - ClipboardMenuHistoryRowDelegate::rowSpacing) / 2, 2);
}

// The ink of one band of a picture, as runs of columns with something drawn on them
// (pixels standing out from the row's most common colour), left to right.
std::vector<std::pair<int, int>> inkRuns(const QImage& picture, const QRect& band)
{
    std::vector<bool> inked(static_cast<size_t>(band.width()), false);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = band.left(); x <= band.right(); ++x)
            ++counts[picture.pixel(x, y)];
        const QColor background(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first);
        for (int x = band.left(); x <= band.right(); ++x)
            if (std::abs(QColor(picture.pixel(x, y)).lightnessF() - background.lightnessF()) > 0.2)
                inked[static_cast<size_t>(x - band.left())] = true;
    }
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < band.width(); ++x) {
        if (!inked[static_cast<size_t>(x)])
            continue;
        if (!runs.empty() && x - runs.back().second <= 2)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The lower part of a record's card, where its meta line (badges, source, age) is.
QRect metaBand(const ClipboardMenuHistoryView& view, const QUuid& id)
{
    const QRect leading = view.partRect(id, ClipboardMenuHistoryView::Part::leading);
    return QRect(leading.left(), leading.top() + leading.height() * 11 / 20, leading.width(), leading.height() * 7 / 20);
}

// A row without a source shows its badge and its age, with no separator dot left hanging
// between them (it read "[Text] · 2 minutes ago"); a dot would be an ink run a pixel or
// two wide.
TEST_F(MenuHistoryViewTest, ARowWithoutASourceHasNoDanglingDot)
{
    auto view = open();
    QCoreApplication::processEvents();
    const QImage picture = list(*view)->grab().toImage();
    const QRect band = metaBand(*view, find(QStringLiteral("gamma three")).id);
    ASSERT_FALSE(band.isEmpty());
    const auto runs = inkRuns(picture, band);
    ASSERT_GE(runs.size(), 3u) << "the badge and the age's words";
    for (const auto& [first, last] : runs)
        EXPECT_GT(last - first + 1, 3) << "a lone dot at " << first;
}

// In Arabic the meta line reads right to left like the rest of the row: the badge leads
// at the right and the age follows it to the left.
TEST_F(MenuHistoryViewTest, TheMetaLineReadsInTheInterfaceDirection)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ar"));
    ClipboardL10n::install();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    auto view = open();
    QCoreApplication::processEvents();
    const QImage picture = list(*view)->grab().toImage();
    const QRect band = metaBand(*view, find(QStringLiteral("gamma three")).id);
    const QRect leading = view->partRect(find(QStringLiteral("gamma three")).id, Part::leading);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    installInterfaceTranslator(nullptr);
    ASSERT_FALSE(band.isEmpty());
    const auto runs = inkRuns(picture, band);
    ASSERT_GE(runs.size(), 2u) << "the badge and the age";
    // The badge is the rightmost run, at the row's leading edge.
    EXPECT_GT(runs.back().second, leading.width() / 2);
    // Left to right the age's last letter comes first, not a dot left at the end.
    EXPECT_GT(runs.front().second - runs.front().first + 1, 3) << "the line ends with a dot";
}

TEST_F(MenuHistoryViewTest, ADoubleClickCopiesOnceAndIsNotCapturedAgain)
{
    auto view = open();
    const auto record = find("alpha one");
    QTest::mouseDClick(list(*view), Qt::LeftButton, {}, at(*view, record.id, Part::leading));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha one");
    EXPECT_EQ(model_->capture().lastChange(), Pasteboard::general().changeCount()) << "our own write is already handled";
    EXPECT_EQ(model_->items().size(), 3u);
    EXPECT_EQ(model_->items()[1].preview, "alpha one") << "moved to now, below the pinned item";
    EXPECT_EQ(view->copiedID(), record.id);
    EXPECT_EQ(shown_, QStringList({"alpha one"}));
    EXPECT_FALSE(view->hasPendingPreview(record.id));
}

// A copy-back that fails (the item's saved content is gone) shows no copied state.
TEST_F(MenuHistoryViewTest, AFailedCopyBackIsNotShownAsCopied)
{
    auto view = open();
    const auto record = find("alpha one");
    ASSERT_TRUE(QFile::remove(ClipboardModel::historyFolder() + "/" + *record.dataFile));
    QGuiApplication::clipboard()->setText("held before");
    QTest::mouseDClick(list(*view), Qt::LeftButton, {}, at(*view, record.id, Part::leading));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "held before");
    EXPECT_FALSE(view->copiedID());
    EXPECT_FALSE(view->listModel()->index(view->listModel()->rowOf(record.id)).data(
        ClipboardMenuHistoryListModel::CopiedRole).toBool());
}

TEST_F(MenuHistoryViewTest, ASingleClickOnlyPreviewsUnlessSingleClickCopyingIsChosen)
{
    auto view = open();
    const auto record = find("gamma three");
    QGuiApplication::clipboard()->setText("untouched");
    QTest::mouseClick(list(*view), Qt::LeftButton, {}, at(*view, record.id, Part::leading));
    EXPECT_TRUE(view->hasPendingPreview(record.id));
    ASSERT_TRUE(testing::waitUntil([&] { return !view->hasPendingPreview(record.id); }, 10'000));
    EXPECT_EQ(shown_, QStringList({"gamma three"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");

    UserDefaults::standard().setString("clipboard.dockCopyActivation", "Single-click");
    auto fresh = open();
    const auto before = Pasteboard::general().changeCount();
    QTest::mouseDClick(list(*fresh), Qt::LeftButton, {}, at(*fresh, record.id, Part::leading));
    QTest::mouseClick(list(*fresh), Qt::LeftButton, {}, at(*fresh, record.id, Part::leading));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gamma three");
    EXPECT_GE(Pasteboard::general().changeCount(), before + 1);
}

TEST_F(MenuHistoryViewTest, PinDeleteAndEditChangeTheStore)
{
    auto view = open();
    const auto alpha = find("alpha one");
    QTest::mouseClick(list(*view), Qt::LeftButton, {}, at(*view, alpha.id, Part::pin));
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("alpha one").isPinned);
    EXPECT_EQ(listed(*view).mid(0, 3), QStringList({"#Pinned", "beta two", "alpha one"}));
    EXPECT_EQ(ClipboardMenuHistoryRowDelegate::toolTip(find("alpha one"), Part::pin), "Unpin item");

    const auto gamma = find("gamma three");
    QMenu* menu = view->actionsMenu(gamma);
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({"Preview", "Copy", "Copy as Plain Text", "Edit", "Pin", "Delete"}));
    menu->actions().last()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->items().size(), 2u);
    EXPECT_TRUE(model_->deletedRecordIDs().contains(gamma.id));

    const auto beta = find("beta two");
    view->edit(beta);
    auto* dialog = view->findChild<ClipboardEditCopyDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->editor()->toPlainText(), "beta two");
    dialog->editor()->setPlainText(QString());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->editor()->setPlainText("beta two, edited");
    dialog->saveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->items().size(), 3u);
    EXPECT_EQ(find("beta two").isPinned, true) << "the edited item stays as it was";
    EXPECT_EQ(model_->fullText(find("beta two, edited")), "beta two, edited");
}

TEST_F(MenuHistoryViewTest, APinOrDeleteChosenJustBeforeThePanelClosesStillApplies)
{
    auto view = open();
    const auto alpha = find("alpha one");
    const auto gamma = find("gamma three");
    QTest::mouseClick(list(*view), Qt::LeftButton, {}, at(*view, alpha.id, Part::pin));
    view->actionsMenu(gamma)->actions().last()->trigger();
    view.reset(); // the panel closes before the queued changes run
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("alpha one").isPinned);
    EXPECT_TRUE(model_->deletedRecordIDs().contains(gamma.id));
}

TEST_F(MenuHistoryViewTest, CopyAsPlainTextWritesOnlyTextAndKeepsTheItemInPlace)
{
    auto view = open();
    const auto alpha = find("alpha one");
    view->copyAsPlainText(alpha);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha one");
    EXPECT_EQ(model_->capture().lastChange(), Pasteboard::general().changeCount());
    EXPECT_EQ(find("alpha one").createdAt, alpha.createdAt);
    EXPECT_FALSE(view->copiedID());
}

TEST_F(MenuHistoryViewTest, ASolidBackdropGivesItsWindowTheSchemeThatSuitsIt)
{
    UserDefaults::standard().setString("clipboard.history.backgroundMode", "solid");
    UserDefaults::standard().setString("clipboard.history.backgroundColor", "FFFFFF");
    auto view = open();
    EXPECT_EQ(ClipboardWindowAppearance::forcedScheme(view->window()), ColorScheme::light);

    view.reset();

    UserDefaults::standard().setString("clipboard.history.backgroundColor", "202124");
    auto dark = open();
    EXPECT_EQ(ClipboardWindowAppearance::forcedScheme(dark->window()), ColorScheme::dark);
}

// The list model through searches, pins, removals and batches, with Qt's model tester
// checking every signal it sends.
TEST_F(MenuHistoryViewTest, TheListModelFollowsTheStoreAndFetchesInBatches)
{
    for (int index = 0; index < 40; ++index) {
        const QString text = QStringLiteral("note %1").arg(index);
        model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
    }
    ASSERT_EQ(model_->items().size(), 43u);
    ClipboardMenuHistoryListModel list(*model_);
    const int firstBatch = ClipboardMenuHistoryListModel::recentRowsInFirstBatch;
    EXPECT_EQ(list.rowCount(), 1 + 1 + 1 + firstBatch); // "Pinned", beta two, "Recent", the first batch
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    while (list.canFetchMore({}))
        list.fetchMore({});
    EXPECT_EQ(list.rowCount(), 1 + 1 + 1 + 42);
    EXPECT_EQ(list.index(0).data().toString(), QStringLiteral("Pinned · 1"));
    EXPECT_EQ(list.index(2).data().toString(), QStringLiteral("Recent · 42"));
    // The section's title has an entry of its own: a plural heading, not one item's badge.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("it"));
    EXPECT_EQ(list.index(0).data().toString(), QStringLiteral("Fissati · 1"));
    EXPECT_TRUE(list.index(1).data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("Fissato, ")));
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));

    model_->setSearch(QStringLiteral("note 3"));
    list.refresh();
    EXPECT_EQ(list.entries().front().title, QStringLiteral("Recent")) << "no pinned match: no pinned section";
    EXPECT_EQ(list.recentItems().size(), 11u);
    const QUuid first = list.entries()[1].record.id;
    list.setCopiedID(first);
    list.setHoveredID(first);
    EXPECT_TRUE(list.index(1).data(ClipboardMenuHistoryListModel::CopiedRole).toBool());
    EXPECT_TRUE(list.index(1).data(ClipboardMenuHistoryListModel::HoveredRole).toBool());
    // Screen readers hear the row's title, then its kind and age.
    EXPECT_EQ(list.index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("note 39"));
    EXPECT_TRUE(list.index(1).data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("Text, ")));
    EXPECT_FALSE(list.flags(list.index(0)).testFlag(Qt::ItemIsSelectable)) << "a section title is no row to land on";
    EXPECT_TRUE(list.flags(list.index(1)).testFlag(Qt::ItemIsSelectable));
    model_->setSearch(QStringLiteral("nothing like it"));
    list.refresh();
    EXPECT_EQ(list.rowCount(), 0);
}

// A copy (new records on top of the recent section, the oldest dropped at the item
// limit) comes into a list as its rows; any other change makes the rows anew. Either
// way, the list then reads as one made afresh from the store. One case per test: each
// starts from a history of its own.
class MenuHistoryListChangeTest : public MenuHistoryViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(MenuHistoryListChangeTest, ACopyComesInAsItsRowsAndOtherChangesMakeTheListAnew)
{
    // As a capture adds: shown at once, saved in the background (the list needs no file).
    const auto addText = [this](const QString& text) {
        model_->addItem(ClipboardKind::text, text, text.toUtf8(), text, QStringLiteral("txt"));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool madeAnew;
    };
    const std::vector<Case> cases = {
        {"a copy", [&] { addText(QStringLiteral("copied now")); }, false},
        {"two copies", [&] { addText(QStringLiteral("first")), addText(QStringLiteral("second")); }, false},
        {"a copy at the item limit", [&] {
             // Past the limit of 50 items: the two oldest go.
             for (int index = 0; index < 9; ++index)
                 addText(QStringLiteral("filler %1").arg(index));
         }, false},
        {"a copy of an older item again", [&] { model_->restore(find(QStringLiteral("note 5")), false); }, true},
        {"a pin", [&] { model_->togglePin(find(QStringLiteral("note 7"))); }, true},
        {"a deletion", [&] { model_->remove(find(QStringLiteral("note 9"))); }, true},
        {"a search", [&] { model_->setSearch(QStringLiteral("note 1")); }, true},
    };
    const auto rowsOf = [](ClipboardMenuHistoryListModel& list) {
        while (list.canFetchMore({}))
            list.fetchMore({});
        QStringList rows;
        for (const ClipboardMenuHistoryListModel::Entry& entry : list.entries())
            rows << (entry.title ? QStringLiteral("#%1 %2").arg(*entry.title).arg(entry.count)
                                 : entry.record.id.toString() + entry.record.preview.text());
        return rows;
    };
    {
        const Case& c = cases.at(static_cast<size_t>(GetParam()));
        SCOPED_TRACE(c.name);
        for (int index = 0; index < 40; ++index)
            addText(QStringLiteral("note %1").arg(index));
        ClipboardMenuHistoryListModel list(*model_);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.fetchMore({}); // rows past the first batch, the oldest included
        int resets = 0;
        int inserted = 0;
        QObject::connect(&list, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        QObject::connect(&list, &QAbstractItemModel::rowsInserted,
                         [&inserted](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        c.change();
        list.refresh();
        EXPECT_EQ(resets, c.madeAnew ? 1 : 0);
        if (!c.madeAnew) {
            EXPECT_GT(inserted, 0);
        }
        ClipboardMenuHistoryListModel fresh(*model_);
        EXPECT_EQ(rowsOf(list), rowsOf(fresh));
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MenuHistoryListChangeTest, ::testing::Range(0, 7));

// With the store locked (no key to open it), the panel says why where the empty list
// and the monitoring state would show, and Resume says why it cannot start.
TEST(MenuHistoryLockedStore, ShowsTheStoresReasonAndResumeSaysWhy)
{
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    {
        ClipboardModel first;
        first.add(ClipboardKind::text, QStringLiteral("kept"), QByteArray("kept"), QStringLiteral("txt"));
    }
    Keychain::setShared(std::make_shared<InMemoryKeychain>()); // the key is gone
    ClipboardModel locked;
    ASSERT_FALSE(locked.storageIsReady());
    ClipboardMenuHistoryViewContract contract;
    contract.model = &locked;
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    ClipboardMenuHistoryView view(contract);
    view.show();
    const QString reason = ClipboardL10n::message(*locked.storageError());
    // The status line holds as much of the reason as fits; the list shows all of it.
    const auto showsReason = [&view, &reason] {
        const QString shown = view.statusText();
        return shown == reason || (shown.endsWith(QChar(0x2026)) && reason.startsWith(shown.chopped(1)));
    };
    EXPECT_TRUE(showsReason()) << view.statusText().toStdString();
    EXPECT_EQ(view.emptyStateTitle(), QString()) << "no \"No copies yet\"";
    EXPECT_EQ(view.emptyStateText(), reason);
    EXPECT_EQ(view.pauseResumeButton()->text(), "Resume");
    view.pauseResumeButton()->click();
    EXPECT_FALSE(locked.capture().isMonitoring());
    EXPECT_EQ(view.pauseResumeButton()->toolTip(), reason);
    EXPECT_TRUE(showsReason());
}

// The colour a symbol is drawn in: that of its most opaque pixel.
QColor inkOf(const QImage& picture)
{
    QColor ink(Qt::transparent);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor pixel = picture.pixelColor(x, y); pixel.alpha() > ink.alpha())
                ink = pixel;
    return ink;
}

bool sameInk(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2
           && std::abs(actual.blue() - expected.blue()) <= 2 && std::abs(actual.alpha() - expected.alpha()) <= 3;
}

// The tray panel is made once and kept: its symbols follow a theme change as its texts
// do (its gear stayed white on a light theme), and so do those of its backdrop chooser
// when a solid colour turns the panel dark.
TEST_F(MenuHistoryViewTest, AKeptPanelsSymbolsFollowTheTheme)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("clipboard.theme.mode", "Native Dark");
    auto view = open();
    QCoreApplication::processEvents();
    QToolButton* gear = nullptr;
    for (QToolButton* button : view->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Preview background settings"))
            gear = button;
    ASSERT_NE(gear, nullptr);
    QAction* clear = view->searchField()->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clear, nullptr);
    const auto gearInk = [gear] { return inkOf(gear->icon().pixmap(QSize(16, 16), 1.0).toImage()); };
    const auto clearInk = [clear] { return inkOf(clear->icon().pixmap(QSize(16, 16), 1.0).toImage()); };
    const auto expectFollowed = [&](const char* look) {
        EXPECT_TRUE(sameInk(gearInk(), view->palette().color(QPalette::WindowText)))
            << look << ": " << gearInk().name(QColor::HexArgb).toStdString();
        EXPECT_TRUE(sameInk(clearInk(), view->searchField()->palette().color(QPalette::PlaceholderText)))
            << look << ": " << clearInk().name(QColor::HexArgb).toStdString();
    };
    expectFollowed("dark");
    const QColor darkInk = gearInk();

    // The panel closes, the theme changes, the panel opens again.
    view->hide();
    view->panelDidClose();
    defaults.setString("clipboard.theme.mode", "Native Light");
    view->panelWillOpen();
    view->show();
    QCoreApplication::processEvents();
    expectFollowed("light");
    EXPECT_GT(ClipboardContrast::ratio(gearInk(), darkInk), 3.0) << "the gear kept its dark-theme colour";

    // A dark solid backdrop chosen in the chooser recolours its own symbols too.
    gear->click();
    ASSERT_TRUE(view->showingBackgroundSettings());
    auto* chooser = view->findChild<ClipboardPreviewBackgroundSettings*>();
    ASSERT_NE(chooser, nullptr);
    chooser->setBackgroundHex(QStringLiteral("202124"));
    chooser->setBackgroundMode(QStringLiteral("solid"));
    QCoreApplication::processEvents();
    QWidget* row = chooser->optionRow(QStringLiteral("system"));
    ASSERT_NE(row, nullptr);
    const QColor text = row->palette().color(QPalette::WindowText);
    ASSERT_GT(ClipboardContrast::luminance(text), 0.5) << "the dark solid backdrop has light text";
    int symbols = 0;
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) {
            ++symbols;
            EXPECT_TRUE(sameInk(inkOf(label->pixmap().toImage()), text))
                << inkOf(label->pixmap().toImage()).name().toStdString();
        }
    EXPECT_EQ(symbols, 1);
}

// Counts the paintings of a widget.
class PaintCount final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A closed panel's kept list does nothing for a copy (a burst of copies costs it nothing:
// no row taken in, none measured, nothing drawn) and takes the copies in as its rows as it
// opens, without making the list anew; other changes are taken in by making it anew as
// it opens, and the rows of items that left the history go at once. Either way it opens as
// a list made afresh.
TEST_F(MenuHistoryViewTest, AClosedPanelTakesCopiesInAsItsRowsAndOtherChangesAsItOpens)
{
    for (int index = 0; index < 40; ++index) {
        const QString text = QStringLiteral("note %1").arg(index);
        model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
    }
    auto view = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const auto close = [&view] {
        view->panelDidClose();
        view->hide();
    };
    const auto reopen = [&view] {
        view->panelWillOpen();
        view->show();
        QCoreApplication::processEvents();
    };
    const auto asFresh = [this, &view] {
        ClipboardMenuHistoryListModel fresh(*model_);
        QStringList rows;
        for (const ClipboardMenuHistoryListModel::Entry& entry : fresh.entries())
            rows << (entry.title ? "#" + englishTextOf(*entry.title) : entry.record.preview.text());
        return listed(*view).mid(0, rows.size()) == rows;
    };
    ClipboardMenuHistoryListModel* list = view->listModel();
    int resets = 0;
    int inserted = 0;
    QObject::connect(list, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(list, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    PaintCount painted;
    view->listView()->viewport()->installEventFilter(&painted);

    close();
    const QString countBefore = view->countText();
    for (const char* text : {"copied while closed", "copied again while closed"})
        model_->addItem(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QString::fromUtf8(text),
                        QStringLiteral("txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted, 0) << "the closed panel took copies in as they came";
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(painted.paints, 0) << "a hidden list was drawn";
    EXPECT_EQ(view->countText(), countBefore);
    reopen();
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(resets, 0) << "the list was made anew as it opened";
    EXPECT_EQ(listed(*view).mid(0, 5),
              (QStringList{"#Pinned", "beta two", "#Recent", "copied again while closed", "copied while closed"}));
    EXPECT_EQ(view->countText(), "45");
    EXPECT_TRUE(asFresh()) << listed(*view).join(", ").toStdString();

    // A pin waits for the opening; a copy after it too, as the list is no longer as shown.
    close();
    model_->togglePin(find(u"note 7"_s));
    model_->add(ClipboardKind::text, u"after the pin"_s, QByteArray("after the pin"), QStringLiteral("txt"));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 2);
    reopen();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(asFresh()) << listed(*view).join(", ").toStdString();

    // An item a closed panel shows leaves the history: its row goes at once, with its text.
    close();
    model_->remove(find(u"after the pin"_s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(listed(*view).contains(u"after the pin"_s)) << listed(*view).join(", ").toStdString();
    reopen();
    EXPECT_TRUE(asFresh()) << listed(*view).join(", ").toStdString();
    EXPECT_EQ(view->countText(), QString::number(model_->items().size()));
}

// The ages in the open panel's rows move on with the time: one timer, set to when the
// youngest shown age next reads differently, draws the rows again; a closed panel keeps
// no timer. The history's clock is moved instead of waiting for it.
TEST(MenuHistoryAges, TheOpenPanelsAgesFollowTheClockAndAClosedOneKeepsNoTimer)
{
    UserDefaults::standard().setBool(Settings::copySound.name, false);
    Timestamp now = Timestamp::fromUnixSeconds(1735689600.0);
    ClipboardModel model([&now] { return now; });
    ASSERT_TRUE(model.storageIsReady());
    model.add(ClipboardKind::text, QStringLiteral("just copied"), QByteArray("just copied"), QStringLiteral("txt"));
    const ClipboardRecord record = model.items().front();
    ClipboardMenuHistoryViewContract contract;
    contract.model = &model;
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    ClipboardMenuHistoryView view(contract);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    auto* rows = qobject_cast<ClipboardMenuHistoryRowDelegate*>(view.listView()->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const auto age = [&] { return ClipboardRelativeTime::text(record.createdAt.toDateTime(), now.toDateTime(), u"en"_s); };
    EXPECT_TRUE(rows->metaText(record).endsWith(age())) << qPrintable(rows->metaText(record));

    // Seconds count while the copy is under a minute old.
    ASSERT_TRUE(view.ageClock()->millisecondsToNextAgeChange()) << "nothing will move the ages on";
    EXPECT_LE(*view.ageClock()->millisecondsToNextAgeChange(), 1000 + 20);

    // 70 s later the timer fires: the rows are drawn again with the new age, and the next
    // change is the step to "2 minutes", 50 s on.
    now = now.addingSeconds(70);
    PaintCount painted;
    view.listView()->viewport()->installEventFilter(&painted);
    view.ageClock()->ageChanged(); // what the timer does when it fires
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }, 2000)) << "the rows were not drawn again";
    EXPECT_TRUE(rows->metaText(record).endsWith(age())) << qPrintable(rows->metaText(record));
    EXPECT_NE(age(), ClipboardRelativeTime::text(record.createdAt.toDateTime(), record.createdAt.toDateTime(), u"en"_s));
    ASSERT_TRUE(view.ageClock()->millisecondsToNextAgeChange());
    EXPECT_NEAR(*view.ageClock()->millisecondsToNextAgeChange(), 50'000, 1000);

    // Closed, nothing ticks; opened again, the ages move on again.
    view.panelDidClose();
    view.hide();
    EXPECT_FALSE(view.ageClock()->millisecondsToNextAgeChange());
    view.panelWillOpen();
    view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.ageClock()->millisecondsToNextAgeChange());
}

TEST(MenuHistoryBackdrop, SolidColoursChooseTheScheme)
{
    EXPECT_EQ(ClipboardPreviewBackground::solidColorScheme("solid", "FFFFFF"), ColorScheme::light);
    EXPECT_EQ(ClipboardPreviewBackground::solidColorScheme("solid", "202124"), ColorScheme::dark);
    EXPECT_EQ(ClipboardPreviewBackground::solidColorScheme("solid", "FFF"), std::nullopt);
    EXPECT_EQ(ClipboardPreviewBackground::solidColorScheme("system", "FFFFFF"), std::nullopt);
}

} // namespace
} // namespace kelmar

namespace kelmar {
namespace {

// The tray panel from the keyboard and through its accessibility interfaces.
class MenuHistoryKeyboardTest : public MenuHistoryViewTest {
protected:
    std::unique_ptr<ClipboardMenuHistoryView> openActive()
    {
        auto view = open();
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }

    static QString current(const ClipboardMenuHistoryView& view)
    {
        const auto* entry = view.listModel()->entryAt(view.listView()->currentIndex().row());
        return entry && !entry->title ? entry->record.preview.text() : QString();
    }

    static void press(ClipboardMenuHistoryView& view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.listView(), key, modifiers);
        // The store's changes are queued on it, so the panel may close meanwhile.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MenuHistoryKeyboardTest, TabReachesTheRowsAndTheKeysCopyPinDeleteAndOpenTheActions)
{
    auto view = openActive();
    view->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->searchField(), Qt::Key_Tab);
    ASSERT_TRUE(view->listView()->hasFocus()) << "Tab from the search field reaches the list";
    EXPECT_EQ(current(*view), "beta two") << "the first record, past the \"Pinned\" title";
    press(*view, Qt::Key_Down); // past the "Recent" title
    EXPECT_EQ(current(*view), "gamma three");
    press(*view, Qt::Key_End);
    EXPECT_EQ(current(*view), "alpha one");
    press(*view, Qt::Key_Home);
    EXPECT_EQ(current(*view), "beta two");
    press(*view, Qt::Key_Down);

    press(*view, Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), "gamma three");
    EXPECT_EQ(view->copiedID(), find("gamma three").id);

    press(*view, Qt::Key_Space);
    EXPECT_EQ(shown_, QStringList({"gamma three"})) << "Space previews the row";

    press(*view, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(find("gamma three").isPinned);
    EXPECT_EQ(current(*view), "gamma three") << "the current row stays on its record as the rows are made again";

    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), view->listView()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view->listView(), &menuKey);
    QMenu* menu = view->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_NE(menu->activeAction(), nullptr) << "the keys go on in the menu";
    EXPECT_EQ(menu->activeAction()->text(), "Preview");
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    press(*view, Qt::Key_Delete);
    EXPECT_EQ(model_->items().size(), 2u);
    EXPECT_FALSE(current(*view).isEmpty()) << "another record takes the deleted one's place";
    EXPECT_NE(current(*view), "gamma three");
}

TEST_F(MenuHistoryKeyboardTest, DownFromTheSearchFieldGoesIntoTheListAndUpFromItsTopComesBack)
{
    auto view = openActive();
    QLineEdit* search = view->searchField();
    search->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(view->listView()->hasFocus());
    EXPECT_EQ(current(*view), "beta two") << "the first record, past the \"Pinned\" title";
    press(*view, Qt::Key_Down);
    EXPECT_EQ(current(*view), "gamma three");
    press(*view, Qt::Key_Up);
    EXPECT_EQ(current(*view), "beta two");
    press(*view, Qt::Key_Up);
    EXPECT_TRUE(search->hasFocus()) << "Up from the first row goes back to the search";

    // While typing: Down lands on the first match, and with no match stays in the field.
    QTest::keyClicks(search, "alp");
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(view->listView()->hasFocus());
    EXPECT_EQ(current(*view), "alpha one");
    search->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(search, "zzz");
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(MenuHistoryKeyboardTest, RowsAreNamedListItemsAndEveryControlIsNamed)
{
    auto view = openActive();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->listView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    QStringList names;
    for (int index = 0; index < list->childCount(); ++index) {
        EXPECT_EQ(list->child(index)->role(), QAccessible::ListItem) << "the section titles are no rows";
        names << list->child(index)->text(QAccessible::Name);
    }
    EXPECT_EQ(names, QStringList({"beta two", "gamma three", "alpha one"}));
    EXPECT_TRUE(list->child(0)->text(QAccessible::Description).startsWith("Pinned, Text, "));
    QAccessibleActionInterface* actions = list->child(2)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QStringLiteral("alpha one"), 3000);
    EXPECT_EQ(testing::unnamedControls(view.get()), QStringList());
}

} // namespace
} // namespace kelmar
