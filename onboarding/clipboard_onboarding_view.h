#pragma once

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_motion_curve.h"
#include "onboarding/clipboard_onboarding_navigation.h"
#include "onboarding/clipboard_onboarding_preferences.h"
#include "onboarding/clipboard_onboarding_services.h"
#include "onboarding/onboarding_swing.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kelmar {

class ClipboardModel;
class OnboardingHeroBadge;
class OnboardingPageDots;
struct OnboardingStyle;

// The five-page first-run guide, shown in the main window until setup is complete: a
// header with the application's name and the interface-language picker, the page
// (hero artwork, title, body and the page's content) in a scroll area, and a footer
// with the step counter, page dots, Skip, Back and Next / Get Started.
//
// The guide writes the preferences the user changes at once and never completes setup
// itself: Skip (any page) and Get Started (last page) call `onFinish`, which the main
// window connects to its finishOnboarding().
class ClipboardOnboardingView final : public QWidget {
    Q_OBJECT

public:
    ClipboardOnboardingView(ClipboardModel& model, std::function<void()> onFinish,
                            ClipboardOnboardingServices services = {}, QWidget* parent = nullptr);
    ~ClipboardOnboardingView() override;

    int page() const { return navigation_.page(); }
    const QStringList& pages() const { return ClipboardOnboardingNavigation::pages(); }
    ClipboardOnboardingNavigation& navigation() { return navigation_; }
    bool reduceMotion() const { return reduceMotion_; }
    // For tests and the desktop's setting: turns reduced motion on or off.
    void setReduceMotion(bool reduceMotion);
    // Whether the copy page's pill reads "Copied ✓"; kept across visits to the page.
    bool copiedPreview() const { return copiedPreview_; }
    // Whether the copy pill's loop of this visit to the copy page runs. Reduced motion is
    // asked only when a loop would start: turned on meanwhile, it stops no loop.
    bool copyLoopRunning() const { return copyLoopRunning_; }
    // How the guide fades from one theme to the next (ClipboardCrossfade over the guide).
    static ClipboardMotionCurve themeFade();

    // The background glow's drift: 9 s each way (scale 1 → 1.18, offset (−24, 16) →
    // (38, −18)), in steps of about one colour level of the glow's largest change, for
    // the size and colours shown. The glow covers the window: each step repaints it, so
    // steps come a few times a second at the most, each too small to see.
    const OnboardingSwing& glowSwing() const { return glowSwing_; }
    // Whether the glow is drifting now.
    bool glowDrifts() const;
    // Where the glow stands in its drift (0: at rest, 1: at its other end).
    double glowPhase() const { return auroraPhase_; }
    // The guide's background (its colour, the glow and the veil over them) with the glow
    // at a place of its drift, as the guide's size and colours show it.
    QImage backgroundAt(double glowPhase) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab follows the guide from top to bottom: the language picker, the page's controls,
    // then Skip, Back and Next (Shift+Tab the other way).
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildFrame();
    // Re-reads language and theme and rebuilds every text and colour.
    void refresh();
    // Builds the current page; `entered` false when only its language or theme changed.
    void showPage(bool entered);
    // Shows the page the navigation moved to, moving from the old one.
    void changePage();
    void updateFooter();
    // Starts or stops the background glow's drift as the guide shows and motion allows.
    void updateAurora();
    // Moves the glow to where its drift is now, and waits for its next step.
    void drift();
    // The guide's background (its colour, the glow where it stands and the veil), drawn
    // once for each step of the glow and copied under whatever is repainted.
    const QPixmap& background();
    void paintBackground(QPainter& painter, const QRectF& area, double phase) const;
    // How many colour levels the glow changes by at most from one end of its drift to the
    // other, for the size and colours shown.
    int glowLevels() const;
    // The glow's steps follow the size and colours shown.
    void forgetBackground();

    ClipboardModel& model_;
    std::function<void()> onFinish_;
    ClipboardOnboardingServices services_;
    ClipboardOnboardingPreferences preferences_;
    ClipboardOnboardingNavigation navigation_;
    std::unique_ptr<OnboardingStyle> style_;
    bool reduceMotion_ = false;
    bool copiedPreview_ = false;
    bool copyLoopRunning_ = false;
    // The theme shown before a new one was chosen, until the page is rebuilt with it.
    bool lookChanged_ = false;
    std::optional<ClipboardAppTheme> previousTheme_;
    bool appeared_ = false;
    double auroraPhase_ = 0;
    QElapsedTimer auroraClock_; // the glow's time in its drift, while it drifts
    qint64 auroraBefore_ = 0;   // and before, while the guide was hidden
    OnboardingSwing glowSwing_{9000, 1};
    QPixmap background_;
    // What the kept background was drawn for: the glow's phase (none: no glow drawn).
    std::optional<double> backgroundPhase_;

    QLabel* appName_ = nullptr;
    QLabel* appIcon_ = nullptr;
    QLabel* languageTitle_ = nullptr;
    QComboBox* languagePicker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<OnboardingHeroBadge> hero_;
    QWidget* separator_ = nullptr;
    QLabel* step_ = nullptr;
    OnboardingPageDots* dots_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QTimer* aurora_ = nullptr;
};

} // namespace kelmar
