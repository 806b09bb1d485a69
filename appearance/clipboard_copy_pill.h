#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "platform/color_scheme.h"

#include <QWidget>

class QPainter;

namespace kelmar {

class ClipboardAnimation;

// The small capsule that reads "Copy", and "Copied ✓" in green once a copy was made.
// When its state changes the text rolls over, the old one rising out as the new one rises
// in from below (as counting up), and the colour and glow go over with it: on the copied
// feedback's spring to "Copied ✓", on the standard one back. With reduced motion, or
// while the pill is not shown, it changes at once.
class ClipboardCopyPill final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardCopyPill(bool copied, QWidget* parent = nullptr);

    // How "Copied ✓" appears (response 0.3 s, damping 0.7) and goes: the copied
    // feedback's motion wherever a copy is confirmed.
    static ClipboardMotionCurve copiedSpring();
    static ClipboardMotionCurve uncopiedCurve();

    bool isCopied() const { return copied_; }
    void setCopied(bool copied);
    bool isMoving() const;
    // How far the last change has come: 1 at rest (a little past 1 as the spring swings).
    double progress() const { return progress_; }
    // The text as shown, in the interface language.
    QString text() const;
    // Green once copied, else the accent colour of the surface.
    QColor tone() const;

    // The pill's size and look for a base font, for the list delegates that draw it.
    static QSize sizeFor(const QFont& base, bool copied);
    static void paint(QPainter& painter, const QRectF& area, bool copied, const QFont& base, ColorScheme scheme,
                      const QColor& accent);
    // Part of the way (`progress`) from one state to the other.
    static void paintChange(QPainter& painter, const QRectF& area, bool from, bool to, double progress,
                            const QFont& base, ColorScheme scheme, const QColor& accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QString textFor(bool copied);
    static QFont textFont(const QFont& base);

    bool copied_ = false;
    double progress_ = 1;
    ClipboardAnimation* motion_ = nullptr;
};

} // namespace kelmar
