/*
 * Drives the clipboard item detail view against a real ClipboardModel that holds one image, one
 * rich-text and one plain-text item. SetUp adds the three items. find picks one by kind. open
 * builds and shows a view, then waits until its full text has loaded, and every pointer-inside
 * report from the view is appended to pointer_. The tests check what the view shows for each kind,
 * that clicking copies the item back and moves it to the front, and how the gear's background
 * chooser and stored settings change the backdrop. They also check that language and theme changes
 * reach both views already open and views made afterwards.
 */
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_preview_background_settings.h"
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_relative_time.h"
#include "appearance/clipboard_app_theme.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "translations/clipboard_language.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Several lines, one of them empty, so the comparison with toPlainText proves that line breaks
// survive exactly.
const QString longText = QStringLiteral("First line of a longer note\nsecond line\n\nfourth line with more words");

// Encodes a solid 120 × 80 picture as PNG, so the image item carries real bytes that can be
// decoded.
QByteArray pngBytes()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x88, 0xDD));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ItemDetailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy sound is switched off because several tests copy items back to the clipboard.
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        model_ = std::make_unique<ClipboardModel>();
        // Without ready storage the added items would not exist, so the fixture stops the test
        // here.
        ASSERT_TRUE(model_->storageIsReady());
        model_->add(ClipboardKind::image, QStringLiteral("Image 120 × 80"), pngBytes(), QStringLiteral("png"));
        // A small RTF body with a bold run and a second paragraph; the view must turn it into
        // plain text that contains both.
        model_->add(ClipboardKind::richText, QStringLiteral("Hello bold world"),
                    QByteArray("{\\rtf1\\ansi Hello {\\b bold} world\\par second paragraph}"), QStringLiteral("rtf"));
        model_->add(ClipboardKind::text, QStringLiteral("First line of a longer note"), longText.toUtf8(),
                    QStringLiteral("txt"));
    }

    // Returns the first item of the kind in model order. When there is none it records a failure
    // and returns a default record so the test can go on.
    ClipboardRecord find(ClipboardKind kind) const
    {
        for (const auto& record : model_->items())
            if (record.kind == kind)
                return record;
        ADD_FAILURE() << "no item of kind " << rawValue(kind).toStdString();
        return {};
    }

    // The height argument fixes the view's height; the 400-pixel width comes from the view itself.
    // A timeout in the hasFullText wait is reported as a failure, but the view is still returned.
    std::unique_ptr<ClipboardItemDetailView> open(const ClipboardRecord& record, int height = 500)
    {
        auto view = std::make_unique<ClipboardItemDetailView>(*model_, record, height,
                                                              [this](bool inside) { pointer_.push_back(inside); });
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasFullText(); }, 5000));
        return view;
    }

    std::unique_ptr<ClipboardModel> model_;
    // Filled by the pointer callback given to each view opened through open, in the order of the
    // reports.
    std::vector<bool> pointer_;
};

TEST_F(ItemDetailViewTest, TextItemsShowTheirWholeTextSelectable)
{
    // The age as it reads around the opening: a busy machine may turn it over meanwhile.
    const QString ageBefore = ClipboardRelativeTime::text(find(ClipboardKind::text).createdAt.toDateTime(),
                                                          ClipboardLanguage::storedCode());
    auto view = open(find(ClipboardKind::text));
    const QString ageShown = view->ageLabel()->text();
    // The age read before opening and the view's current relativeTime are both accepted, because
    // the wording may change between the two readings.
    EXPECT_TRUE(ageShown == ageBefore || ageShown == view->relativeTime()) << ageShown.toStdString();
    ASSERT_TRUE(view->textArea());
    EXPECT_FALSE(view->imagePreview());
    EXPECT_EQ(view->textArea()->toPlainText(), longText);
    EXPECT_TRUE(view->textArea()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Only the height passed to open changes the size; the width stays 400.
    EXPECT_EQ(view->size(), QSize(400, 500));
    EXPECT_FALSE(view->pinnedLabel());
    EXPECT_FALSE(view->sourceLabel());
    // No caret blinks in a text that cannot be edited; the keys still select and copy it.
    EXPECT_FALSE(view->textArea()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    view->textArea()->setFocus();
    QTest::keyClick(view->textArea(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view->textArea(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), longText);

    auto rich = open(find(ClipboardKind::richText));
    ASSERT_TRUE(rich->textArea());
    // The converted RTF is matched by its start and by a contained phrase, not as a whole, because
    // paragraph breaks are added during conversion.
    EXPECT_TRUE(rich->textArea()->toPlainText().startsWith(QStringLiteral("Hello bold world")));
    EXPECT_TRUE(rich->textArea()->toPlainText().contains(QStringLiteral("second paragraph")));
}

TEST_F(ItemDetailViewTest, ImageItemsShowThePictureWithTheirCaption)
{
    auto view = open(find(ClipboardKind::image));
    ASSERT_TRUE(view->imagePreview());
    EXPECT_FALSE(view->textArea());
    // The caption is the record's localized preview, here the "Image 120 × 80" text stored in
    // SetUp.
    EXPECT_EQ(view->captionLabel()->text(), find(ClipboardKind::image).localizedPreview());
    // The picture is decoded asynchronously, after hasFullText already holds, so it needs its own
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->imagePreview()->image().has_value(); }, 5000));
    EXPECT_EQ(view->contentArea()->toolTip(), QStringLiteral("Click to copy this image"));
}

TEST_F(ItemDetailViewTest, PinnedStateAndSourceApplicationAreShownWhenPresent)
{
    // togglePin changes the stored item, so it is fetched again to get a record with isPinned set.
    model_->togglePin(find(ClipboardKind::text));
    ClipboardRecord record = find(ClipboardKind::text);
    ASSERT_TRUE(record.isPinned);
    // The source app is set only on this local copy, which is what the view receives.
    record.sourceApp = QStringLiteral("Text Editor");
    auto view = open(record);
    ASSERT_TRUE(view->pinnedLabel());
    EXPECT_EQ(view->pinnedLabel()->text(), QStringLiteral("Pinned"));
    ASSERT_TRUE(view->sourceLabel());
    EXPECT_EQ(view->sourceLabel()->text(), QStringLiteral("Text Editor"));
}

TEST_F(ItemDetailViewTest, ClickingTheContentOrTheButtonCopiesTheItemBack)
{
    const ClipboardRecord text = find(ClipboardKind::text);
    const ClipboardRecord rich = find(ClipboardKind::richText);
    // Put another item on top first, so that the copy-back visibly moves the text item.
    model_->restore(rich, false);
    ASSERT_EQ(model_->items().front().id, rich.id);
    // A different clipboard text means the later equality can only come from the view's copy.
    QApplication::clipboard()->setText(QStringLiteral("something else"));

    auto view = open(text);
    // Blank space below the short text belongs to the content area too.
    QWidget* viewport = view->textArea()->viewport();
    // Clicks 10 pixels above the bottom of the viewport, in blank space well below the four short
    // lines.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, viewport->height() - 10));
    EXPECT_EQ(QApplication::clipboard()->text(), longText);
    EXPECT_EQ(model_->items().front().id, text.id);
    // The copied-back item gets a newer creation time than before, not just a new position.
    EXPECT_GT(model_->items().front().createdAt, text.createdAt);

    // A drag that selects text does not copy.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    // Press, a move of 110 pixels with the button held, then release, which the view must treat as
    // a text selection.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 12));
    // The event is built by hand so that the move carries the left button as held, making it a
    // drag rather than a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 12), viewport->mapToGlobal(QPointF(120, 12)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, 12));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("something else"));

    // Puts the rich item in front again, so the button's copy must move the text item back to the
    // front.
    model_->restore(rich, false);
    view->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), longText);
    EXPECT_EQ(model_->items().front().id, text.id);
    // Right after the click the button still reads its normal label.
    EXPECT_EQ(view->copyButton()->text(), QStringLiteral("Copy to Clipboard"));
}

TEST_F(ItemDetailViewTest, TheGearOpensTheChooserAndDoneClosesIt)
{
    auto view = open(find(ClipboardKind::text));
    EXPECT_FALSE(view->showingBackgroundSettings());
    // The chooser exists from the start but stays hidden until the gear opens it.
    EXPECT_TRUE(view->backgroundSettings()->isHidden());
    view->gearButton()->click();
    EXPECT_TRUE(view->showingBackgroundSettings());
    EXPECT_TRUE(view->backgroundSettings()->isVisible());
    QPushButton* done = nullptr;
    // Finds the Done button by its text; if several match, the last one wins.
    for (auto* button : view->backgroundSettings()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Done"))
            done = button;
    ASSERT_TRUE(done);
    done->click();
    EXPECT_FALSE(view->showingBackgroundSettings());

    // A choice in the chooser is stored under the detail panel's own keys.
    view->backgroundSettings()->setBackgroundMode(QStringLiteral("solid"));
    EXPECT_EQ(UserDefaults::standard().stringValue(Settings::previewBackgroundMode.name), "solid");
    EXPECT_EQ(view->contentBackground().alpha(), 0);
}

TEST_F(ItemDetailViewTest, BackdropDecidesTheSchemeAndTheContentTint)
{
    struct Case {
        const char* mode;
        const char* hex;
        std::optional<ColorScheme> scheme;
    };
    // Only the solid mode with a valid six-digit hex colour gives a scheme. A leading # and
    // surrounding spaces are accepted. 7F7F7F gives dark and 808080 gives light, so they mark the
    // midpoint. A three-digit colour, non-hex digits and the desktop and system modes give no
    // scheme.
    const std::vector<Case> cases = {
        {"solid", "FFFFFF", ColorScheme::light},
        {"solid", "202124", ColorScheme::dark},
        {"solid", "#7F7F7F", ColorScheme::dark}, // just below the middle
        {"solid", " #808080 ", ColorScheme::light}, // just above it
        {"solid", "FFF", std::nullopt},
        {"solid", "GGGGGG", std::nullopt},
        {"desktop", "FFFFFF", std::nullopt},
        {"system", "FFFFFF", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardItemDetailView::backgroundColorScheme(c.mode, c.hex), c.scheme) << c.mode << " " << c.hex;

    auto text = open(find(ClipboardKind::text));
    auto image = open(find(ClipboardKind::image));
    // In the default mode the text content is tinted at about 10 % alpha and the image content at
    // about 12 %.
    EXPECT_NEAR(text->contentBackground().alphaF(), 0.1, 0.01);
    EXPECT_NEAR(image->contentBackground().alphaF(), 0.12, 0.01);
    // Changing the stored mode reaches views that are already open, with no reopening, and clears
    // both tints.
    UserDefaults::standard().setString(Settings::previewBackgroundMode.name, QStringLiteral("solid"));
    EXPECT_EQ(text->contentBackground().alpha(), 0);
    EXPECT_EQ(image->contentBackground().alpha(), 0);
}

TEST_F(ItemDetailViewTest, InterfaceLanguageSetsDirectionAndAgeWording)
{
    // Arabic as the interface language makes the layout right-to-left, and the age wording must
    // contain at least one Arabic-script character.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ar"));
    auto arabic = open(find(ClipboardKind::text));
    EXPECT_EQ(arabic->layoutDirection(), Qt::RightToLeft);
    const QString age = arabic->relativeTime();
    EXPECT_TRUE(std::any_of(age.begin(), age.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
        << age.toStdString();

    // Switching to British English makes a newly opened view left-to-right again.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en-GB"));
    auto british = open(find(ClipboardKind::text));
    EXPECT_EQ(british->layoutDirection(), Qt::LeftToRight);
}

TEST_F(ItemDetailViewTest, AViewClosedBeforeItsTextArrivesIsLeftAlone)
{
    // Built without a pointer callback and never shown, then destroyed at once, before its text
    // load can finish.
    auto view = std::make_unique<ClipboardItemDetailView>(*model_, find(ClipboardKind::text), 500);
    view.reset();
    // The load finishes on a worker and hands its text back queued, with no view to fill.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(testing::waitForPostedEvents());
    SUCCEED();
}

} // namespace
} // namespace kelmar

namespace kelmar {
namespace {

// A theme chosen once and then left leaves no colour behind: after Amber Gold and then the
// desktop's dark look, the header and the copy button stayed amber (also in a detail
// panel made after the change) while the rest showed the desktop's accent.
TEST_F(ItemDetailViewTest, TheAccentFollowsTheLookFromOneThemeToTheNext)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Finds the label of the kind badge by its title, which is "Text" for the text item.
    const auto kindTitle = [](const ClipboardItemDetailView& view) -> QLabel* {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Text"))
                return label;
        return nullptr;
    };
    // A view shows an accent when the title's window-text colour equals it and the copy button's
    // style sheet contains its hex name.
    const auto shows = [&kindTitle](const ClipboardItemDetailView& view, const QColor& accent) {
        const QLabel* title = kindTitle(view);
        return title && title->palette().color(QPalette::WindowText) == accent
               && view.copyButton()->styleSheet().contains(accent.name());
    };
    struct Step {
        const char* mode;
        const char* theme;
    };
    // The steps switch between curated and native looks and change the curated theme between them.
    // The first step repeats the setup, so the kept view is checked under Amber Gold before
    // anything changes.
    const Step steps[] = {{"Curated", "Amber Gold"}, {"Native Dark", "Amber Gold"}, {"Curated", "Cobalt Pulse"},
                          {"Native Light", "Cobalt Pulse"}, {"Curated", "Amber Gold"}};
    defaults.setString("clipboard.theme.mode", QString::fromLatin1(steps[0].mode));
    defaults.setString("clipboard.theme.curated", QString::fromLatin1(steps[0].theme));
    // Opened once under the first look and checked again after every step, while a fresh view is
    // made each time for comparison.
    auto kept = open(find(ClipboardKind::text));
    for (const Step& step : steps) {
        defaults.setString("clipboard.theme.mode", QString::fromLatin1(step.mode));
        defaults.setString("clipboard.theme.curated", QString::fromLatin1(step.theme));
        // Lets the stored settings reach the open view before its colours are read.
        QCoreApplication::processEvents();
        const bool curated = QByteArray(step.mode) == "Curated";
        // For a curated step the expected accent is that theme's accent; for a native step it is
        // the application palette's highlight.
        const QColor accent = curated ? ClipboardAppTheme::resolve(QString::fromLatin1(step.theme)).accent()
                                      : QApplication::palette().color(QPalette::Highlight);
        EXPECT_TRUE(shows(*kept, accent)) << "kept open, now " << step.mode << " " << step.theme;
        // When the snapshot folder is set, each step saves a picture numbered by the step's index
        // in the array.
        if (const QString folder = qEnvironmentVariable("KELMAR_DETAIL_SNAPSHOTS"); !folder.isEmpty())
            kept->grab().save(QStringLiteral("%1/detail-theme-step-%2.png").arg(folder).arg(&step - steps));
        // The fresh view checks that a panel made after the change shows the same accent as the
        // kept one.
        auto fresh = open(find(ClipboardKind::text));
        EXPECT_TRUE(shows(*fresh, accent)) << "made for " << step.mode << " " << step.theme;
    }
}

// Pictures of the view for a person to look at: set KELMAR_DETAIL_SNAPSHOTS to a folder.
TEST_F(ItemDetailViewTest, Snapshots)
{
    const QByteArray folder = qgetenv("KELMAR_DETAIL_SNAPSHOTS");
    // Only saves pictures, so without a folder there is nothing to do.
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_DETAIL_SNAPSHOTS is not set";
    // Pins the text item so its snapshots include the pinned label.
    model_->togglePin(find(ClipboardKind::text));
    struct Look {
        const char* name;
        const char* mode;
        const char* curated;
    };
    // The second look has an empty curated name, which leaves the stored curated theme as it was.
    const std::vector<Look> looks = {{"curated", "Curated", "Crimson Rose"}, {"native-dark", "Native Dark", ""}};
    for (const Look& look : looks) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        if (*look.curated)
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"),
                                               QString::fromUtf8(look.curated));
        for (ClipboardKind kind : {ClipboardKind::text, ClipboardKind::image}) {
            ClipboardRecord record = find(kind);
            record.sourceApp = QStringLiteral("Text Editor");
            auto view = open(record);
            if (view->imagePreview()) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return view->imagePreview()->image().has_value(); }, 5000));
            }
            // Waits until the view has settled so the grab does not catch a half-drawn state.
            ASSERT_TRUE(testing::waitUntilSettled(*view));
            const QString path = QString::fromUtf8(folder) + QStringLiteral("/detail-%1-%2.png")
                                                                 .arg(QString::fromUtf8(look.name), rawValue(kind));
            EXPECT_TRUE(view->grab().save(path));
        }
    }
    // A last picture of the open chooser, taken over a solid backdrop.
    UserDefaults::standard().setString(Settings::previewBackgroundMode.name, QStringLiteral("solid"));
    auto view = open(find(ClipboardKind::text));
    view->gearButton()->click();
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    EXPECT_TRUE(view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/detail-solid-chooser.png")));
}

} // namespace
} // namespace kelmar
