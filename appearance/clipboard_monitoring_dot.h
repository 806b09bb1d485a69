#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kelmar {

// The status dot of clipboard monitoring: green and gently breathing while monitoring
// runs, grey while it is paused. With reduced motion it does not pulse: an active dot
// keeps its glow and half opacity. It pulses only while it is visible: hidden (its
// panel closed) it costs nothing.
class ClipboardMonitoringDot final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardMonitoringDot(bool active, QWidget* parent = nullptr);

    bool isActive() const { return active_; }
    void setActive(bool active);
    // The breathing state the dot shows or pulses towards.
    bool isBreathing() const { return breathing_; }
    bool isPulsing() const;
    // 0 (resting) to 1 (breathing): the glow blur goes from 2 to 5 points and the
    // opacity from 1 to 0.5 as it rises.
    qreal breath() const { return breath_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateBreathing();

    bool active_ = false;
    bool breathing_ = false;
    qreal breath_ = 0;
    QVariantAnimation* pulse_ = nullptr;
};

} // namespace kelmar
