#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kelmar {

// The soft accent glow behind curated looks: two radial gradients from the top
// corners. Draws nothing while the stored theme mode is a native look. Takes no mouse
// input and is hidden from accessibility.
class ClipboardAmbientGlow final : public QWidget {
    Q_OBJECT

public:
    // The opacity of each gradient at its centre, where the glow is strongest.
    static constexpr double strongestAccent = 0.21;
    static constexpr double strongestSecondary = 0.13;

    ClipboardAmbientGlow(QColor accent, QColor secondary, QWidget* parent = nullptr);

    void setColors(QColor accent, QColor secondary);
    QColor accent() const { return accent_; }

    struct Radii {
        double leading = 0;
        double trailing = 0;
        bool operator==(const Radii&) const = default;
    };
    // The two gradients' radii for a width: max(width × 0.7, 280) and max(width × 0.45, 220).
    static Radii radii(double width);
    // False while the mode is one of the native looks.
    static bool drawsFor(const QString& mode);
    // The same for the stored theme mode.
    static bool drawsForStoredMode();
    // Paints the glow into a rectangle (no mode check), each gradient at its colour's
    // strength times the opacity given for it. `covered` (when not empty) is what it fills,
    // in the painter's coordinates: a glow moved or scaled over a window still fills all
    // of the window, with no edge where its own rectangle ends.
    static void paint(QPainter& painter, const QRectF& area, QColor accent, QColor secondary,
                      Qt::LayoutDirection direction = Qt::LeftToRight, double accentOpacity = 1.0,
                      double secondaryOpacity = 1.0, const QRectF& covered = QRectF());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    QColor secondary_;
};

} // namespace kelmar
