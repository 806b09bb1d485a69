#pragma once

#include "app/clipboard_header_bar.h"
#include "widgets/clipboard_in_window_modal.h"
#include "history-views/clipboard_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar {

class ClipboardAppearanceModifier;
class ClipboardModel;
class ClipboardWindowConfiguration;

// What the main window's root view uses of subsystems built above the application shell
// (settings, onboarding, account, Drive, launch at login). The shell's library may not
// depend on them, so the program fills this in at start-up; an empty entry leaves that
// feature out (no guide, no pill, no sheet, no start-up restore).
struct ClipboardMainContentServices {
    // The first-run guide, given the model and its completion action.
    std::function<QWidget*(ClipboardModel& model, std::function<void()> onFinish)> makeOnboardingView;
    // The Settings sheet: given the model, the section to show, a setter the sheet calls
    // when the user picks a section, and the action that closes it.
    std::function<QWidget*(ClipboardModel& model, const QString& section, std::function<void(const QString&)> setSection,
                           std::function<void()> close)>
        makeSettingsSheet;
    // The account sheet (660 × 620), given the model and the action its Done runs.
    std::function<QWidget*(ClipboardModel& model, std::function<void()> onDismiss)> makeAccountSheet;
    // The header's account pill.
    ClipboardHeaderBar::AccountPillFactory makeAccountPill;
    // Restores the vendor account (restore only, no automatic sync), then loads the Google
    // Drive identity; run each time the main interface comes on screen.
    std::function<QCoro::Task<void>()> restoreAccountThenLoadDriveIdentity;
    // Applies the launch-at-login preference; its status text is of no use here.
    std::function<void()> applyLaunchPreferences;
};

// The root view of a main window. It shows the first-run guide until
// "clipboard.onboarding.completed" is true, else the main interface: the header bar above
// the history view, with the Settings and account sheets as in-window modals. It gives
// everything below it the interface language's locale and direction and the colour theme,
// and configures the window that hosts it.
class ClipboardMainContentView final : public QWidget {
    Q_OBJECT

public:
    static void setServices(ClipboardMainContentServices services);
    static const ClipboardMainContentServices& services();

    static constexpr int minimumInterfaceWidth = 900;
    static constexpr int minimumInterfaceHeight = 620;
    static constexpr int contentSwitchMilliseconds = 240;

    // Shows the shared model.
    explicit ClipboardMainContentView(QWidget* parent = nullptr);
    ClipboardMainContentView(ClipboardModel& model, QWidget* parent);

    // The completion action of the first-run guide: stores that setup is complete, then
    // switches capture on and shows the main interface.
    void finishOnboarding();
    void dismissSettings();
    void dismissAccount();

    bool isShowingMainInterface() const { return mainInterface_ != nullptr; }
    bool showingSettings() const { return showingSettings_; }
    bool showingAccount() const { return showingAccount_; }
    const QString& section() const { return section_; }
    int systemAppearanceRevision() const { return systemAppearanceRevision_; }

    // Parts, for the window and its tests.
    QWidget* mainInterface() const { return mainInterface_; }
    QWidget* onboardingView() const { return onboarding_; }
    ClipboardHeaderBar* headerBar() const { return header_; }
    ClipboardView* historyView() const { return history_; }
    ClipboardInWindowModal* settingsModal() const { return settingsModal_; }
    ClipboardInWindowModal* accountModal() const { return accountModal_; }
    ClipboardWindowConfiguration* windowConfiguration() const { return configuration_; }
    ClipboardAppearanceModifier* appearanceModifier() const { return modifier_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showRootContent(bool animated);
    QWidget* buildMainInterface();
    void openSettings();
    void openAccount();
    void addTools();
    void setShowingSettings(bool showing);
    void setShowingAccount(bool showing);
    void closeModal(QPointer<ClipboardInWindowModal>& modal);
    void applyLanguage();
    void updateWindowConfiguration();
    void languageChanged();
    void onboardingCompletedChanged();
    void mainInterfaceCameOnScreen();

    ClipboardModel& model_;
    QString languageCode_;
    bool onboardingCompleted_ = false;
    QString section_ = QStringLiteral("General");
    bool showingSettings_ = false;
    bool showingAccount_ = false;
    int systemAppearanceRevision_ = 0;
    bool firstShown_ = false;

    ClipboardAppearanceModifier* modifier_ = nullptr;
    ClipboardWindowConfiguration* configuration_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> mainInterface_;
    QPointer<QWidget> onboarding_;
    QPointer<ClipboardHeaderBar> header_;
    QPointer<ClipboardView> history_;
    QPointer<ClipboardInWindowModal> settingsModal_;
    QPointer<ClipboardInWindowModal> accountModal_;
};

} // namespace kelmar
