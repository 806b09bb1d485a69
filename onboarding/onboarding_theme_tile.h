#pragma once

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_motion_curve.h"

#include <QAbstractButton>

namespace kelmar {

class ClipboardAnimation;

// One theme choice of the welcome page, drawn in the theme's own colours: a swatch of
// its background, card and accent, its translated name (on two lines where a language's
// name is too long for one), and a check mark when it is the theme in use. A tile made
// for a new choice moves its look from how it was (`wasSelected`) to how it is on a
// spring (response 0.34 s, damping 0.78), whatever the motion setting: the choice is the
// user's own, and the spring is short.
class OnboardingThemeTile final : public QAbstractButton {
    Q_OBJECT

public:
    OnboardingThemeTile(const ClipboardAppTheme& theme, bool selected, QWidget* parent = nullptr);
    OnboardingThemeTile(const ClipboardAppTheme& theme, bool selected, bool wasSelected, QWidget* parent = nullptr);

    static ClipboardMotionCurve spring();
    // How selected the tile looks now: 0 not, 1 selected (a little past as it springs).
    double selection() const { return selection_; }
    bool isMoving() const;
    const ClipboardAppTheme& theme() const { return theme_; }
    bool isSelected() const { return selected_; }
    // The name as drawn: one line, or two (broken between words) where one is too short;
    // cut short ("…") only where two are too.
    QStringList nameLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ClipboardAppTheme theme_;
    // The fill of the tile, laid over the guide's background behind it.
    QColor fill() const;
    // Where the name goes, left to right (mirrored when drawn right to left).
    QRectF nameBox() const;
    // The name is drawn in the tile's theme's text colour, made readable over the fill
    // (a light theme's tile on a dark guide is a mid tone); kept as the button text.
    void updateNameColor();
    QColor focusRingColor() const;

    bool selected_;
    double selection_;
    ClipboardAnimation* motion_ = nullptr;
};

} // namespace kelmar
