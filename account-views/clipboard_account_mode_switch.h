#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace kelmar {

class ClipboardAnimation;

// The Sign In / Create Account switch of the guide's account card: two halves on a faint
// capsule, the chosen one on a capsule of the card's colour edged in the accent. When the
// choice changes, that capsule fades over from one half to the other on a spring
// (response 0.28 s, damping 0.78); with reduced motion, or while the switch is not shown,
// it is over at once. The caller makes the two halves (plain buttons) and lays them out
// in the switch.
class ClipboardAccountModeSwitch final : public QWidget {
    Q_OBJECT

public:
    struct Colors {
        QColor track;
        QColor chosen;
        QColor edge;
    };

    explicit ClipboardAccountModeSwitch(QWidget* parent = nullptr);

    void setHalves(QPushButton* signIn, QPushButton* create);
    void setColors(const Colors& colors);
    void setCreating(bool creating);

    static ClipboardMotionCurve spring();
    // Where the chosen capsule is: 0 on Sign In, 1 on Create Account, between while it moves.
    double position() const { return position_; }
    bool isMoving() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPushButton> signIn_;
    QPointer<QPushButton> create_;
    Colors colors_;
    bool creating_ = false;
    double position_ = 0;
    ClipboardAnimation* motion_ = nullptr;
};

} // namespace kelmar
