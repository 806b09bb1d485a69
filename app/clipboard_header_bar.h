#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelmar {

class ClipboardAmbientGlow;
class ClipboardHeaderAppearanceSwitcher;
class ClipboardModel;

// The top row of the main window's main interface: the brand mark and title, "Allow
// iPhone Photos…" while that access is missing, the account pill, the Settings button,
// the appearance switcher and the More menu ("Add Tools", "Cycle App Theme"). It keeps
// no state; its buttons call the actions the main window's root gives it.
class ClipboardHeaderBar final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openSettings;  // the gear button
        std::function<void()> openAccount;   // the account pill
        std::function<void()> addTools;      // More ▸ Add Tools
    };
    // Builds the account pill with its open action; none leaves the pill out.
    using AccountPillFactory = std::function<QWidget*(std::function<void()> open, QWidget* parent)>;

    static constexpr int barHeight = 44;

    ClipboardHeaderBar(ClipboardModel& model, Actions actions, const AccountPillFactory& accountPill,
                       QWidget* parent = nullptr);

    // More ▸ Cycle App Theme: the curated theme after the stored one (after the fallback
    // theme for an unknown name, the first after the last), and the mode "Curated".
    static void cycleAppTheme();

    QPushButton* photoAccessButton() const { return photoAccess_; }
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* moreButton() const { return more_; }
    QAction* addToolsAction() const { return addTools_; }
    QAction* cycleThemeAction() const { return cycleTheme_; }
    ClipboardHeaderAppearanceSwitcher* appearanceSwitcher() const { return switcher_; }
    QWidget* accountPill() const { return accountPill_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void refreshIcons();
    void updatePhotoAccess();

    ClipboardModel& model_;
    Actions actions_;
    ClipboardAmbientGlow* glow_ = nullptr;
    QLabel* brand_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* photoAccess_ = nullptr;
    QPointer<QWidget> accountPill_;
    QToolButton* settings_ = nullptr;
    ClipboardHeaderAppearanceSwitcher* switcher_ = nullptr;
    QToolButton* more_ = nullptr;
    QAction* addTools_ = nullptr;
    QAction* cycleTheme_ = nullptr;
};

} // namespace kelmar
