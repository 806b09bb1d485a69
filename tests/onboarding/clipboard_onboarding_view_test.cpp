#include "onboarding/clipboard_onboarding_view.h"
#include "support/drawn_text.h"
#include "support/qstring_printer.h"
#include "support/settled_surface.h"
#include "support/shown_list_row.h"
#include "support/text_as_read.h"
#include "support/wait_until.h"

#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_screenshot_preferences.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_native_palette.h"
#include "onboarding/onboarding_copy_pill.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_hero_badge.h"
#include "onboarding/onboarding_theme_tile.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

// A folder dialog that answers with a given folder, or cancels.
class AnsweringFolderDialog final : public ClipboardFolderDialog {
public:
    explicit AnsweringFolderDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
    void open() override { Q_EMIT finished(answer_); }
    void bringToFront() override {}
    std::optional<QString> run() override { return answer_; }

private:
    std::optional<QString> answer_;
};

class ClipboardOnboardingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<ClipboardModel>();
        view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; });
        view->resize(1190, 750);
        view->show();
    }

    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const
    {
        if (auto* label = find<QLabel>(name))
            return label->text();
        if (auto* button = find<QPushButton>(name))
            return button->text();
        return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    void click(const char* name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    QString pageKey() const { return find("onboardingPage")->property("pageKey").toString(); }
    // What keeps the guide busy: repeating timers and endless animations that run.
    QStringList tickingParts() const
    {
        QStringList found;
        for (const QTimer* timer : view->findChildren<QTimer*>())
            if (timer->isActive() && !timer->isSingleShot())
                found.append(QStringLiteral("timer ") + timer->parent()->metaObject()->className());
        for (const QVariantAnimation* animation : view->findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && animation->loopCount() < 0)
                found.append(QStringLiteral("animation ") + animation->parent()->metaObject()->className());
        return found;
    }

    std::unique_ptr<ClipboardModel> model;
    std::unique_ptr<ClipboardOnboardingView> view;
    int finishes = 0;
};

TEST_F(ClipboardOnboardingViewTest, NextBackAndGetStartedWalkThePages)
{
    EXPECT_EQ(text("onboardingTitle"), QStringLiteral("Welcome to Kelmar Clipboard"));
    EXPECT_EQ(text("onboardingStep"), QStringLiteral("Step 1 / 5"));
    EXPECT_FALSE(find("onboardingBack")->isVisible());
    EXPECT_EQ(text("onboardingNext"), QStringLiteral("Next"));

    const QStringList titles{"Welcome to Kelmar Clipboard", "Permissions", "Copy items again", "Use the system tray",
                             "Cloud Sync & Account Setup"};
    for (int page = 1; page < 5; ++page) {
        click("onboardingNext");
        EXPECT_EQ(view->page(), page);
        EXPECT_EQ(text("onboardingTitle"), titles[page]);
        EXPECT_EQ(text("onboardingStep"), QStringLiteral("Step %1 / 5").arg(page + 1));
        EXPECT_TRUE(find("onboardingBack")->isVisible());
    }
    EXPECT_EQ(text("onboardingNext"), QStringLiteral("Get Started"));
    EXPECT_TRUE(find("onboardingSkip")->isVisible());

    click("onboardingBack");
    EXPECT_EQ(pageKey(), QStringLiteral("menu"));
    click("onboardingNext");
    EXPECT_EQ(finishes, 0);
    click("onboardingNext"); // Get Started
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(view->page(), 4);
    // The guide leaves completion to its caller.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("clipboard.onboarding.completed")));
}

// Tab follows each page from top to bottom: the language picker, the page's controls, then
// Skip, Back and Next, and round to the picker again; Shift+Tab the other way. The pages
// are built after the footer (and again at each page), which once put the footer first.
TEST_F(ClipboardOnboardingViewTest, TabFollowsThePageFromTopToBottom)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* picker = find("onboardingLanguagePicker");
    ASSERT_NE(picker, nullptr);
    const QStringList footer{QStringLiteral("onboardingSkip"), QStringLiteral("onboardingBack"), QStringLiteral("onboardingNext")};
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page + 1);
        if (page > 0)
            click("onboardingNext");
        ASSERT_TRUE(testing::waitUntilSettled(*view));
        auto* pageArea = find<QScrollArea>("onboardingPageArea");
        ASSERT_NE(pageArea, nullptr);
        picker->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        for (int press = 0; press < 60; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == picker || stops.contains(now))
                break;
            stops.append(now);
        }
        ASSERT_GE(stops.size(), 4);
        QStringList names;
        for (QWidget* stop : stops)
            names.append(pageArea->widget()->isAncestorOf(stop) ? QStringLiteral("page") : stop->objectName());
        // Back only from the second page on.
        const QStringList expectedFooter = page > 0 ? footer : QStringList({footer.at(0), footer.at(2)});
        const QStringList last = names.mid(names.size() - expectedFooter.size());
        EXPECT_EQ(last, expectedFooter) << names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(names.count(QStringLiteral("page")), names.size() - last.size())
            << "the page's controls come right after the picker: " << names.join(QLatin1Char(' ')).toStdString();
        // From the picker backwards: Next first.
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), find("onboardingNext"));
    }
}

TEST_F(ClipboardOnboardingViewTest, SkipFinishesFromTheFirstPage)
{
    click("onboardingSkip");
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(view->page(), 0);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("clipboard.onboarding.completed")));
}

// The window opens in the look the guide showed: where nothing was chosen, the guide's
// own theme is kept; a look chosen on a tile or in Settings is left as it is.
TEST_F(ClipboardOnboardingViewTest, FinishingKeepsTheLookTheGuideShowed)
{
    UserDefaults& defaults = UserDefaults::standard();
    const auto stored = [&defaults](const char* key) { return defaults.stringValue(QString::fromLatin1(key)); };

    click("onboardingSkip");
    EXPECT_EQ(stored("clipboard.theme.mode"), std::optional<QString>(QStringLiteral("Curated")));
    EXPECT_EQ(stored("clipboard.theme.curated"), std::optional<QString>(QStringLiteral("Doraded Uduvazer")));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.theme.app")), std::optional<bool>(true));

    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Dark"));
    click("onboardingSkip");
    EXPECT_EQ(stored("clipboard.theme.mode"), std::optional<QString>(QStringLiteral("Native Dark")));
    EXPECT_EQ(finishes, 2);
}

TEST_F(ClipboardOnboardingViewTest, ChoosingGermanSwitchesTheTextsAtOnce)
{
    auto* picker = find<QComboBox>("onboardingLanguagePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), 30);
    const int german = picker->findData(QStringLiteral("de"));
    picker->setCurrentIndex(german);
    Q_EMIT picker->activated(german);

    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("clipboard.language")), QStringLiteral("de"));
    EXPECT_EQ(text("onboardingTitle"), QStringLiteral("Willkommen bei Kelmar Clipboard"));
    EXPECT_EQ(text("onboardingSkip"), QStringLiteral("Überspringen"));
    EXPECT_EQ(text("onboardingNext"), QStringLiteral("Weiter"));
    EXPECT_EQ(text("onboardingStep"), QStringLiteral("Schritt 1 / 5"));
    EXPECT_EQ(view->locale().name(), QStringLiteral("de_DE"));
    EXPECT_EQ(view->layoutDirection(), Qt::LeftToRight);

    const int arabic = picker->findData(QStringLiteral("ar"));
    Q_EMIT picker->activated(arabic);
    EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft);
}

// The picker's open list is a window of its own: it turns right to left with the guide,
// names set against its right edge, and back again.
TEST_F(ClipboardOnboardingViewTest, TheOpenLanguageListFollowsTheGuidesDirection)
{
    auto* picker = find<QComboBox>("onboardingLanguagePicker");
    ASSERT_NE(picker, nullptr);
    const auto choose = [picker](const char* code) {
        const int index = picker->findData(QString::fromLatin1(code));
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    };

    struct Case {
        const char* chosen;
        const char* looked; // a row other than the chosen one
        Qt::LayoutDirection direction;
    };
    for (const Case& step : {Case{"ar", "de", Qt::RightToLeft}, Case{"de", "ar", Qt::LeftToRight}}) {
        SCOPED_TRACE(step.chosen);
        choose(step.chosen);
        const auto row = testing::openListRow(*picker, QString::fromLatin1(step.looked));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->direction, step.direction);
        const int leadingSpace = step.direction == Qt::RightToLeft ? row->spaceRight : row->spaceLeft;
        const int trailingSpace = step.direction == Qt::RightToLeft ? row->spaceLeft : row->spaceRight;
        EXPECT_LT(leadingSpace, trailingSpace);
        picker->hidePopup();
    }
}

// Every rebuild of the texts and colours works on the guide's own widgets: none is left
// behind without a parent.
TEST_F(ClipboardOnboardingViewTest, RebuildingLeavesNoWidgetsBehind)
{
    // Widgets that earlier tests in this process left for deferred deletion go first;
    // then only widgets that appear during the rebuild count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto parentless = [] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        return QSet<QWidget*>(widgets.cbegin(), widgets.cend());
    };
    const QSet<QWidget*> before = parentless();
    ASSERT_TRUE(before.contains(view.get()));
    for (const char* code : {"de", "fr", "en"})
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(code));
    view->setReduceMotion(!view->reduceMotion());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the pages replaced
    EXPECT_EQ(parentless() - before, QSet<QWidget*>());
}

TEST_F(ClipboardOnboardingViewTest, AThemeTileWritesTheThemeKeysAndRecoloursTheGuide)
{
    QList<OnboardingThemeTile*> tiles = view->findChildren<OnboardingThemeTile*>();
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_TRUE(tiles[0]->isSelected()); // Doraded Uduvazer by default
    OnboardingThemeTile* violet = nullptr;
    for (OnboardingThemeTile* tile : tiles)
        if (tile->theme() == ClipboardAppTheme(ClipboardAppTheme::violet))
            violet = tile;
    ASSERT_NE(violet, nullptr);
    violet->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.curated")), QStringLiteral("Neon Violet"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.mode")), QStringLiteral("Curated"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.theme.app")), true);
    tiles = view->findChildren<OnboardingThemeTile*>();
    ASSERT_EQ(tiles.size(), 6);
    for (OnboardingThemeTile* tile : tiles)
        EXPECT_EQ(tile->isSelected(), tile->theme() == ClipboardAppTheme(ClipboardAppTheme::violet));
    EXPECT_EQ(view->palette().color(QPalette::Window), ClipboardAppTheme(ClipboardAppTheme::violet).base());
}

// A look chosen after a curated theme (the desktop's dark look after Neon Violet) leaves
// the theme's name stored: the guide shows the look chosen last, in the look's colours and
// with no tile ticked, and a tile brings the theme back.
TEST_F(ClipboardOnboardingViewTest, TheGuideShowsTheLookChosenLastNotAThemeLeftBehind)
{
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardAppTheme violet(ClipboardAppTheme::violet);
    const auto ticked = [this] {
        QStringList names;
        for (OnboardingThemeTile* tile : view->findChildren<OnboardingThemeTile*>())
            if (tile->isSelected())
                names << tile->theme().rawValue();
        return names;
    };
    defaults.setString(QStringLiteral("clipboard.theme.curated"), violet.rawValue());
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->palette().color(QPalette::Highlight), violet.accent());
    EXPECT_EQ(ticked(), QStringList{violet.rawValue()});

    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native Dark"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->palette().color(QPalette::Window), ClipboardNativePalette::dark().background);
    EXPECT_EQ(view->palette().color(QPalette::Highlight), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(ticked(), QStringList());

    for (OnboardingThemeTile* tile : view->findChildren<OnboardingThemeTile*>())
        if (tile->theme() == violet)
            tile->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->palette().color(QPalette::Window), violet.base());
    EXPECT_EQ(ticked(), QStringList{violet.rawValue()});
}

// Without the phone's shared-pasteboard folder there is nothing to allow, so the guide
// does not offer it; where the folder exists, what became of a request shows where the
// button was pressed.
TEST_F(ClipboardOnboardingViewTest, AllowIPhonePhotosIsOfferedOnlyWhereTheFolderExists)
{
    ASSERT_FALSE(QFileInfo(ClipboardPhotoAccess::sharedPasteboardFolder()).exists());
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("setup"));
    ASSERT_NE(find("onboardingAllowPhotos"), nullptr);
    EXPECT_FALSE(find("onboardingAllowPhotos")->isVisibleTo(view.get()));

    ASSERT_TRUE(QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder()));
    model->capture().setFolderDialogFactory([](const ClipboardFolderDialogOptions&) {
        return std::make_unique<AnsweringFolderDialog>(QDir::homePath());
    });
    view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; });
    view->resize(1190, 750);
    view->show();
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("setup"));
    EXPECT_TRUE(find("onboardingAllowPhotos")->isVisibleTo(view.get()));
    auto* status = find<QLabel>("onboardingPhotosStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisibleTo(view.get()));
    click("onboardingAllowPhotos"); // answered with another folder
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->isVisibleTo(view.get()); }, 2000));
    EXPECT_EQ(status->text(), QStringLiteral("Choose the shared clipboard folder shown in the permission window."));
    EXPECT_TRUE(find("onboardingAllowPhotos")->isEnabled());
}

// Settings that could not be read were replaced by the defaults, which brought the guide
// back: its first page says so until the user dismisses it, also in a guide opened later.
TEST_F(ClipboardOnboardingViewTest, ASettingsResetIsToldOnTheFirstPageUntilDismissed)
{
    EXPECT_EQ(find("onboardingSettingsResetNotice"), nullptr) << "told without a reset";

    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), true);
    for (int opening = 0; opening < 2; ++opening) {
        view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; });
        view->resize(1190, 750);
        view->show();
        QWidget* notice = find("onboardingSettingsResetNotice");
        ASSERT_NE(notice, nullptr) << "opening " << opening;
        EXPECT_TRUE(notice->isVisibleTo(view.get()));
        EXPECT_EQ(text("onboardingSettingsResetText"),
                  QStringLiteral("Your settings could not be read, so they were reset to their defaults. The damaged "
                                 "settings file was kept beside the new one."));
        // Moving through the guide and back does not lose it.
        click("onboardingNext");
        click("onboardingBack");
        ASSERT_EQ(pageKey(), QStringLiteral("welcome"));
        ASSERT_NE(find("onboardingSettingsResetNotice"), nullptr);
    }
    click("onboardingSettingsResetDismiss");
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("clipboard.settingsResetNotice")), std::optional<bool>(false));
    view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; });
    view->show();
    EXPECT_EQ(find("onboardingSettingsResetNotice"), nullptr);
}

TEST_F(ClipboardOnboardingViewTest, SetupSwitchesWriteTheirKeys)
{
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("setup"));
    auto* concealed = find<QCheckBox>("onboardingIgnoreConcealed");
    auto* login = find<QCheckBox>("onboardingLaunchAtLogin");
    auto* screenshots = find<QCheckBox>("onboardingAutomaticScreenshots");
    ASSERT_TRUE(concealed && login && screenshots);
    EXPECT_TRUE(concealed->isChecked());
    EXPECT_TRUE(login->isChecked());

    concealed->click();
    login->click();
    const bool screenshotsBefore = Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots);
    screenshots->click();

    const UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.ignoreConcealedItems")), false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.launchAtLogin")), false);
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots), !screenshotsBefore);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("clipboard.automaticallyCopiesScreenshots")), !screenshotsBefore);

    // No folder chosen: nothing to reset; the folder shown is the desktop's location.
    EXPECT_FALSE(find("onboardingResetFolder")->isEnabled());
    EXPECT_FALSE(text("onboardingScreenshotPath").isEmpty());
}

TEST_F(ClipboardOnboardingViewTest, ReducedMotionStopsTheCopyLoopAndTheTilt)
{
    view->setReduceMotion(true);
    click("onboardingNext");
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("copy"));
    auto* pill = find<OnboardingCopyPill>("onboardingCopyPill");
    ASSERT_NE(pill, nullptr);
    auto* preview = find("copyAndPinPreview");
    auto* tilt = qobject_cast<OnboardingTiltEffect*>(preview->graphicsEffect());
    ASSERT_NE(tilt, nullptr);
    tilt->pointerMoved({10, 10});
    EXPECT_FALSE(tilt->tilt().hovering);
    // Whatever the page queued has run: no loop was started to flip the pill later.
    ASSERT_TRUE(testing::waitForPostedEvents());
    EXPECT_EQ(tickingParts(), QStringList{});
    EXPECT_FALSE(pill->isCopied());
    EXPECT_EQ(OnboardingHeroBadge::tiltDegrees(0.3, 24, true), 0.0);
}

// The background glow drifts only while the guide is shown and motion is allowed; with
// reduced motion it rests at its end.
TEST_F(ClipboardOnboardingViewTest, TheGlowDriftsOnlyWhileShownAndMotionIsAllowed)
{
    auto* aurora = view->findChild<QTimer*>(QStringLiteral("onboardingAurora"));
    ASSERT_NE(aurora, nullptr);
    view->setReduceMotion(false);
    EXPECT_TRUE(aurora->isActive());
    view->setReduceMotion(true);
    EXPECT_FALSE(aurora->isActive());
    view->setReduceMotion(false);
    EXPECT_TRUE(aurora->isActive());
    view->hide();
    EXPECT_FALSE(aurora->isActive());
    view->show();
    EXPECT_TRUE(aurora->isActive());
}

// Hidden, the guide costs nothing: no repeating timer and no endless animation runs,
// and shown again everything moves as before.
TEST_F(ClipboardOnboardingViewTest, NothingTicksOrAnimatesWhileTheGuideIsHidden)
{
    view->setReduceMotion(false);
    click("onboardingNext");
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("copy"));
    const auto running = [this] { return tickingParts(); };
    const QStringList shown = running();
    // The glow, the copy loop, and the artwork's float and ring (on one clock).
    EXPECT_GE(shown.size(), 3) << shown.join(QStringLiteral(", ")).toStdString();

    view->hide();
    EXPECT_EQ(running(), QStringList{});
    view->show();
    EXPECT_EQ(running().size(), shown.size()) << running().join(QStringLiteral(", ")).toStdString();
}

TEST_F(ClipboardOnboardingViewTest, TheCopyPillFlipsWhileTheCopyPageIsShown)
{
    view->setReduceMotion(false);
    click("onboardingNext");
    click("onboardingNext");
    auto* pill = find<OnboardingCopyPill>("onboardingCopyPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("Copy Again"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pill->isCopied(); }, 3000));
    EXPECT_EQ(pill->text(), QStringLiteral("Copied ✓"));
    EXPECT_TRUE(view->copiedPreview());
    // It turns over on its spring and comes to rest on the new face.
    EXPECT_TRUE(pill->isFlipping());
    EXPECT_LT(pill->flipProgress(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pill->isFlipping(); }, 1500));
    EXPECT_EQ(pill->flipProgress(), 1);

    // The state is the guide's: the page built again on a return reads as it was left,
    // and so does one rebuilt for another theme.
    click("onboardingNext");
    click("onboardingBack");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the pages left
    pill = find<OnboardingCopyPill>("onboardingCopyPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isCopied());
    EXPECT_EQ(pill->text(), QStringLiteral("Copied ✓"));
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Amber Gold"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pill = find<OnboardingCopyPill>("onboardingCopyPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->isCopied(), view->copiedPreview());
    // And the loop goes on flipping it from there.
    const bool before = view->copiedPreview();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->copiedPreview() != before; }, 3000));
    EXPECT_EQ(pill->isCopied(), view->copiedPreview());
}

// The pill's flip: the new state at once, its picture on the spring; none with reduced
// motion, and nothing left running at its end.
TEST(OnboardingCopyPill, FlipsOnItsSpringAndRestsOnTheNewFace)
{
    const OnboardingStyle style(ClipboardAppTheme::resolve(QStringLiteral("Doraded Uduvazer")));
    OnboardingCopyPill pill(style);
    pill.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
    pill.flipTo(true, false);
    EXPECT_TRUE(pill.isCopied());
    EXPECT_EQ(pill.text(), QStringLiteral("Copied ✓"));
    ASSERT_TRUE(pill.isFlipping());
    // The spring passes its end a little before it settles.
    double furthest = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        furthest = std::max(furthest, pill.flipProgress());
        return !pill.isFlipping();
    }, 1500));
    EXPECT_GT(furthest, 1.0);
    EXPECT_EQ(pill.flipProgress(), 1);
    EXPECT_EQ(ClipboardMotionCensus::runningUnder(&pill).size(), 0);

    pill.flipTo(false, true);
    EXPECT_FALSE(pill.isFlipping()) << "reduced motion turns it over at once";
    EXPECT_EQ(pill.flipProgress(), 1);
    EXPECT_EQ(pill.text(), QStringLiteral("Copy Again"));
}

// Pictures of the copy page's pill turning over, in a dark and a light theme and in
// Arabic, for a person to look at: set KELMAR_ONBOARDING_SHOTS to a folder.
TEST_F(ClipboardOnboardingViewTest, CopyPillPictures)
{
    const QString folder = qEnvironmentVariable("KELMAR_ONBOARDING_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_ONBOARDING_SHOTS is not set";
    view->setReduceMotion(false);
    struct Look {
        const char* name;
        const char* theme;
        const char* language;
    };
    for (const Look& look : {Look{"dark", "Doraded Uduvazer", "en"}, Look{"light", "Warm Ivory Pro", "en"},
                             Look{"arabic", "Doraded Uduvazer", "ar"}}) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.theme));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        while (view->page() < 2)
            click("onboardingNext");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* pill = find<OnboardingCopyPill>("onboardingCopyPill");
        ASSERT_NE(pill, nullptr);
        QWidget* preview = find("copyAndPinPreview");
        const auto save = [&](const QString& what) {
            EXPECT_TRUE(preview->grab().save(
                QStringLiteral("%1/copy-pill-%2-%3.png").arg(folder, QString::fromUtf8(look.name), what)));
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return pill->isFlipping(); }, 3000));
        for (const int milliseconds : {60, 120, 220}) {
            QTest::qWait(milliseconds - (milliseconds == 60 ? 0 : milliseconds == 120 ? 60 : 120));
            save(QStringLiteral("moving-%1ms").arg(milliseconds));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pill->isFlipping(); }, 2000));
        save(QStringLiteral("rest"));
        click("onboardingBack");
        click("onboardingBack");
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

TEST_F(ClipboardOnboardingViewTest, TheScreenshotFolderButtonsFollowTheChosenFolder)
{
    const QString chosen = QDir::home().filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    std::optional<QString> answer;
    model->capture().setFolderDialogFactory([&](const ClipboardFolderDialogOptions&) {
        return std::make_unique<AnsweringFolderDialog>(answer);
    });
    click("onboardingNext");
    const QString defaultFolder = ClipboardScreenshotPreferences::defaultDirectory();
    ASSERT_FALSE(QFileInfo::exists(defaultFolder));
    // As Settings does, the guide says when the folder it shows does not exist yet.
    const auto saysItIsMissing = [this] {
        const auto* note = find<QLabel>("onboardingScreenshotFolderMissing");
        return note && note->isVisibleTo(view.get())
               && note->text() == QStringLiteral("This folder does not exist yet. Screenshots are copied from it once it is created.");
    };
    EXPECT_EQ(text("onboardingScreenshotPath"), defaultFolder);
    EXPECT_FALSE(find("onboardingResetFolder")->isEnabled());
    EXPECT_TRUE(saysItIsMissing());

    click("onboardingChooseFolder"); // cancelled
    EXPECT_EQ(text("onboardingScreenshotPath"), defaultFolder);
    EXPECT_FALSE(find("onboardingResetFolder")->isEnabled());

    answer = chosen;
    click("onboardingChooseFolder");
    EXPECT_EQ(text("onboardingScreenshotPath"), QDir::cleanPath(chosen));
    EXPECT_TRUE(find("onboardingResetFolder")->isEnabled());
    EXPECT_FALSE(saysItIsMissing());

    click("onboardingResetFolder");
    EXPECT_EQ(text("onboardingScreenshotPath"), defaultFolder);
    EXPECT_FALSE(find("onboardingResetFolder")->isEnabled());
    EXPECT_TRUE(saysItIsMissing());
}

TEST_F(ClipboardOnboardingViewTest, ThePointerOverACardLeansIt)
{
    view->setReduceMotion(false);
    auto* card = find("onboardingThemeCard");
    ASSERT_NE(card, nullptr);
    auto* tilt = qobject_cast<OnboardingTiltEffect*>(card->graphicsEffect());
    ASSERT_NE(tilt, nullptr);
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);

    const QPoint nearTopRight = card->mapTo(view.get(), QPoint(card->width() - 4, 4));
    QTest::mouseMove(window, nearTopRight);
    EXPECT_TRUE(tilt->tilt().hovering);
    EXPECT_GT(tilt->tilt().angles().aboutHorizontal, 2.0);
    EXPECT_GT(tilt->tilt().angles().aboutVertical, 2.5);

    QTest::mouseMove(window, QPoint(2, 2)); // outside the card
    EXPECT_FALSE(tilt->tilt().hovering);
}

// A card as wide as the scrolled page leans toward the pointer without reaching past
// what the page shows: its painting (and the border drawn with it) stays in the viewport.
TEST_F(ClipboardOnboardingViewTest, ALeaningCardStaysInsideWhatThePageShows)
{
    view->setReduceMotion(false);
    click("onboardingNext");
    ASSERT_EQ(pageKey(), QStringLiteral("setup"));
    auto* card = find("onboardingScreenshotGroup");
    ASSERT_NE(card, nullptr);
    auto* tilt = qobject_cast<OnboardingTiltEffect*>(card->graphicsEffect());
    ASSERT_NE(tilt, nullptr);
    const auto* spring = tilt->findChild<QVariantAnimation*>();
    ASSERT_NE(spring, nullptr);
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    for (const QPoint corner : {QPoint(card->width() - 3, 3), QPoint(3, card->height() - 3), QPoint(3, 3),
                                QPoint(card->width() - 3, card->height() - 3)}) {
        QTest::mouseMove(window, card->mapTo(view.get(), corner));
        ASSERT_TRUE(tilt->tilt().hovering);
        ASSERT_TRUE(testing::waitUntil([spring] { return spring->state() == QAbstractAnimation::Stopped; }, 10'000))
            << "the spring did not settle";
        QRectF shown = QRectF(QPointF(0, 0), QSizeF(card->size())).adjusted(-100, -100, 100, 100);
        for (const QWidget* parent = card->parentWidget(); parent && parent != view.get(); parent = parent->parentWidget())
            shown &= QRectF(card->mapFrom(parent, QPoint(0, 0)), QSizeF(parent->size()));
        const QRectF placed = tilt->transform().mapRect(QRectF(QPointF(0, 0), QSizeF(card->size())));
        EXPECT_NE(placed, QRectF(QPointF(0, 0), QSizeF(card->size()))) << corner.x() << "," << corner.y();
        EXPECT_TRUE(shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(placed))
            << corner.x() << "," << corner.y() << ": placed " << placed.left() << "," << placed.top() << " "
            << placed.right() << "," << placed.bottom();
    }
}

// Renders each page, hovering the first tilting card, into the folder named by
// KELMAR_ONBOARDING_SHOTS (for looking at them); without it only checks that they draw.
TEST_F(ClipboardOnboardingViewTest, EveryPageRenders)
{
    // The last page frames the account and Drive cards that the program supplies.
    ClipboardOnboardingServices services;
    services.accountCardContent = [](QWidget* parent, bool) -> QWidget* {
        return new QLabel(QStringLiteral("Account card"), parent);
    };
    services.driveCardContent = [](QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("Drive card"), parent);
    };
    // The first page at its fullest: with the notice of settings reset to their defaults.
    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), true);
    view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; }, services);
    view->resize(1190, 750);
    view->show();
    const QString folder = qEnvironmentVariable("KELMAR_ONBOARDING_SHOTS");
    if (!qEnvironmentVariableIsEmpty("KELMAR_ONBOARDING_THEME"))
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"),
                                           qEnvironmentVariable("KELMAR_ONBOARDING_THEME"));
    if (!qEnvironmentVariableIsEmpty("KELMAR_ONBOARDING_LANGUAGE"))
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"),
                                           qEnvironmentVariable("KELMAR_ONBOARDING_LANGUAGE"));
    for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(testing::waitUntilSettled(*view)) << "page " << page;
        if (!qEnvironmentVariableIsEmpty("KELMAR_ONBOARDING_HOVER")) {
            for (QWidget* widget : view->findChildren<QWidget*>())
                if (auto* tilt = qobject_cast<OnboardingTiltEffect*>(widget->graphicsEffect());
                    tilt && tilt->tilt().tiltEnabled) {
                    tilt->pointerMoved({widget->width() * 0.85, widget->height() * 0.2});
                    const auto* spring = tilt->findChild<QVariantAnimation*>();
                    ASSERT_TRUE(testing::waitUntil(
                        [spring] { return !spring || spring->state() == QAbstractAnimation::Stopped; }, 10'000));
                    break;
                }
        }
        const QImage image = view->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(QStringLiteral("onboarding-page-%1.png").arg(page)));
        if (page < 4)
            click("onboardingNext");
    }
    auto* cards = find("onboardingBackupCards");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->findChildren<QLabel*>().size(), 2);
}


// Japanese lines break between phrases: the bodies of the second and fifth pages, as drawn
// at several widths, never break inside a word ("内|容", "くだ|さい。"), and no line is a
// lone tail of the sentence before it.
TEST_F(ClipboardOnboardingViewTest, JapaneseLinesBreakBetweenPhrases)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ja"));
    const struct {
        int page;
        QStringList words;
    } pages[] = {
        {1, {u"監視"_s, u"開始"_s, u"コピーした"_s, u"テキスト"_s, u"画像"_s, u"コンピューター"_s, u"保存されます。"_s,
             u"内容は"_s, u"設定で"_s, u"選べます。"_s}},
        {4, {u"アカウント"_s, u"ドライブを"_s, u"接続するか、"_s, u"セットアップを"_s, u"完了して"_s, u"後で"_s,
             u"接続してください。"_s}},
    };
    int wrapped = 0;
    view = std::make_unique<ClipboardOnboardingView>(*model, [this] { ++finishes; });
    view->show();
    int page = 0;
    for (const auto& each : pages) {
        while (page < each.page) {
            click("onboardingNext");
            ++page;
        }
        for (const int width : {1190, 920, 760, 640}) {
            view->resize(width, 750);
            ASSERT_TRUE(testing::waitUntilSettled(*view));
            auto* body = find<QLabel>("onboardingBody");
            ASSERT_NE(body, nullptr);
            const QStringList lines = testing::drawnLinesLeftToRight(testing::drawnText(*body));
            SCOPED_TRACE(::testing::Message() << "page " << each.page + 1 << " at " << width << " px:\n"
                                              << lines.join(u'\n').toStdString());
            EXPECT_EQ(lines.join(QString()).remove(u' '), testing::asRead(body->text()).remove(u' '));
            EXPECT_EQ(testing::wordsBrokenAcrossLines(lines, each.words), QStringList());
            for (const QString& line : lines)
                EXPECT_GE(line.size(), 4) << line.toStdString();
            wrapped += lines.size() > 1 ? 1 : 0;
        }
    }
    EXPECT_GE(wrapped, 6); // most widths wrap the bodies
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

} // namespace
} // namespace kelmar
