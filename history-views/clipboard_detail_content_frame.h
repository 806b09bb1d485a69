#pragma once

#include <QWidget>

class QPainter;

namespace kelmar {

// The frame of the detail pane's content (its text or image): a faint fill in the text
// colour (2.5 %), a thin border whose colour runs from the accent (50 %) at the
// top-leading corner through the sheen (12 %) to the accent (22 %) at the bottom-trailing
// one, the ambient glow of curated looks behind it (accent at 35 %, sheen at 25 %), and a
// soft accent shadow around it (7 %, 18 px, 3 px down) that the widget it lies on paints
// with paintShadow(). Its content lies a few pixels inside its edge, clear of the border.
// While its content has the keyboard focus, the frame shows the focus ring.
class ClipboardDetailContentFrame final : public QWidget {
public:
    static constexpr qreal cornerRadius = 9;
    static constexpr int contentInset = 3;

    explicit ClipboardDetailContentFrame(QWidget* parent = nullptr);

    // The shadow, in the coordinates of the widget the frame lies on.
    void paintShadow(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelmar
