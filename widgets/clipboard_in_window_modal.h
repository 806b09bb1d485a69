#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kelmar {

// Presents a view as a card inside the main window instead of a separate sheet window:
// the card floats in the centre over a dimmed backdrop that covers the whole host, and a
// click on the backdrop runs `onDismiss`. Clicks inside the card's rounded shape never
// reach the backdrop. The content brings its own size; the caller decides when the modal
// is shown and removes it (deleting the modal deletes the content).
class ClipboardInWindowModal final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 16;
    static constexpr double backdropOpacity = 0.30;

    // Covers `host` (and follows its size); `content` becomes the card.
    ClipboardInWindowModal(std::function<void()> onDismiss, QWidget* content, QWidget* host);

    QWidget* content() const { return content_; }
    // The card's rectangle in the modal's coordinates.
    QRect cardRect() const;
    // True when a point of the modal lies inside the card's rounded shape.
    bool isOnCard(const QPointF& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCard();

    std::function<void()> onDismiss_;
    QPointer<QWidget> content_;
    QSize chosenSize_; // the size the content was given before it was handed over, if any
    bool pressOnBackdrop_ = false;
};

} // namespace kelmar
