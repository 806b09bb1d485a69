/*
 * Tests the main window's root view and the window-configuration helper. A fixture seeds a
 * ClipboardModel with one text item and builds a QMainWindow whose central widget is a
 * ClipboardMainContentView. Each test first injects its factories through the static setServices,
 * and TearDown clears them again. Shared state lives in UserDefaults::standard(). The onboarding
 * flag decides between the guide and the header-plus-history interface, and the theme, language
 * and full-screen settings drive repaints, layout direction, translation and window chrome. The
 * modal tests check stacking, closing by backdrop clicks, and how keyboard focus moves into a
 * modal and back out of it.
 */
#include "widgets/clipboard_header_appearance_switcher.h"
#include "app/clipboard_header_bar.h"
#include "widgets/clipboard_in_window_modal.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "app/clipboard_window_configuration.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_notification_center.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/settings_registry.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Defaults key the view reads to choose between the onboarding guide and the main interface. Tests
// that need the header and history set it to true before opening the window.
constexpr char completedKey[] = "clipboard.onboarding.completed";

class MainContentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before the model exists, so the setting is already in place when add() stores
        // the sample item.
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        model_ = std::make_unique<ClipboardModel>();
        // Every test relies on the one seeded item, so the test stops here if storage is not
        // ready.
        ASSERT_TRUE(model_->storageIsReady());
        model_->add(ClipboardKind::text, QStringLiteral("hello main window"), QByteArray("hello main window"),
                    QStringLiteral("txt"));
    }

    // The services are static. Without this reset, lambdas that captured a finished test's locals
    // by reference would be called by the next test's view.
    void TearDown() override { ClipboardMainContentView::setServices({}); }

    // A main window like the shell's, holding the root view.
    std::unique_ptr<QMainWindow> openWindow()
    {
        auto window = std::make_unique<QMainWindow>();
        // The window owns the view, and the view keeps a reference to model_, which the fixture
        // keeps alive for the whole test.
        window->setCentralWidget(new ClipboardMainContentView(*model_, nullptr));
        window->show();
        return window;
    }

    static ClipboardMainContentView* root(QMainWindow& window)
    {
        // The cast relies on openWindow having installed a ClipboardMainContentView as the central
        // widget.
        return static_cast<ClipboardMainContentView*>(window.centralWidget());
    }

    std::unique_ptr<ClipboardModel> model_;
};

TEST_F(MainContentViewTest, ShowsTheGuideUntilSetupIsCompleteAndDropsRequestsMeanwhile)
{
    std::function<void()> finish;
    ClipboardMainContentServices services;
    // The completion callback is stored, not called, so the test decides when the guide ends.
    services.makeOnboardingView = [&finish](ClipboardModel&, std::function<void()> onFinish) {
        finish = std::move(onFinish);
        return new QWidget;
    };
    int sheets = 0;
    // Counts the Settings sheets made. The settings request posted during the guide must be
    // dropped, so the count stays at zero.
    services.makeSettingsSheet = [&sheets](ClipboardModel&, const QString&, auto, auto) {
        ++sheets;
        return new QWidget;
    };
    ClipboardMainContentView::setServices(services);

    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);
    ASSERT_NE(view->onboardingView(), nullptr);
    EXPECT_FALSE(view->isShowingMainInterface());
    EXPECT_EQ(view->historyView(), nullptr);

    // A request during the guide is lost, also once the main interface is there.
    ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showSettingsName));
    ASSERT_TRUE(finish);
    // Finishing the guide builds the header and history view in place of the guide.
    finish();
    ASSERT_TRUE(view->isShowingMainInterface());
    EXPECT_NE(view->headerBar(), nullptr);
    EXPECT_NE(view->historyView(), nullptr);
    // The earlier request was not queued for later: Settings is still closed once the main
    // interface appears.
    EXPECT_FALSE(view->showingSettings());
    EXPECT_EQ(sheets, 0);
}

TEST_F(MainContentViewTest, CompletedSetupShowsTheHeaderAboveTheHistory)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);
    ASSERT_TRUE(view->isShowingMainInterface());
    EXPECT_EQ(view->onboardingView(), nullptr);
    ASSERT_NE(view->headerBar(), nullptr);
    ASSERT_NE(view->historyView(), nullptr);
    // geometry().bottom() is the last pixel row, so the check means the header ends above the
    // history. For example, a header bottom of 47 against a history top of 48 gives 47 < 49 and
    // passes, while a history top of 40 would fail.
    EXPECT_LT(view->headerBar()->geometry().bottom(), view->historyView()->geometry().top() + 1);
    // One row: the item added in SetUp.
    EXPECT_EQ(view->historyView()->rows().size(), 1);
    // The main interface enforces at least 900 by 620 however small the window is.
    EXPECT_GE(view->mainInterface()->minimumWidth(), 900);
    EXPECT_GE(view->mainInterface()->minimumHeight(), 620);
}

TEST_F(MainContentViewTest, FinishingSetupStoresTheFlagBeforeCaptureStartsAndSwapsLast)
{
    std::function<void()> finish;
    struct Seen {
        bool flagStored = false;
        QString message;
        bool guideStillShown = false;
    };
    std::optional<Seen> atLaunchPreferences;
    ClipboardMainContentView* view = nullptr;
    ClipboardMainContentServices services;
    services.makeOnboardingView = [&finish](ClipboardModel&, std::function<void()> onFinish) {
        finish = std::move(onFinish);
        return new QWidget;
    };
    // Takes a snapshot at the moment launch preferences are applied: whether the flag is stored,
    // the model's status message, and whether the guide is still the visible content.
    services.applyLaunchPreferences = [&] {
        atLaunchPreferences = Seen{UserDefaults::standard().boolValue(QLatin1String(completedKey), false),
                                   model_->message(), view && !view->isShowingMainInterface()};
    };
    ClipboardMainContentView::setServices(services);

    auto window = openWindow();
    view = root(*window);
    // Before setup finishes, monitoring has not started, so the active message must not be shown
    // yet.
    EXPECT_NE(model_->message(), QStringLiteral("Clipboard monitoring is active"));
    ASSERT_TRUE(finish);
    finish();

    ASSERT_TRUE(atLaunchPreferences.has_value());
    EXPECT_TRUE(atLaunchPreferences->flagStored);
    // Monitoring really started: it refuses while the flag is not in the defaults.
    EXPECT_EQ(atLaunchPreferences->message, QStringLiteral("Clipboard monitoring is active"));
    // Together these fix the order: the flag is stored and capture runs before launch preferences
    // are applied, and all of this happens while the guide is still up, with the swap to the main
    // interface coming last.
    EXPECT_TRUE(atLaunchPreferences->guideStillShown);
    EXPECT_TRUE(view->isShowingMainInterface());
    EXPECT_TRUE(UserDefaults::standard().boolValue(QLatin1String(completedKey), false));
}

TEST_F(MainContentViewTest, ModalsOpenStackAndCloseByTheirBackdrop)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    QStringList sectionsShown;
    ClipboardMainContentServices services;
    services.makeSettingsSheet = [&](ClipboardModel&, const QString& section, auto, auto) {
        sectionsShown.append(section);
        auto* sheet = new QWidget;
        // Fixed sheet sizes let the test predict each card's rectangle.
        sheet->setFixedSize(500, 400);
        return sheet;
    };
    services.makeAccountSheet = [](ClipboardModel&, std::function<void()>) {
        auto* sheet = new QWidget;
        sheet->setFixedSize(660, 620);
        return sheet;
    };
    ClipboardMainContentView::setServices(services);
    auto window = openWindow();
    // Large enough for the 660 by 620 account card to fit within the main interface.
    window->resize(1190, 750);
    ClipboardMainContentView* view = root(*window);
    ASSERT_TRUE(view->isShowingMainInterface());

    // The gear opens Settings at its default section, which is recorded as "General".
    view->headerBar()->settingsButton()->click();
    ASSERT_TRUE(view->showingSettings());
    ASSERT_NE(view->settingsModal(), nullptr);
    // The account modal opens above the Settings modal, which stays open.
    ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showAccountName));
    ASSERT_NE(view->accountModal(), nullptr);

    // The account modal lies above; a click inside its card does nothing.
    ClipboardInWindowModal* account = view->accountModal();
    // Each modal covers the whole main interface, and its card takes the sheet's fixed size.
    EXPECT_EQ(account->size(), view->mainInterface()->size());
    EXPECT_EQ(account->cardRect().size(), QSize(660, 620));
    // A click at the card's center is on the card, so the modal stays open.
    QTest::mouseClick(account, Qt::LeftButton, {}, account->cardRect().center());
    EXPECT_TRUE(view->showingAccount());
    // A card corner outside the rounded shape belongs to the backdrop.
    EXPECT_FALSE(account->isOnCard(QPointF(account->cardRect().topLeft()) + QPointF(1, 1)));
    // A click at the very edge closes only the upper modal.
    QTest::mouseClick(account, Qt::LeftButton, {}, QPoint(1, 1));
    // The edge click removed the account modal completely (its pointer is null) and left Settings
    // underneath.
    EXPECT_FALSE(view->showingAccount());
    EXPECT_EQ(view->accountModal(), nullptr);
    EXPECT_TRUE(view->showingSettings());

    ClipboardInWindowModal* settings = view->settingsModal();
    // This point near the bottom-right corner lies outside the smaller 500 by 400 card, so it
    // counts as backdrop and closes Settings.
    QTest::mouseClick(settings, Qt::LeftButton, {}, QPoint(settings->width() - 2, settings->height() - 2));
    EXPECT_FALSE(view->showingSettings());

    // "Add Tools" chooses its section first; the gear later keeps it.
    view->headerBar()->addToolsAction()->trigger();
    // Dismissing keeps the chosen section, so the next gear click opens at "Add Tools" again.
    view->dismissSettings();
    view->headerBar()->settingsButton()->click();
    // The first gear click gives "General", the Add Tools action gives "Add Tools", and the later
    // gear click reuses "Add Tools".
    EXPECT_EQ(sectionsShown, (QStringList{QStringLiteral("General"), QStringLiteral("Add Tools"), QStringLiteral("Add Tools")}));
}

// A sheet as the account and Settings sheets are: a field and a Done button, and Escape
// anywhere in it dismisses it (the modal handles no keys itself).
class EscapableSheet final : public QWidget {
public:
    explicit EscapableSheet(std::function<void()> dismiss) : dismiss_(std::move(dismiss))
    {
        setFixedSize(500, 400);
        // The field is created before Done, so it comes first in the focus chain and is the card's
        // first control. Tab then alternates between the two.
        auto* layout = new QVBoxLayout(this);
        auto* field = new QLineEdit(this);
        field->setObjectName(u"sheet-field"_s);
        layout->addWidget(field);
        auto* done = new QPushButton(u"Done"_s, this);
        done->setObjectName(u"sheet-done"_s);
        layout->addWidget(done);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape calls the supplied dismiss callback. Any other key, or Escape with no callback,
        // goes to QWidget's handling so it can propagate.
        if (event->key() == Qt::Key_Escape && dismiss_)
            dismiss_();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> dismiss_;
};

// Keys go where a user's keys go: to the focused control.
void pressToTheFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sending to the focused widget, not the window, follows the real route of key events. The
    // assertion fails when nothing has the keyboard.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no control has the keyboard";
    QTest::keyClick(focus, key, modifiers);
}

// Opened from the keyboard or a click, an in-window modal takes the keys at once (Escape
// closes it right after it opens), keeps Tab on its card, and gives the keys back to the
// control that had them as it closes, also with two modals stacked.
TEST_F(MainContentViewTest, ModalsTakeTheKeyboardAsTheyOpenAndGiveItBackAsTheyClose)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    ClipboardMainContentView* view = nullptr;
    ClipboardMainContentServices services;
    services.makeSettingsSheet = [&view](ClipboardModel&, const QString&, auto, auto) -> QWidget* {
        // Escape in Settings calls dismissSettings on view, which is captured by reference and is
        // only assigned once the window exists.
        return new EscapableSheet([&view] { view->dismissSettings(); });
    };
    services.makeAccountSheet = [](ClipboardModel&, std::function<void()> dismiss) -> QWidget* {
        return new EscapableSheet(std::move(dismiss));
    };
    // The pill opens the account sheet through the callback the header passes in.
    services.makeAccountPill = [](std::function<void()> open, QWidget* parent) -> QWidget* {
        auto* pill = new QPushButton(u"Account"_s, parent);
        pill->setObjectName(u"account-pill"_s);
        QObject::connect(pill, &QPushButton::clicked, pill, std::move(open));
        return pill;
    };
    ClipboardMainContentView::setServices(services);
    auto window = openWindow();
    window->resize(1190, 750);
    view = root(*window);
    // The window must be active before QApplication::focusWidget reports a focused control.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* pill = view->headerBar()->accountPill();
    ASSERT_NE(pill, nullptr);
    // The window opens with the keys in the history's search field, not on the header.
    EXPECT_EQ(QApplication::focusWidget(), view->historyView()->searchField());

    // A click on the pill gives it the focus, then opens the sheet.
    QTest::mouseClick(pill, Qt::LeftButton);
    // The click itself must open the account modal, with no extra event processing.
    ASSERT_TRUE(view->showingAccount());
    ClipboardInWindowModal* account = view->accountModal();
    // Opening the modal must move the focus inside it; focus left on the pill would sit behind the
    // backdrop.
    ASSERT_TRUE(account->isAncestorOf(QApplication::focusWidget())) << "the keys stayed behind the modal";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"sheet-field"_s) << "the card's first control";
    // Tab goes round the card: the field, Done, the field again.
    pressToTheFocus(Qt::Key_Tab);
    // Tab moves from the field to Done.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"sheet-done"_s);
    pressToTheFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"sheet-field"_s);
    // Shift+Tab from the field wraps backwards to Done.
    pressToTheFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"sheet-done"_s);
    pressToTheFocus(Qt::Key_Escape);
    EXPECT_FALSE(view->showingAccount());
    // Closing returns the keys to the control that opened the modal, here the pill.
    EXPECT_EQ(QApplication::focusWidget(), pill) << "the keys did not come back to the pill";

    // Stacked: Settings from the search field, then the account above it; each Escape
    // closes the upper one and the keys go back one step.
    QLineEdit* search = view->historyView()->searchField();
    // Focus goes back to search so that closing Settings must later return it there.
    search->setFocus(Qt::OtherFocusReason);
    view->headerBar()->settingsButton()->click();
    ASSERT_TRUE(view->showingSettings());
    ASSERT_TRUE(view->settingsModal()->isAncestorOf(QApplication::focusWidget()));
    // Moving focus within Settings first lets the test check that closing the account modal
    // restores this exact control, not the card's first one.
    pressToTheFocus(Qt::Key_Tab);
    QWidget* inSettings = QApplication::focusWidget();
    ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showAccountName));
    ASSERT_TRUE(view->showingAccount());
    ASSERT_TRUE(view->accountModal()->isAncestorOf(QApplication::focusWidget()));
    pressToTheFocus(Qt::Key_Escape);
    EXPECT_FALSE(view->showingAccount());
    EXPECT_TRUE(view->showingSettings());
    // With the upper modal closed, focus returns to where it was inside Settings.
    EXPECT_EQ(QApplication::focusWidget(), inSettings);
    pressToTheFocus(Qt::Key_Escape);
    EXPECT_FALSE(view->showingSettings());
    // Closing the last modal returns focus to the search field that had it before Settings opened.
    EXPECT_EQ(QApplication::focusWidget(), search);

}

TEST_F(MainContentViewTest, SwitcherStoresTheModeOneTurnLaterAndTheWindowRepaints)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    // Starting from the curated mode means no native look button is checked.
    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Curated"));
    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);
    ClipboardHeaderAppearanceSwitcher* switcher = view->headerBar()->appearanceSwitcher();
    for (auto look : ClipboardNativeAppearance::allCases())
        EXPECT_FALSE(switcher->button(look)->isChecked());

    // The button is checked at once, but the mode string is written only after the event loop
    // runs.
    switcher->button(ClipboardNativeAppearance::dark)->click();
    EXPECT_TRUE(switcher->button(ClipboardNativeAppearance::dark)->isChecked());
    EXPECT_EQ(UserDefaults::standard().stringValue(QLatin1String(Settings::themeMode.name)), QStringLiteral("Curated"));
    QCoreApplication::processEvents();
    EXPECT_EQ(UserDefaults::standard().stringValue(QLatin1String(Settings::themeMode.name)), QStringLiteral("Native Dark"));
    // The window itself now paints the native dark background.
    EXPECT_TRUE(window->autoFillBackground());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(QStringLiteral("#1C1C1C")));
    // Samples a pixel 5 px in from the bottom-left corner. A lightness below 80, on Qt's 0 to 255
    // scale, counts as dark.
    EXPECT_EQ(view->grab().toImage().pixelColor(5, view->height() - 5).lightness() < 80, true);

    // Clicking the highlighted look writes nothing.
    int writes = 0;
    // Counts only theme-mode writes, so the second click on the already checked button must
    // produce none.
    QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged, view, [&writes](const QString& key) {
        writes += key == QLatin1String(Settings::themeMode.name);
    });
    switcher->button(ClipboardNativeAppearance::dark)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(switcher->button(ClipboardNativeAppearance::dark)->isChecked());

    // A change made elsewhere moves the highlight.
    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Light"));
    // A write made outside the switcher checks the light button without any click, and the sampled
    // pixel is no longer dark.
    EXPECT_TRUE(switcher->button(ClipboardNativeAppearance::light)->isChecked());
    EXPECT_FALSE(view->grab().toImage().pixelColor(5, view->height() - 5).lightness() < 80);
}

TEST_F(MainContentViewTest, CycleAppThemeWrapsAndStartsAfterTheFallback)
{
    const auto& themes = ClipboardAppTheme::allCases();
    UserDefaults& defaults = UserDefaults::standard();
    // Starting at the last theme checks that cycling wraps to the first. The call also sets the
    // mode to "Curated".
    defaults.setString(QStringLiteral("clipboard.theme.curated"), themes.back().rawValue());
    ClipboardHeaderBar::cycleAppTheme();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.curated")), themes.front().rawValue());
    EXPECT_EQ(defaults.stringValue(QLatin1String(Settings::themeMode.name)), QStringLiteral("Curated"));

    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("No Such Theme"));
    ClipboardHeaderBar::cycleAppTheme();
    // An unknown stored name resolves to some fallback theme, and cycling steps from it. For
    // example, a fallback at index 2 leads to index 3.
    const ClipboardAppTheme fallback = ClipboardAppTheme::resolve(QStringLiteral("No Such Theme"));
    const auto at = std::find(themes.begin(), themes.end(), fallback);
    ASSERT_NE(at, themes.end());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("clipboard.theme.curated")), (at + 1)->rawValue());
}

TEST_F(MainContentViewTest, SystemAppearanceChangesRaiseTheRevisionByOne)
{
    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);
    // Each posted appearance change raises the revision by exactly one, so two posts add two.
    const int before = view->systemAppearanceRevision();
    ClipboardNotificationCenter::shared().post(
        QLatin1String(ClipboardNotificationCenter::systemAppearanceChangedName), view);
    ClipboardNotificationCenter::shared().post(
        QLatin1String(ClipboardNotificationCenter::systemAppearanceChangedName), view);
    EXPECT_EQ(view->systemAppearanceRevision(), before + 2);
}

TEST_F(MainContentViewTest, RightToLeftExactlyForArabicAndUrduCodesAndFollowsLanguageChanges)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);
    // Only the exact codes ar, ar-AE and ur go right to left. ar-EG stays left to right, so
    // matching is on the whole code, not on a prefix.
    const std::pair<const char*, Qt::LayoutDirection> cases[] = {
        {"ar", Qt::RightToLeft}, {"ar-AE", Qt::RightToLeft}, {"ur", Qt::RightToLeft},
        {"ar-EG", Qt::LeftToRight}, {"fr", Qt::LeftToRight}, {"en", Qt::LeftToRight},
    };
    for (const auto& [code, direction] : cases) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(code));
        // Changing the language setting flips the direction of both the root view and the header
        // at once, with no event processing in between.
        EXPECT_EQ(view->layoutDirection(), direction) << code;
        EXPECT_EQ(view->headerBar()->layoutDirection(), direction) << code;
    }
    // A German setting also retranslates tooltips, checked on the more button.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));
    EXPECT_EQ(view->headerBar()->moreButton()->toolTip(), QStringLiteral("Mehr"));
}

TEST_F(MainContentViewTest, ALanguageChangeRetranslatesTheWholeHistoryWindowAtOnce)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    auto window = openWindow();
    ClipboardView* history = root(*window)->historyView();
    ASSERT_NE(history, nullptr);
    // The seeded item is selected so that the detail pane shows its source label.
    history->listModel()->setSelectedID(model_->items().front().id);
    // Gathers the texts shown by the search placeholder, the chip bar buttons, the section titles,
    // the footer count, the detail source label and the history actions name.
    const auto texts = [&] {
        QStringList shown;
        shown << history->findChild<QLineEdit*>(QStringLiteral("searchField"))->placeholderText();
        for (auto* chip : history->findChildren<QPushButton*>())
            if (chip->parent()->objectName() == QLatin1String("chipBar"))
                shown << chip->text();
        for (auto* section : history->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            shown << section->text();
        shown << history->footerCountText();
        shown << history->findChild<QLabel*>(QStringLiteral("detailSource"))->text();
        shown << history->findChild<QToolButton*>(QStringLiteral("historyActions"))->accessibleName();
        return shown;
    };
    // The Arabic list has no item-count string, so only German and English check the footer
    // wording.
    const struct {
        const char* code;
        QStringList expected;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"de",
         {u"Zwischenablage durchsuchen"_s, u"Alle"_s, u"Text"_s, u"Bilder"_s, u"ANGEHEFTET"_s, u"ZULETZT KOPIERT"_s,
          u"1 Eintrag"_s, u"Unbekannte Quelle"_s, u"Verlaufsaktionen"_s},
         Qt::LeftToRight},
        {"ar", {u"البحث في الحافظة"_s, u"الكل"_s, u"نص"_s, u"الصور"_s, u"المثبّتة في الأعلى"_s, u"الأحدث"_s,
                u"مصدر غير معروف"_s, u"إجراءات السجل"_s},
         Qt::RightToLeft},
        {"en", {u"Search clipboard"_s, u"All"_s, u"Text"_s, u"Images"_s, u"PINNED"_s, u"RECENT"_s, u"1 item"_s,
                u"Unknown source"_s, u"History actions"_s},
         Qt::LeftToRight},
    };
    for (const auto& each : cases) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(each.code));
        const QStringList shown = texts();
        for (const QString& text : each.expected)
            EXPECT_TRUE(shown.contains(text)) << each.code << ": " << text.toStdString() << " is not among "
                                              << shown.join(u" | "_s).toStdString();
        // Every text a language before shows is gone.
        for (const auto& other : cases) {
            // Comparing char pointers is enough here: the same element always yields the same
            // literal pointer.
            if (other.code == each.code)
                continue;
            for (const QString& text : other.expected) {
                // A string two languages share, such as "Text" in German and English, may stay on
                // screen.
                if (!each.expected.contains(text)) {
                    EXPECT_FALSE(shown.contains(text)) << each.code << " still shows " << text.toStdString();
                }
            }
        }
        // Every push button in the history view follows the language's direction, not only the
        // chips.
        for (auto* chip : history->findChildren<QPushButton*>())
            EXPECT_EQ(chip->layoutDirection(), each.direction) << each.code;
    }
}

TEST_F(MainContentViewTest, TheHeaderOffersPhoneAccessOnlyWhereThePhonesFolderExists)
{
    // Removing the folder first keeps earlier runs from mattering. removeRecursively also returns
    // true when the folder is already absent.
    ASSERT_TRUE(QDir(ClipboardPhotoAccess::sharedPasteboardFolder()).removeRecursively());
    {
        // This header is destroyed at the end of the scope, and the second one is built only after
        // the folder exists.
        ClipboardHeaderBar header(*model_, {}, {});
        header.show();
        EXPECT_FALSE(header.photoAccessButton()->isVisible());
    }
    // Once the folder is there (a tool made it), asking is offered again.
    ASSERT_TRUE(QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder()));
    ClipboardHeaderBar header(*model_, {}, {});
    header.show();
    EXPECT_TRUE(header.photoAccessButton()->isVisible());
}

TEST(WindowConfigurationTest, FirstContentSizeKeepsAMarginAndTheDefaultAtMost)
{
    struct Case {
        QRect frame;
        QSize size;
    };
    // A margin of 80 is taken from each dimension and capped at 1190 by 750. For example, 1440 by
    // 900 gives the cap, 1280 by 775 gives 1190 by 695, and 1024 by 700 gives 944 by 620.
    const Case cases[] = {
        {QRect(0, 0, 1440, 900), QSize(1190, 750)},
        {QRect(0, 25, 1280, 775), QSize(1190, 695)},
        {QRect(0, 0, 1024, 700), QSize(944, 620)},
        {ClipboardWindowConfiguration::fallbackFrame, QSize(1190, 750)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardWindowConfiguration::firstContentSize(c.frame), c.size) << c.frame.width();
}

TEST(WindowConfigurationTest, SizesAWindowOnceAndFollowsTheFullScreenPreference)
{
    QMainWindow window;
    auto* configuration = new ClipboardWindowConfiguration;
    window.setCentralWidget(configuration);
    window.resize(300, 200);
    // Showing the window triggers the one-time sizing, which replaces the 300 by 200 set before
    // show.
    window.show();
    EXPECT_EQ(configuration->configuredWindow(), &window);
    const QSize first = window.size();
    EXPECT_NE(first, QSize(300, 200));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // After the first sizing, update leaves a size the user set alone.
    window.resize(640, 480);
    // Allowing full screen adds the maximize hint. With this mode, the window does not fill its
    // own background.
    configuration->update(true, QStringLiteral("Doraded Uduvazer"), ColorScheme::light);
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.autoFillBackground());

    // Turning the preference off while in full screen leaves full screen at once and removes the
    // maximize hint. "Native Light" sets the window color checked next.
    window.showFullScreen();
    configuration->update(false, QStringLiteral("Native Light"), ColorScheme::light);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(QStringLiteral("#F5F5F7")));
}

// While allowed, F11 and the Window menu's command enter and leave full screen; turning
// the setting off leaves full screen and takes the command away.
TEST(WindowConfigurationTest, AMainWindowOffersFullScreenOnlyWhileAllowed)
{
    // The factory supplies the central widget, so the configuration can be fetched back with
    // qobject_cast.
    ClipboardMainWindow window([] { return new ClipboardWindowConfiguration; });
    auto* configuration = qobject_cast<ClipboardWindowConfiguration*>(window.centralWidget());
    ASSERT_TRUE(configuration);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction* fullScreen = window.fullScreenAction();
    ASSERT_TRUE(fullScreen);
    // The action is disabled by default, so F11 does nothing until update allows full screen.
    EXPECT_FALSE(fullScreen->isEnabled());
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen());

    // True while some menu in the menu bar holds the full-screen action.
    const auto inMenuBar = [&] {
        for (QAction* entry : window.menuBar()->actions())
            if (entry->menu() && entry->menu()->actions().contains(fullScreen))
                return true;
        return false;
    };
    EXPECT_FALSE(inMenuBar());
    configuration->update(true, QStringLiteral("Native Light"), ColorScheme::light);
    EXPECT_TRUE(fullScreen->isEnabled());
    EXPECT_TRUE(inMenuBar());
    EXPECT_EQ(fullScreen->shortcut(), QKeySequence(Qt::Key_F11));
    QTest::keyClick(&window, Qt::Key_F11);
    // Entering full screen happens asynchronously, so the test waits up to 2 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 2000));
    EXPECT_TRUE(fullScreen->isChecked());
    fullScreen->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, 2000));
    EXPECT_FALSE(fullScreen->isChecked());

    fullScreen->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 2000));
    // Disallowing while in full screen leaves it synchronously, disables the action and takes it
    // out of the menus.
    configuration->update(false, QStringLiteral("Native Light"), ColorScheme::light);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(fullScreen->isEnabled());
    EXPECT_FALSE(inMenuBar());
}

} // namespace
} // namespace kelmar

namespace kelmar {
namespace {

// The showing flags follow the sheets: a sheet that cannot be made leaves the flag false,
// so the next request tries again instead of being dropped for good.
TEST_F(MainContentViewTest, ShowingFlagsAreSetOnlyWhileASheetIsShown)
{
    UserDefaults::standard().setBool(QLatin1String(completedKey), true);
    bool settingsAvailable = false;
    bool accountAvailable = false;
    int settingsRequests = 0;
    int accountRequests = 0;
    ClipboardMainContentServices services;
    // Both factories count every call and return null until their availability flag turns true.
    services.makeSettingsSheet = [&](ClipboardModel&, const QString&, auto, auto) -> QWidget* {
        ++settingsRequests;
        return settingsAvailable ? new QWidget : nullptr;
    };
    services.makeAccountSheet = [&](ClipboardModel&, std::function<void()>) -> QWidget* {
        ++accountRequests;
        return accountAvailable ? new QWidget : nullptr;
    };
    ClipboardMainContentView::setServices(services);
    auto window = openWindow();
    ClipboardMainContentView* view = root(*window);

    view->headerBar()->settingsButton()->click();
    // A failed sheet leaves the flag false, so the request is not counted as shown.
    EXPECT_FALSE(view->showingSettings());
    ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showAccountName));
    EXPECT_FALSE(view->showingAccount());

    settingsAvailable = accountAvailable = true;
    // With factories that now succeed, Add Tools opens Settings at that section.
    view->headerBar()->addToolsAction()->trigger();
    EXPECT_TRUE(view->showingSettings());
    EXPECT_EQ(view->section(), QStringLiteral("Add Tools"));
    ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showAccountName));
    EXPECT_TRUE(view->showingAccount());
    // Each factory ran once while failing and once while succeeding, so a failed attempt did not
    // block the later request.
    EXPECT_EQ(settingsRequests, 2);
    EXPECT_EQ(accountRequests, 2);
}

} // namespace
} // namespace kelmar
