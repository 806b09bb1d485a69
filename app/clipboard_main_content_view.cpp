/*
 * Chooses what a main window shows from the stored onboarding flag: the first-run guide, or the
 * main interface (header bar over the history view), swapping the two with a cross-fade whenever
 * the flag changes. Settings and account sheets come from the process-wide services and open as
 * in-window modals parented to the main interface, so they go away with it. Language, full-screen
 * and theme-mode settings, the system-appearance notice and application activation are watched
 * from the constructor on. setServices() must run before views are built, since the constructor
 * already builds content from the services.
 */
#include "app/clipboard_main_content_view.h"

#include "widgets/clipboard_in_window_modal.h"
#include "app/clipboard_window_configuration.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_color_panel.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_native_menu_localization.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_system_appearance_observer.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_shared_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QShowEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar {
namespace {

// A function-local static: one set of services for the whole process, shared by every view, and
// read afresh through services() on each use rather than copied into a view.
ClipboardMainContentServices& storedServices()
{
    static ClipboardMainContentServices services;
    return services;
}

// Read at construction and again on every change notice, so the member can be compared with the
// stored value.
bool storedOnboardingCompleted()
{
    return Settings::read(UserDefaults::standard(), Settings::onboardingCompleted);
}

// The guide and the main interface swap with a cross-fade, easing in and out.
ClipboardMotionCurve contentSwitchCurve()
{
    return ClipboardMotionCurve::eased(QEasingCurve::InOutQuad, ClipboardMainContentView::contentSwitchMilliseconds);
}

} // namespace

// Replaces the whole set; an entry left empty turns that feature off for every view.
void ClipboardMainContentView::setServices(ClipboardMainContentServices services)
{
    storedServices() = std::move(services);
}

const ClipboardMainContentServices& ClipboardMainContentView::services()
{
    return storedServices();
}

ClipboardMainContentView::ClipboardMainContentView(QWidget* parent)
    : ClipboardMainContentView(ClipboardSharedModel::shared(), parent)
{
}

ClipboardMainContentView::ClipboardMainContentView(ClipboardModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      languageCode_(ClipboardLanguage::storedCode()),
      onboardingCompleted_(storedOnboardingCompleted())
{
    setObjectName(QStringLiteral("clipboard-main-content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The modifier and the window configuration exist before the three calls below, because
    // updateWindowConfiguration() reads both.
    modifier_ = new ClipboardAppearanceModifier(this, ClipboardAppearanceModifier::Options{});
    configuration_ = new ClipboardWindowConfiguration(this);
    connect(modifier_, &ClipboardAppearanceModifier::appearanceChanged, this,
            &ClipboardMainContentView::updateWindowConfiguration);

    applyLanguage();
    // Not animated: the first content simply appears with the view.
    showRootContent(false);
    updateWindowConfiguration();

    auto& defaults = UserDefaults::standard();
    Settings::onChange(defaults, Settings::language, this, [this] { languageChanged(); });
    Settings::onChange(defaults, Settings::onboardingCompleted, this, [this] { onboardingCompletedChanged(); });
    Settings::onChange(defaults, Settings::allowFullScreen, this, [this] { updateWindowConfiguration(); });
    Settings::onChange(defaults, Settings::themeMode, this, [this] { updateWindowConfiguration(); });
    connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardSystemAppearanceChanged, this,
            [this] {
                // The counter only grows, so each notice hands the modifier a new value even when
                // the appearance itself looks unchanged.
                ++systemAppearanceRevision_;
                modifier_->setSystemAppearanceRevision(systemAppearanceRevision_);
            });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Each time the program becomes active, the native menus are relabelled in the current
        // language.
        if (state == Qt::ApplicationActive)
            ClipboardNativeMenuLocalization::update(languageCode_);
    });
}

void ClipboardMainContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only on the first show: the appearance observer starts, and the menu relabelling waits one
    // turn of the event loop.
    if (!firstShown_) {
        firstShown_ = true;
        ClipboardSystemAppearanceObserver::shared().start();
        QTimer::singleShot(0, this, [this] { ClipboardNativeMenuLocalization::update(languageCode_); });
    }
    // Only a show the program itself asked for reruns the account restore; a spontaneous one,
    // which comes from the window system, does not.
    if (mainInterface_ && !event->spontaneous())
        mainInterfaceCameOnScreen();
}

void ClipboardMainContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the configuration widget's top-left at the view's centre on every resize.
    configuration_->move(width() / 2, height() / 2);
}

void ClipboardMainContentView::showRootContent(bool animated)
{
    // Nothing to do when the wanted content already exists: for example, flag true with a main
    // interface already built returns here.
    if (onboardingCompleted_ ? bool(mainInterface_) : bool(onboarding_))
        return;
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion;
    if (content_) {
        // The old content fades out where it was, above the new one, and takes no clicks.
        QWidget* old = content_;
        if (old == onboarding_)
            onboarding_ = nullptr; // it is no longer what the window shows
        layout()->removeWidget(old);
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        old->raise();
        QPointer<QWidget> leaving = old;
        // With reduced motion or an unanimated switch the leave finishes at once; the completion
        // hides and deletes only if the widget still exists.
        ClipboardPresenceEffect::leave(old, {}, contentSwitchCurve(), reduceMotion || !animated, [leaving] {
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();
            }
        });
    }
    // The old modals were children of the content that is leaving, so the flags and pointers start
    // over with the new content.
    showingSettings_ = false;
    showingAccount_ = false;
    settingsModal_ = nullptr;
    accountModal_ = nullptr;

    if (onboardingCompleted_) {
        content_ = mainInterface_ = buildMainInterface();
    } else if (services().makeOnboardingView) {
        content_ = onboarding_ = services().makeOnboardingView(model_, [this] { finishOnboarding(); });
        onboarding_->setObjectName(QStringLiteral("clipboard-onboarding"));
        onboarding_->setLocale(ClipboardLanguage::onboardingLocale(languageCode_));
    } else {
        // The first-run guide is not part of this build: an empty page in its place.
        content_ = onboarding_ = new QWidget;
        onboarding_->setObjectName(QStringLiteral("clipboard-onboarding"));
    }
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout()->addWidget(content_);
    if (animated) {
        // When the view is visible, the new content is shown right away, before its fade-in
        // starts.
        if (isVisible())
            content_->show();
        ClipboardPresenceEffect::enter(content_, {}, contentSwitchCurve(), reduceMotion);
    }
    // Placed while visible: the restore runs now; while hidden, showEvent() runs it on the next
    // show.
    if (mainInterface_ && isVisible())
        mainInterfaceCameOnScreen();
}

QWidget* ClipboardMainContentView::buildMainInterface()
{
    auto* interface = new QWidget;
    interface->setObjectName(QStringLiteral("clipboard-main-interface"));
    interface->setMinimumSize(minimumInterfaceWidth, minimumInterfaceHeight);
    auto* column = new QVBoxLayout(interface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ClipboardHeaderBar::Actions actions;
    actions.openSettings = [this] { openSettings(); };
    actions.openAccount = [this] { openAccount(); };
    actions.addTools = [this] { addTools(); };
    // The header's actions call back into this view; an empty pill factory leaves the pill out.
    header_ = new ClipboardHeaderBar(model_, std::move(actions), services().makeAccountPill, interface);
    column->addWidget(header_);
    history_ = new ClipboardView(model_, interface);
    // Stretch 1: the history view takes all the height the header does not.
    column->addWidget(history_, 1);

    // Requests from elsewhere in the process are heard only while the main interface
    // exists; those that arrive during the first-run guide are dropped.
    connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardShowSettings, interface,
            [this] { openSettings(); });
    connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardShowAccount, interface,
            [this] { openAccount(); });
    return interface;
}

void ClipboardMainContentView::mainInterfaceCameOnScreen()
{
    // The returned task is dropped; an empty entry skips the restore.
    if (services().restoreAccountThenLoadDriveIdentity)
        (void)services().restoreAccountThenLoadDriveIdentity();
}

void ClipboardMainContentView::finishOnboarding()
{
    // The flag goes into the defaults first: the steps after it read it and do nothing
    // while it is false.
    onboardingCompleted_ = true;
    // The member is set before the write, so if the write's change handler runs, it finds nothing
    // new and does not switch a second time.
    Settings::write(UserDefaults::standard(), Settings::onboardingCompleted, true);
    model_.capture().photoAccess().restoreIPhonePhotoAccess();
    model_.capture().updateScreenshotWatcher();
    model_.startMonitoring();
    if (services().applyLaunchPreferences)
        services().applyLaunchPreferences();
    // With the flag now true and no main interface yet, this builds it and fades out the guide.
    showRootContent(true);
}

void ClipboardMainContentView::openSettings()
{
    setShowingSettings(true);
}

void ClipboardMainContentView::openAccount()
{
    setShowingAccount(true);
}

void ClipboardMainContentView::addTools()
{
    // The section is set before opening so the sheet starts there; if Settings is already showing,
    // only the remembered section changes.
    section_ = QStringLiteral("Add Tools");
    setShowingSettings(true);
}

void ClipboardMainContentView::dismissSettings()
{
    // The colour panel is closed before the sheet, so none stays open over a sheet that is gone.
    ClipboardColorPanel::dismiss();
    setShowingSettings(false);
}

void ClipboardMainContentView::dismissAccount()
{
    setShowingAccount(false);
}

void ClipboardMainContentView::setShowingSettings(bool showing)
{
    // Ignored during the guide, where there is no main interface to host a modal, and when already
    // in the requested state, so no second modal is stacked.
    if (!mainInterface_ || showingSettings_ == showing)
        return;
    if (!showing) {
        showingSettings_ = false;
        closeModal(settingsModal_);
        return;
    }
    // The flag follows the sheet: it is set only once a sheet is shown, so a sheet that
    // cannot be made leaves later requests free to try again.
    const auto& make = services().makeSettingsSheet;
    if (!make)
        return;
    QWidget* sheet = make(
        model_, section_, [this](const QString& section) { section_ = section; }, [this] { dismissSettings(); });
    if (!sheet)
        return;
    showingSettings_ = true;
    // Parented to the main interface, so the modal is deleted with it if the content switches.
    settingsModal_ = new ClipboardInWindowModal([this] { dismissSettings(); }, sheet, mainInterface_);
    settingsModal_->enter();
    // An account sheet already open stays above a Settings sheet opened after it.
    if (accountModal_)
        accountModal_->raise();
}

void ClipboardMainContentView::setShowingAccount(bool showing)
{
    if (!mainInterface_ || showingAccount_ == showing)
        return;
    if (!showing) {
        showingAccount_ = false;
        closeModal(accountModal_);
        return;
    }
    // As with the Settings sheet, the flag is set only once a sheet is shown.
    const auto& make = services().makeAccountSheet;
    if (!make)
        return;
    QWidget* sheet = make(model_, [this] { dismissAccount(); });
    if (!sheet)
        return;
    showingAccount_ = true;
    accountModal_ = new ClipboardInWindowModal([this] { dismissAccount(); }, sheet, mainInterface_);
    accountModal_->enter();
}

void ClipboardMainContentView::closeModal(QPointer<ClipboardInWindowModal>& modal)
{
    ClipboardInWindowModal* closing = modal;
    // The pointer is cleared first, so a request to reopen during the fade-out makes a new modal
    // rather than finding the closing one.
    modal = nullptr;
    if (!closing)
        return;
    // It takes no more clicks while it goes (the keys go back at once), and is deleted
    // when it has.
    closing->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<ClipboardInWindowModal> gone = closing;
    closing->leave([gone] {
        if (gone)
            gone->deleteLater();
    });
}

void ClipboardMainContentView::applyLanguage()
{
    // Set on this view so the children below take the locale and direction from it; the guide gets
    // its own locale.
    setLocale(ClipboardLanguage::locale(languageCode_));
    setLayoutDirection(ClipboardLanguage::layoutDirection(languageCode_));
    if (onboarding_)
        onboarding_->setLocale(ClipboardLanguage::onboardingLocale(languageCode_));
}

void ClipboardMainContentView::updateWindowConfiguration()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // Called from the constructor, the appearance signal and two settings changes; each call reads
    // both settings afresh.
    configuration_->update(Settings::read(defaults, Settings::allowFullScreen),
                           Settings::read(defaults, Settings::themeMode),
                           modifier_->contentScheme());
}

void ClipboardMainContentView::languageChanged()
{
    const QString code = ClipboardLanguage::storedCode();
    // An unchanged code does nothing; a new one is applied now and reaches the native menus on the
    // next turn of the event loop, using the captured code.
    if (code == languageCode_)
        return;
    languageCode_ = code;
    applyLanguage();
    QTimer::singleShot(0, this, [code] { ClipboardNativeMenuLocalization::update(code); });
}

void ClipboardMainContentView::onboardingCompletedChanged()
{
    const bool completed = storedOnboardingCompleted();
    // Only a real change switches content: a flag reset to false elsewhere brings the guide back
    // with a cross-fade.
    if (completed == onboardingCompleted_)
        return;
    onboardingCompleted_ = completed;
    showRootContent(true);
}

} // namespace kelmar

#include "moc_clipboard_main_content_view.cpp"
