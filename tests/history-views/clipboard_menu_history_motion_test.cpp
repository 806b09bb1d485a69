// The tray panel's motion: rows slide to their places, come in from above and fade out
// as the list changes; a row follows the pointer, shows its copied pill and bounces its
// pin on springs. Every change takes effect at once; each motion ends at its end state;
// with reduced motion nothing moves at all; at rest, and hidden, nothing runs.
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_motion_census.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_menu_history_list_model.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using Motion = ClipboardHistoryRowMotion;

class MenuHistoryMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        for (int index = 0; index < 12; ++index) {
            const QString text = QStringLiteral("note %1").arg(index);
            model_->add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
        }
    }

    // The panel's content, shown, with reduced motion or not, once it has come to rest.
    void open(bool reduceMotion)
    {
        ClipboardMenuHistoryViewContract contract;
        contract.model = model_.get();
        contract.historyHeight = 420;
        contract.popoverHeight = 420 + 135;
        view_ = std::make_unique<ClipboardMenuHistoryView>(contract);
        ClipboardAppearanceEnvironment* environment = ClipboardAppearanceModifier::of(view_.get())->environment();
        ClipboardAppearanceEnvironment::Values values = environment->values();
        values.reduceMotion = reduceMotion;
        environment->setValues(values);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        ASSERT_TRUE(atRest());
    }

    ClipboardMenuHistoryListView& list() const { return *view_->listView(); }
    const ClipboardTransitions& rows() const { return list().rowMotion()->transitions(); }
    int rowOf(const QString& preview) const
    {
        for (int row = 0; row < list().model()->rowCount(); ++row)
            if (const auto* entry = view_->listModel()->entryAt(row); entry && !entry->title
                                                                     && entry->record.preview == preview)
                return row;
        return -1;
    }
    ClipboardRecord record(const QString& preview) const
    {
        for (const ClipboardRecord& item : model_->items())
            if (item.preview == preview)
                return item;
        ADD_FAILURE() << "no item " << preview.toStdString();
        return {};
    }
    QPoint centreOf(const QString& preview) const
    {
        return view_->partRect(record(preview).id, ClipboardMenuHistoryView::Part::leading).center();
    }
    // The pointer moves onto a row.
    void pointAt(const QString& preview) const
    {
        QWidget* viewport = list().viewport();
        const QPoint at = centreOf(preview);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }

    bool somethingMoves() const { return list().listMotion()->isMoving() || list().rowMotion()->isMoving(); }
    // Nothing moves and no animation runs in the panel.
    bool nothingRuns() const
    {
        return !somethingMoves() && ClipboardMotionCensus::runningUnder(view_.get()).isEmpty();
    }
    // Waits until everything has come to rest (the springs settle well within a second).
    bool atRest() const
    {
        return QTest::qWaitFor([this] { return nothingRuns(); }, 3000);
    }

    std::unique_ptr<ClipboardModel> model_;
    std::unique_ptr<ClipboardMenuHistoryView> view_;
};

TEST_F(MenuHistoryMotionTest, ListChangesTakeEffectAtOnceWhileTheRowsMoveToTheirPlaces)
{
    open(false);
    // A new copy: first at once, coming in from above, faded; the others slide down.
    model_->add(ClipboardKind::text, QStringLiteral("just copied"), QByteArray("just copied"), QStringLiteral("txt"));
    const int newRow = rowOf(QStringLiteral("just copied"));
    ASSERT_GE(newRow, 0);
    EXPECT_EQ(view_->entries()[size_t(newRow)].record.preview, QStringLiteral("just copied"));
    ASSERT_TRUE(list().listMotion()->isMoving());
    const QRect rect = list().visualRect(list().model()->index(newRow, 0));
    const ClipboardListMotion::Look entering = list().listMotion()->lookOf(newRow, rect.height());
    EXPECT_LT(entering.opacity, 0.5);
    EXPECT_LT(entering.offset, 0) << "it comes in from above";
    const int olderRow = rowOf(QStringLiteral("note 11"));
    EXPECT_LT(list().listMotion()->lookOf(olderRow, rect.height()).offset, 0) << "it slides down to its place";
    EXPECT_GE(ClipboardMotionCensus::running(), 1);
    ASSERT_TRUE(atRest());
    EXPECT_EQ(list().listMotion()->lookOf(newRow, rect.height()).offset, 0);
    EXPECT_EQ(list().listMotion()->lookOf(newRow, rect.height()).opacity, 1);

    // A deletion: the row is gone from the list at once and leaves its place toward the
    // top as it fades.
    model_->remove(record(QStringLiteral("note 10")));
    EXPECT_EQ(rowOf(QStringLiteral("note 10")), -1);
    ASSERT_EQ(list().listMotion()->leavingCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().listMotion()->leavingLooks().value(0).opacity < 0.7; }, 3000));
    const ClipboardListMotion::LeavingLook leaving = list().listMotion()->leavingLooks().value(0);
    EXPECT_GT(leaving.rise, 0);
    EXPECT_NEAR(leaving.rise, (1 - leaving.opacity) * leaving.place.height(), 1e-9);
    ASSERT_TRUE(atRest());
    EXPECT_EQ(list().listMotion()->leavingCount(), 0);

    // A search: the matches only, at once, moving to their places.
    model_->setSearch(QStringLiteral("note 1"));
    EXPECT_EQ(rowOf(QStringLiteral("note 2")), -1);
    EXPECT_GE(rowOf(QStringLiteral("note 11")), 0);
    EXPECT_TRUE(somethingMoves());
    ASSERT_TRUE(atRest());

    // Pinning makes a new row in the pinned section: it comes in, and its pin bounces.
    const QUuid id = record(QStringLiteral("note 11")).id;
    model_->togglePin(record(QStringLiteral("note 11")));
    EXPECT_TRUE(view_->entries()[1].record.isPinned);
    EXPECT_EQ(view_->entries()[1].record.id, id);
    EXPECT_TRUE(rows().isMoving(id, Motion::pinBounceChannel));
    ASSERT_TRUE(atRest());
    EXPECT_EQ(rows().value(id, Motion::pinBounceChannel, 1), 1) << "the pin at its own size";
}

TEST_F(MenuHistoryMotionTest, ARowFollowsThePointerAndShowsItsCopiedPillOnSprings)
{
    open(false);
    const QUuid id = record(QStringLiteral("note 3")).id;
    pointAt(QStringLiteral("note 3"));
    ASSERT_EQ(view_->listModel()->hoveredID(), id);
    EXPECT_TRUE(rows().isMoving(id, Motion::hoverChannel)) << "the hover look moves in";
    ASSERT_TRUE(atRest());
    EXPECT_EQ(rows().value(id, Motion::hoverChannel, 1), 1);

    // To another row: one look goes as the other comes.
    const QUuid next = record(QStringLiteral("note 4")).id;
    pointAt(QStringLiteral("note 4"));
    EXPECT_TRUE(rows().isMoving(id, Motion::hoverChannel));
    EXPECT_TRUE(rows().isMoving(next, Motion::hoverChannel));
    ASSERT_TRUE(atRest());
    EXPECT_EQ(view_->listModel()->hoveredID(), next);

    // A copy: on the clipboard at once, the pill grows in, and goes after its time.
    view_->copy(record(QStringLiteral("note 4")));
    EXPECT_EQ(model_->items().front().id, next);
    ASSERT_EQ(view_->copiedID(), next);
    EXPECT_TRUE(rows().isMoving(next, Motion::copiedChannel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->copiedID() && nothingRuns(); }, 5000));
    EXPECT_EQ(rows().value(next, Motion::copiedChannel, 0), 0);
}

TEST_F(MenuHistoryMotionTest, ReducedMotionShowsEveryEndStateAtOnce)
{
    open(true);
    model_->add(ClipboardKind::text, QStringLiteral("just copied"), QByteArray("just copied"), QStringLiteral("txt"));
    EXPECT_EQ(rowOf(QStringLiteral("just copied")), 1);
    model_->remove(record(QStringLiteral("note 5")));
    model_->setSearch(QStringLiteral("note"));
    model_->togglePin(record(QStringLiteral("note 7")));
    pointAt(QStringLiteral("note 3"));
    EXPECT_EQ(view_->listModel()->hoveredID(), record(QStringLiteral("note 3")).id);
    view_->copy(record(QStringLiteral("note 3")));
    EXPECT_TRUE(view_->copiedID());
    EXPECT_EQ(list().listMotion()->leavingCount(), 0);
    EXPECT_TRUE(nothingRuns()) << "not one animation started";
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);
}

// A panel put away ends every move at once, and while closed nothing it holds moves.
TEST_F(MenuHistoryMotionTest, AHiddenPanelEndsItsMovesAndStartsNone)
{
    open(false);
    model_->add(ClipboardKind::text, QStringLiteral("just copied"), QByteArray("just copied"), QStringLiteral("txt"));
    pointAt(QStringLiteral("note 3"));
    ASSERT_TRUE(somethingMoves());
    view_->hide();
    view_->panelDidClose();
    EXPECT_TRUE(nothingRuns());
    model_->add(ClipboardKind::text, QStringLiteral("while closed"), QByteArray("while closed"), QStringLiteral("txt"));
    model_->togglePin(record(QStringLiteral("note 2")));
    EXPECT_TRUE(nothingRuns());
    EXPECT_EQ(ClipboardMotionCensus::running(), 0);

    view_->panelWillOpen();
    view_->show();
    EXPECT_EQ(view_->entries()[1].record.preview, QStringLiteral("note 2")) << "the pinned record";
    EXPECT_TRUE(atRest());
}

} // namespace
} // namespace kelmar
