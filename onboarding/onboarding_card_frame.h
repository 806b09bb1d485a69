#pragma once

#include <QColor>
#include <QWidget>

namespace kelmar {

// A card of the guide: a translucent rounded rectangle with a thin inside border, and
// optionally a soft coloured shadow and the glass sheen (white at 14 % in the
// top-leading corner fading out toward the bottom-trailing one). Its children are the
// card's content.
class OnboardingCardFrame final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        double cornerRadius = 16;
        QColor fill;
        QColor border;
        double borderWidth = 0.7;
        // No shadow when invalid.
        QColor shadow;
        double shadowRadius = 15;
        double shadowOffsetY = 7;
        bool sheen = false;
    };

    explicit OnboardingCardFrame(const Look& look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

} // namespace kelmar
