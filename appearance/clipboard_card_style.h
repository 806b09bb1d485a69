#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kelmar {

// The card behind a row: a rounded rectangle (radius 9) filled with the surface's card
// colour and edged with its border colour; outside a themed surface a faint card in the
// text colour at 6 % and a faint white edge at 8 %. As a widget it holds its content
// (given a layout) on such a card.
class ClipboardCardStyle final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardCardStyle(QWidget* parent = nullptr);

    struct Colors {
        QColor fill;
        QColor border;
        bool operator==(const Colors&) const = default;
    };
    // The card's colours as seen by a widget.
    static Colors colorsFor(const QWidget* widget);
    // Paints a card into a rectangle.
    static void paint(QPainter& painter, const QRectF& area, const Colors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelmar
