#pragma once

#include <QFrame>

namespace kelmar {

class ClipboardAnimation;

// The rounded frame around the history window's search field: a faint fill, and an inside
// border in the accent colour that strengthens while the keyboard is in the field (opacity
// 0.65 focused, 0.18 otherwise, eased out over 0.18 s whatever the reduce-motion setting:
// it is the only sign of where typing goes). The animation runs only while it changes.
class ClipboardSearchFieldFrame final : public QFrame {
    Q_OBJECT

public:
    static constexpr double focusedBorderOpacity = 0.65;
    static constexpr double restingBorderOpacity = 0.18;
    static constexpr int focusMilliseconds = 180;

    explicit ClipboardSearchFieldFrame(QWidget* parent = nullptr);

    // The field whose keyboard focus the border shows.
    void watchField(QWidget* field);
    // The border's opacity as now drawn.
    double borderOpacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double focus);

    QWidget* field_ = nullptr;
    double focus_ = 0.0;
    ClipboardAnimation* animation_ = nullptr;
};

} // namespace kelmar
