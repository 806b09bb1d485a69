#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QTimer>

class QAbstractButton;

namespace kelmar {

// The small turning progress sign a button shows in place of its symbol while the work
// it started runs. It turns only while the button is on screen and busy, so an idle
// window costs nothing; setBusy(false) puts the button's own icon back.
class ClipboardBusyIcon final : public QObject {
    Q_OBJECT

public:
    // The sign is drawn in `color` at the button's icon size.
    ClipboardBusyIcon(QAbstractButton* button, QColor color);

    void setBusy(bool busy, const QIcon& restingIcon);
    bool isBusy() const { return busy_; }
    bool isTurning() const { return timer_.isActive(); }
    void setColor(const QColor& color);

    // One picture of the turning sign: a three-quarter ring started at `angle` degrees.
    static QPixmap frame(const QColor& color, int size, int angle, qreal devicePixelRatio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void advance();
    void updateTurning();

    QAbstractButton* button_;
    QColor color_;
    QTimer timer_;
    QIcon resting_;
    int angle_ = 0;
    bool busy_ = false;
};

} // namespace kelmar
