#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace kelmar {

class ClipboardAnimation;

// The page that goes, laid over the page that comes while the guide changes pages: a
// picture of the old page fades out along the page change's curve; its hero artwork
// shrinks toward 70 % as it fades, and its row of backup cards slides off toward the
// leading edge as it fades. It covers the page area and takes no clicks; it goes when the
// move ends, or at once when the area is hidden or resized. With reduced motion, or while
// the area is not shown, nothing is taken and nothing runs.
class OnboardingPageTransition final : public QWidget {
    Q_OBJECT

public:
    // Parts of the old page that leave in their own way, in the area's coordinates
    // (empty when the page has none).
    struct Parts {
        QRect hero;
        QRect slidingRow;
    };

    static constexpr double heroEndScale = 0.7;

    static OnboardingPageTransition* begin(QWidget* area, const Parts& parts, const ClipboardMotionCurve& curve,
                                           bool reduceMotion);
    // The transition running over the area, if any.
    static OnboardingPageTransition* over(const QWidget* area);

    // 0 at the start, 1 when the old page has gone (a little past 1 as a spring swings).
    double progress() const { return progress_; }
    bool isMoving() const;
    const Parts& parts() const { return parts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit OnboardingPageTransition(QWidget* area);
    void end();

    QPixmap picture_;
    Parts parts_;
    double progress_ = 0;
    ClipboardAnimation* move_ = nullptr;
};

} // namespace kelmar
