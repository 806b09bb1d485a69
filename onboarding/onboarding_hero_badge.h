#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "onboarding/onboarding_swing.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

class QTimer;

namespace kelmar {

class ClipboardAnimation;

struct OnboardingStyle;

// The artwork above each page's title: a soft glow, a dashed orbit ring lying in
// depth, a translucent disc with the page's symbol and a sparkle. It bobs and rocks
// while the guide is shown (2.6 s each way), its ring swinging (3.8 s each way), and a
// page change adds a brief extra turn (the page flip) that springs back. The float and
// the ring move a few pixels in seconds: the artwork is repainted when what moves has
// gone about half a pixel further (OnboardingSwing), not at the screen's rate, and only
// its own rectangle. With reduced motion it stands still and upright, the ring resting
// turned by 10°, and no timer runs.
class OnboardingHeroBadge final : public QWidget {
    Q_OBJECT

public:
    OnboardingHeroBadge(const QString& symbol, const OnboardingStyle& style, bool reduceMotion,
                        QWidget* parent = nullptr);

    // Starts the floating (once, when the guide comes on screen).
    void startFloating();
    // Adds the page flip: 24° more turn, springing back to 0 (response 0.42 s, damping 0.78).
    void flip();
    // The entrance after a page change: fades in while growing from 0.7 to full size, on
    // the page change's spring (response 0.38 s, damping 0.78).
    void enter();
    static ClipboardMotionCurve pageSpring();
    static ClipboardMotionCurve flipSpring();
    bool isEntering() const;
    bool isFlipping() const;
    // How far the entrance has come (1 at rest) and the flip's extra turn now (0 at rest).
    double entrance() const { return entered_; }
    double pageFlip() const { return pageFlip_; }

    // The float's and the ring's swings: each way over 2.6 s and 3.8 s, in steps of about
    // half a pixel of their widest move (the float 8 pixels, the tilt's edge about as
    // much, the ring's edge 20° of a 47-pixel radius).
    static const OnboardingSwing& floatSwing();
    static const OnboardingSwing& ringSwing();
    // Whether the float and the ring are moving now, and where they stand.
    bool isFloating() const;
    double floatPhase() const { return floatPhase_; }
    double ringPhase() const { return ringPhase_; }

    // The turn of the whole artwork about the axis (1, 0.8, 0), in degrees, for a float
    // phase (0: resting low, 1: floating high) and a page flip; 0 with reduced motion.
    static double tiltDegrees(double floatPhase, double pageFlip, bool reduceMotion);
    // The vertical move (negative: up).
    static double floatOffset(double floatPhase, bool reduceMotion);
    // The orbit ring's turn in the plane, for its own phase.
    static double ringDegrees(double ringPhase, bool reduceMotion);

    QSize sizeHint() const override { return {160, 144}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The float and the ring swing only while the badge is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString symbol_;
    QColor accent_;
    QColor sheen_;
    QColor material_;
    bool light_ = false;
    bool reduceMotion_;
    // Draws the artwork's layers (the glow, the ring lying in depth, the disc with the
    // symbol and the sparkle) for the screen's pixel ratio.
    void drawLayers(qreal ratio) const;
    // Moves the float and the ring to where they are now, and waits for their next step.
    void swing();
    void startSwinging();

    double floatPhase_ = 0;
    double ringPhase_ = 0;
    double pageFlip_ = 0;
    bool floating_ = false;
    // The float's and the ring's clock: their time since they started, kept while hidden.
    QElapsedTimer swingClock_;
    qint64 swungBefore_ = 0;
    QTimer* swinging_ = nullptr;
    // The layers, drawn once: each step of the motion only turns and moves them.
    struct Layers {
        QImage glow;
        QImage ring;
        QImage disc;
        qreal ratio = 0;
        // The three put together for the step shown.
        QImage together;
    };
    mutable Layers layers_;
    ClipboardAnimation* flip_ = nullptr;
    ClipboardAnimation* entrance_ = nullptr;
    double entered_ = 1;
};

} // namespace kelmar
