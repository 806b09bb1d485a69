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
//
// It is modal for the keyboard too: it takes the focus as it opens (where the content put
// it, else the content's first control), so Escape and typing reach the card at once;
// Tab goes round the card's controls only; and as it closes the focus goes back to the
// control that had it before.
class ClipboardInWindowModal final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 16;
    static constexpr double backdropOpacity = 0.30;

    // Covers `host` (and follows its size); `content` becomes the card.
    ClipboardInWindowModal(std::function<void()> onDismiss, QWidget* content, QWidget* host);
    ~ClipboardInWindowModal() override;

    QWidget* content() const { return content_; }
    // The card's rectangle in the modal's coordinates.
    QRect cardRect() const;
    // True when a point of the modal lies inside the card's rounded shape.
    bool isOnCard(const QPointF& point) const;

    // Gives the focus back to the control that had it before the modal opened (when that
    // is still there to take it), if the focus is inside the modal. The caller calls it as
    // the modal starts to close; hiding or deleting the modal does it too.
    void returnFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeCard();
    void takeFocus();
    // A control of the card the keyboard can reach with Tab now.
    bool takesTabFocus(const QWidget* widget) const;

    std::function<void()> onDismiss_;
    QPointer<QWidget> content_;
    QSize chosenSize_; // the size the content was given before it was handed over, if any
    bool pressOnBackdrop_ = false;
    // The control that had the focus before the modal opened.
    QPointer<QWidget> focusBefore_;
};

} // namespace kelmar
