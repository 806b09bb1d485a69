#pragma once

#include <QAbstractButton>

namespace kelmar {

// A small on/off switch: a capsule track, filled with the accent colour while on, and a
// round knob. It keeps its natural size in both directions. Its accessible name is the
// row's label, which is drawn beside it by the row and not by the switch.
class ClipboardSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ClipboardSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelmar
