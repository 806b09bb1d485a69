// The history window's motion: every change takes effect at once and its picture moves
// to the right end state; with reduced motion nothing moves at all; at rest nothing runs.
#include "history-views/clipboard_view.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_motion_census.h"
#include "history-views/clipboard_detail_content_frame.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_filter_chip_bar.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_large_text_view.h"
#include "widgets/clipboard_list_motion.h"
#include "history/clipboard_model_fixture.h"
#include "support/wait_until.h"

#include <QGraphicsEffect>
#include <QHoverEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

using Motion = ClipboardHistoryRowMotion;

class HistoryMotionTest : public testing::ClipboardModelTest {
protected:
    // A history of `count` texts (the first `pinned` of them pinned), in a shown window
    // with reduced motion or not.
    void open(int count, int pinned, bool reduceMotion)
    {
        std::vector<ClipboardRecord> records;
        for (int index = 0; index < count; ++index)
            records.push_back(record(ClipboardKind::text, QStringLiteral("note %1").arg(index), index, index < pinned));
        writeIndex(records);
        UserDefaults::standard().setInteger(Settings::maximumItems.name, std::clamp(count, 50, 5000));
        model_ = start();
        ASSERT_EQ(model_->items().size(), size_t(count));
        window_ = std::make_unique<QWidget>();
        auto* environment = new ClipboardAppearanceEnvironment(window_.get());
        ClipboardAppearanceEnvironment::Values values = ClipboardAppearanceEnvironment::desktopValues();
        values.reduceMotion = reduceMotion;
        environment->setValues(values);
        view_ = new ClipboardView(*model_, window_.get());
        window_->resize(1000, 700);
        view_->resize(1000, 700);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(atRest(3000));
    }

    ClipboardHistoryListView& list() const { return *view_->listView(); }
    const ClipboardTransitions& rows() const { return list().rowMotion()->transitions(); }

    bool somethingMoves() const
    {
        return list().listMotion()->isMoving() || list().rowMotion()->isMoving()
               || view_->chipBar()->isHighlightMoving() || ClipboardCrossfade::over(view_->detailPreview())
               || view_->detailPreview()->pinSymbolScale() != 1.0;
    }

    // Nothing moves and no animation runs, in the window or anywhere in the process.
    bool nothingRuns() const
    {
        return !somethingMoves() && ClipboardMotionCensus::runningUnder(window_.get()).isEmpty()
               && ClipboardMotionCensus::running() == 0;
    }

    // What still moves or runs, for a failure's message.
    std::string stillRunning() const
    {
        QStringList running;
        if (list().listMotion()->isMoving())
            running << "rows";
        if (list().rowMotion()->isMoving())
            running << "a row's look";
        if (view_->chipBar()->isHighlightMoving())
            running << "the chip highlight";
        if (ClipboardCrossfade::over(view_->detailPreview()))
            running << "the pane's fade";
        if (view_->detailPreview()->pinSymbolScale() != 1.0)
            running << "the pin's bounce";
        for (const QAbstractAnimation* animation : ClipboardMotionCensus::runningUnder(window_.get()))
            running << QString::fromLatin1(animation->metaObject()->className()) + " of "
                           + QString::fromLatin1(animation->parent()->metaObject()->className());
        running << QStringLiteral("%1 in all").arg(ClipboardMotionCensus::running());
        return running.join(", ").toStdString();
    }

    bool atRest(int timeoutMilliseconds) const
    {
        return testing::waitUntil([this] { return nothingRuns(); }, timeoutMilliseconds);
    }

    void hover(int row)
    {
        const QPoint at = list().visualRect(list().model()->index(row, 0)).center();
        QHoverEvent event(QEvent::HoverMove, at, list().viewport()->mapToGlobal(at), at - QPoint(0, 1));
        QCoreApplication::sendEvent(list().viewport(), &event);
    }

    QRectF chosenChip() const
    {
        const auto chips = view_->chipBar()->chips();
        for (ClipboardFilterChip* chip : chips)
            if (chip->isChecked())
                return QRectF(chip->geometry());
        return {};
    }

    QStringList shownPreviews() const
    {
        QStringList shown;
        for (const ClipboardView::Row& row : view_->rows())
            shown << row.item.preview.text();
        return shown;
    }

    std::unique_ptr<ClipboardModel> model_;
    std::unique_ptr<QWidget> window_;
    ClipboardView* view_ = nullptr;
};

// With reduced motion every change shows its end state the moment it is made, and no
// animation starts at all.
TEST_F(HistoryMotionTest, ReducedMotionShowsEveryEndStateAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open(12, 2, true));
    const auto expectStill = [this](const char* after) {
        EXPECT_FALSE(somethingMoves()) << after;
        EXPECT_TRUE(ClipboardMotionCensus::runningUnder(window_.get()).isEmpty()) << after;
        EXPECT_EQ(ClipboardMotionCensus::running(), 0) << after;
    };

    hover(1);
    expectStill("hover");
    const QUuid second = view_->rows()[1].item.id;
    view_->copy(second);
    expectStill("a copy back");
    EXPECT_TRUE(view_->rows()[0].isCopied || view_->rows()[1].isCopied);
    EXPECT_EQ(view_->selectedID(), second);

    view_->setFilter(ClipboardProFilter::pinned);
    expectStill("a chip");
    EXPECT_EQ(view_->chipBar()->highlightRect(), chosenChip());
    EXPECT_EQ(shownPreviews(), (QStringList{"note 0", "note 1"}));

    view_->setFilter(ClipboardProFilter::all);
    model_->add(ClipboardKind::text, QStringLiteral("arrived"), QByteArray("arrived"), QStringLiteral("txt"));
    expectStill("an added item");
    model_->togglePin(*view_->listModel()->recordWithID(view_->rows()[3].item.id));
    expectStill("a pin");
    EXPECT_EQ(view_->detailPreview()->pinSymbolScale(), 1.0);
    model_->remove(*view_->listModel()->recordWithID(view_->rows()[4].item.id));
    expectStill("a deletion");
    EXPECT_EQ(list().listMotion()->leavingCount(), 0);
    view_->listModel()->setSelectedID(view_->rows()[5].item.id);
    expectStill("a selection");
    EXPECT_EQ(ClipboardCrossfade::over(view_->detailPreview()), nullptr);
}

// Each change is made at once (the rows, the selection, the copy) while its picture
// moves; every moving value ends exactly where the state says, and then nothing runs.
TEST_F(HistoryMotionTest, ChangesTakeEffectAtOnceAndTheirPicturesEndAtTheNewState)
{
    ASSERT_NO_FATAL_FAILURE(open(12, 2, false));

    // A chip: the rows are filtered at once; the highlight slides to the chosen chip.
    const QRectF allChip = view_->chipBar()->highlightRect();
    EXPECT_EQ(allChip, chosenChip());
    view_->setFilter(ClipboardProFilter::pinned);
    EXPECT_EQ(shownPreviews(), (QStringList{"note 0", "note 1"}));
    EXPECT_TRUE(view_->chipBar()->isHighlightMoving());
    EXPECT_EQ(view_->chipBar()->highlightRect(), allChip) << "it starts where it was";
    ASSERT_TRUE(atRest(3000));
    EXPECT_EQ(view_->chipBar()->highlightRect(), chosenChip());

    // No record left: the empty state fades in over the list, and out again.
    QWidget* empty = view_->findChild<QLabel*>(QStringLiteral("emptyTitle"))->parentWidget();
    EXPECT_FALSE(empty->isVisible());
    view_->setFilter(ClipboardProFilter::images);
    EXPECT_TRUE(view_->rows().isEmpty());
    EXPECT_TRUE(empty->isVisible());
    ASSERT_NE(empty->graphicsEffect(), nullptr);
    EXPECT_TRUE(empty->graphicsEffect()->isEnabled()) << "it fades in";
    ASSERT_TRUE(atRest(3000));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(empty->graphicsEffect()->isEnabled()) << "at rest it is drawn as it is";
    view_->setFilter(ClipboardProFilter::all);
    EXPECT_TRUE(empty->isVisible()) << "it fades out";
    ASSERT_TRUE(atRest(3000));
    EXPECT_FALSE(empty->isVisible());

    // A new copy is listed at once and comes in from above, fading in, inside its place.
    model_->add(ClipboardKind::text, QStringLiteral("arrived"), QByteArray("arrived"), QStringLiteral("txt"));
    const int arrived = view_->listModel()->rowOf(model_->items()[2].id);
    ASSERT_GE(arrived, 0);
    EXPECT_EQ(view_->listModel()->recordAt(arrived)->preview.text(), "arrived");
    const int height = list().visualRect(list().model()->index(arrived, 0)).height();
    const ClipboardListMotion::Look entering = list().listMotion()->lookOf(arrived, height);
    EXPECT_LT(entering.opacity, 0.5);
    EXPECT_LT(entering.offset, 0);
    EXPECT_TRUE(entering.insideItsPlace);
    // The rows below it slide down from where they were.
    const ClipboardListMotion::Look below = list().listMotion()->lookOf(arrived + 1, height);
    EXPECT_LT(below.offset, 0);
    ASSERT_TRUE(atRest(3000));
    const ClipboardListMotion::Look settled = list().listMotion()->lookOf(arrived, height);
    EXPECT_EQ(settled.offset, 0);
    EXPECT_EQ(settled.opacity, 1);

    // A deletion: gone from the rows at once, its picture fades out where it was.
    const ClipboardRecord deleted = *view_->listModel()->recordWithID(model_->items()[3].id);
    const int deletedRow = view_->listModel()->rowOf(deleted.id);
    const QRect deletedPlace = list().visualRect(list().model()->index(deletedRow, 0)).translated(
        0, list().verticalScrollBar()->value());
    ASSERT_GT(deletedPlace.height(), 0);
    model_->remove(deleted);
    EXPECT_FALSE(shownPreviews().contains(deleted.preview.text()));
    ASSERT_EQ(list().listMotion()->leavingCount(), 1);
    // Only its own place fades, though the store had dropped it before the list heard; the
    // picture stays where the row was.
    EXPECT_EQ(list().listMotion()->leavingPlaces().value(0), deletedPlace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().listMotion()->leavingLooks().value(0).opacity < 0.7; }, 3000));
    EXPECT_EQ(list().listMotion()->leavingLooks().value(0).rise, 0);
    ASSERT_TRUE(atRest(3000));
    EXPECT_EQ(list().listMotion()->leavingCount(), 0);

    // Hover and the copy back: hover moves in, "Copied ✓" fades in, the selection glides.
    const QUuid before = view_->selectedItem()->id;
    hover(view_->listModel()->rowOf(model_->items()[4].id));
    const QUuid hovered = *list().hoveredID();
    EXPECT_TRUE(rows().isMoving(hovered, Motion::hoverChannel));
    view_->copy(hovered);
    EXPECT_EQ(view_->selectedID(), hovered) << "selected at once";
    EXPECT_TRUE(rows().isMoving(hovered, Motion::copiedChannel));
    EXPECT_TRUE(rows().isMoving(hovered, Motion::selectionChannel));
    EXPECT_TRUE(rows().isMoving(before, Motion::selectionChannel));
    EXPECT_NE(ClipboardCrossfade::over(view_->detailPreview()), nullptr) << "the pane fades to the new record";
    ASSERT_TRUE(testing::waitUntil([this] { return !rows().isMoving() && !list().listMotion()->isMoving(); }, 3000));
    EXPECT_EQ(rows().value(hovered, Motion::hoverChannel, -1), -1) << "at rest: no value of its own";
    ASSERT_TRUE(atRest(4000)) << "the copied mark fades out again";
    EXPECT_FALSE(view_->rows()[0].isCopied);

    // Pinned: the row's pin leans and bounces, and so does the pane's pin.
    const QUuid selected = view_->selectedItem()->id;
    model_->togglePin(*view_->listModel()->recordWithID(selected));
    EXPECT_TRUE(view_->listModel()->recordWithID(selected)->isPinned);
    EXPECT_TRUE(rows().isMoving(selected, Motion::pinTiltChannel));
    EXPECT_TRUE(rows().isMoving(selected, Motion::pinBounceChannel));
    double largestPinScale = 1;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            largestPinScale = std::max(largestPinScale, view_->detailPreview()->pinSymbolScale());
            return nothingRuns();
        },
        3000));
    EXPECT_GT(largestPinScale, 1.0);
    EXPECT_EQ(view_->detailPreview()->pinSymbolScale(), 1.0);
}

// A history of 5,000 items at rest after a round of changes: no animation runs, no
// repeating timer is left, and hiding the window in the middle of a change ends it.
TEST_F(HistoryMotionTest, NothingRunsOnceTheWindowIsIdleOrHidden)
{
    ASSERT_NO_FATAL_FAILURE(open(5000, 10, false));
    hover(3);
    view_->setFilter(ClipboardProFilter::text);
    list().verticalScrollBar()->setValue(list().verticalScrollBar()->value() + 200);
    model_->add(ClipboardKind::text, QStringLiteral("arrived"), QByteArray("arrived"), QStringLiteral("txt"));
    view_->copy(model_->items()[20].id);
    EXPECT_TRUE(somethingMoves());
    ASSERT_TRUE(atRest(5000));
    const auto repeatingTimers = [this] {
        QStringList running;
        for (const QTimer* timer : window_->findChildren<QTimer*>())
            if (timer->isActive() && !timer->isSingleShot())
                running << timer->objectName() + QLatin1Char('@') + timer->parent()->metaObject()->className();
        return running;
    };
    EXPECT_EQ(repeatingTimers(), QStringList());
    QTest::qWait(100);
    EXPECT_TRUE(nothingRuns()) << "still nothing a moment later: " << stillRunning();

    // Hidden halfway through a change, everything is at its end at once.
    view_->setFilter(ClipboardProFilter::all);
    model_->remove(model_->items()[12]);
    EXPECT_TRUE(somethingMoves());
    window_->hide();
    EXPECT_TRUE(nothingRuns()) << stillRunning();
    EXPECT_EQ(repeatingTimers(), QStringList());
}

// "Copy Again" fades over to "Copied ✓" on the copied feedback's spring, without moving
// anything in its row, and back 1.2 s later; with reduced motion it comes at once and still
// fades back.
class CopyAgainMotionTest : public HistoryMotionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyAgainMotionTest, CopyAgainFadesToCopiedAndBack)
{
    const bool reduce = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(3, 0, reduce));
    ClipboardDetailPreview* detail = view_->detailPreview();
    if (!detail->item())
        detail->setItem(model_->items().front());
    ASSERT_TRUE(atRest(3000));
    QPushButton* copy = detail->copyButton();
    const QRect before = copy->geometry();
    detail->copyAgain();
    ASSERT_TRUE(detail->isCopied());
    EXPECT_TRUE(copy->text().startsWith(QStringLiteral("Copied ✓")));
    EXPECT_EQ(ClipboardCrossfade::over(copy) != nullptr, !reduce);
    EXPECT_EQ(copy->geometry(), before) << "nothing in the row moves";
    ASSERT_TRUE(testing::waitUntil([&] { return !detail->isCopied(); }, 3000));
    EXPECT_NE(ClipboardCrossfade::over(copy), nullptr) << "it fades back, reduced motion or not";
    ASSERT_TRUE(atRest(3000));
    EXPECT_EQ(ClipboardCrossfade::over(copy), nullptr);
    EXPECT_TRUE(nothingRuns());
}

INSTANTIATE_TEST_SUITE_P(Motion, CopyAgainMotionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ReducedMotion") : std::string("FullMotion");
                         });

// The detail pane's text lies 7 pixels between its lines in its framed content area.
TEST_F(HistoryMotionTest, TheDetailTextKeepsItsLineSpacing)
{
    ASSERT_NO_FATAL_FAILURE(open(3, 0, false));
    model_->add(ClipboardKind::text, QStringLiteral("first line\nsecond line\nthird line"),
                QByteArray("first line\nsecond line\nthird line"), QStringLiteral("txt"));
    ClipboardDetailPreview* detail = view_->detailPreview();
    ASSERT_TRUE(testing::waitUntil([&] { return detail->textView()->toPlainText().contains("third"); }, 3000));
    ASSERT_NE(detail->contentFrame(), nullptr);
    EXPECT_TRUE(detail->contentFrame()->isAncestorOf(detail->textView()));
    ClipboardLargeTextView* text = detail->textView();
    EXPECT_EQ(text->lineSpacing(), ClipboardDetailPreview::lineSpacing);
    // Each line lies a whole line and the spacing under the one above it.
    const QFontMetricsF metrics(text->textFont());
    const int spaced = int(std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(metrics.leading(), 0)))
                       + int(ClipboardDetailPreview::lineSpacing);
    ASSERT_EQ(text->paragraphs().count(), 3);
    for (qsizetype paragraph = 0; paragraph < 2; ++paragraph)
        EXPECT_EQ(text->paragraphRect(paragraph + 1).top() - text->paragraphRect(paragraph).top(), spaced);
    // A line longer than a paragraph goes in as several, spaced alike.
    const QString longLine
        = QString(3 * ClipboardTextParagraphs::longestParagraph, QLatin1Char('x')) + QStringLiteral("\nend");
    model_->add(ClipboardKind::text, longLine, longLine.toUtf8(), QStringLiteral("txt"));
    ASSERT_TRUE(testing::waitUntil([&] { return detail->shownPlainText() == longLine; }, 10000));
    ASSERT_GT(text->paragraphs().count(), 3);
    const QRect first = text->paragraphRect(0);
    EXPECT_GT(first.height(), spaced);
    EXPECT_EQ(first.height() % spaced, 0);
    EXPECT_EQ(text->paragraphRect(1).top(), first.bottom() + 1);
}

// A chip's label that does not fit takes two lines in its font, then is cut.
TEST(ClipboardChipLabelFit, TwoLinesThenCut)
{
    QFont font;
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("Angeheftete"))));
    struct Case {
        QString text;
        int lines;
        bool cut;
    };
    for (const Case& each :
         {Case{QStringLiteral("Alle"), 1, false}, Case{QStringLiteral("Code Bild"), 1, false},
          Case{QStringLiteral("Angeheftete Einträge"), 2, false},
          Case{QStringLiteral("Angeheftete Angeheftete Angeheftete"), 2, true},
          Case{QStringLiteral("Angeheftetexxxxxxxxxxxxxxxxxx"), 1, true}}) {
        const ClipboardChipLabelFit fit = ClipboardChipLabelFit::of(each.text, font, width);
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(fit.lines.size(), each.lines);
        EXPECT_EQ(fit.font, font);
        EXPECT_EQ(fit.lines.join(QLatin1Char(' ')).contains(QChar(0x2026)), each.cut);
        for (const QString& line : fit.lines)
            EXPECT_LE(QFontMetricsF(fit.font).horizontalAdvance(line), width + 0.5) << line.toStdString();
    }
}

// The chips of a bar share one font size. Each stands on one line, as wide as its label,
// at the full size when the labels fit, else a little smaller; only when even the
// smallest size does not fit do they wrap, in widths after their labels. The widths fill
// the bar.
TEST(ClipboardChipBarFit, OneSizeForEveryChipAndOneLineWhereTheLabelsFit)
{
    QFont font;
    font.setPointSizeF(9);
    const int spacing = 3;
    const QStringList turkish{QStringLiteral("Tümü"), QStringLiteral("Sabitlendi"), QStringLiteral("Görüntüler"),
                              QStringLiteral("Metin"), QStringLiteral("Kod")};
    const QStringList twoWords{QStringLiteral("All"), QStringLiteral("Pinned on top"), QStringLiteral("Images"),
                               QStringLiteral("Text"), QStringLiteral("Program code")};
    const auto natural = [&](const QStringList& texts, double scale) {
        QFont scaled = font;
        scaled.setPointSizeF(font.pointSizeF() * scale);
        int sum = 0;
        for (const QString& text : texts)
            sum += static_cast<int>(std::ceil(QFontMetricsF(scaled).horizontalAdvance(text)))
                   + 2 * ClipboardChipBarFit::horizontalPadding;
        return sum + spacing * static_cast<int>(texts.size() - 1);
    };
    struct Case {
        const char* name;
        QStringList texts;
        int width;
        double scale; // the size every chip takes
        int lines;
    };
    const Case cases[] = {
        {"roomy", turkish, natural(turkish, 1.0) + 40, 1.0, 1},
        {"just enough", turkish, natural(turkish, 1.0), 1.0, 1},
        {"a little short", turkish, natural(turkish, 1.0) - 2, 0.95, 1},
        {"short", turkish, natural(turkish, ClipboardChipBarFit::smallestScale), ClipboardChipBarFit::smallestScale, 1},
        {"too short, words wrap", twoWords, natural(twoWords, ClipboardChipBarFit::smallestScale) - 20, 1.0, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QStringList& texts = each.texts;
        const ClipboardChipBarFit fit = ClipboardChipBarFit::of(texts, font, each.width, spacing);
        ASSERT_EQ(fit.widths.size(), texts.size());
        ASSERT_EQ(fit.labels.size(), texts.size());
        EXPECT_EQ(std::accumulate(fit.widths.begin(), fit.widths.end(), 0) + spacing * (texts.size() - 1), each.width);
        qsizetype mostLines = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            EXPECT_DOUBLE_EQ(fit.labels[i].font.pointSizeF(), font.pointSizeF() * each.scale) << texts[i].toStdString();
            EXPECT_LE(fit.labels[i].lines.size(), each.lines) << texts[i].toStdString();
            mostLines = std::max(mostLines, fit.labels[i].lines.size());
            EXPECT_FALSE(fit.labels[i].lines.join(u' ').contains(QChar(0x2026))) << texts[i].toStdString();
            for (const QString& line : fit.labels[i].lines)
                EXPECT_LE(QFontMetricsF(fit.labels[i].font).horizontalAdvance(line),
                          fit.widths[i] - 2 * ClipboardChipBarFit::horizontalPadding + 0.5)
                    << line.toStdString();
        }
        EXPECT_EQ(fit.chipHeight, 2 * ClipboardChipBarFit::verticalPadding
                                      + static_cast<int>(std::ceil(QFontMetricsF(fit.labels[0].font).lineSpacing() * mostLines)));
    }
}

} // namespace
} // namespace kelmar
