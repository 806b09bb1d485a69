#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QColor>
#include <QWidget>

namespace kelmar {

class ClipboardAnimation;

// The footer's page dots: one capsule per page, the current one 22 wide in the accent,
// the others 6 wide; the width and colour change on a spring (response 0.34 s, damping
// 0.72) unless motion is reduced.
class OnboardingPageDots final : public QWidget {
    Q_OBJECT

public:
    OnboardingPageDots(int count, QWidget* parent = nullptr);

    void setColors(const QColor& accent, const QColor& primary);
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }
    void setPage(int page);
    int page() const { return page_; }
    static ClipboardMotionCurve spring();
    bool isMoving() const;
    // How far the last change has come (1 at rest; a little past 1 as the spring swings).
    double progress() const { return progress_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int page_ = 0;
    int previous_ = 0;
    double progress_ = 1;
    bool reduceMotion_ = false;
    QColor accent_;
    QColor primary_;
    ClipboardAnimation* spring_ = nullptr;
};

} // namespace kelmar
