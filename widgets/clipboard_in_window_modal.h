#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kelmar {

class ClipboardAnimation;
class ClipboardPresenceEffect;

// Presents a view as a card inside the main window instead of a separate sheet window:
// the card floats in the centre over a dimmed backdrop that covers the whole host, and a
// click on the backdrop runs `onDismiss`. Clicks inside the card's rounded shape never
// reach the backdrop. The content brings its own size; the caller decides when the modal
// is shown and removes it (deleting the modal deletes the content).
//
// It comes and goes in 0.16 s, easing out: the backdrop fades, and the card grows from or
// shrinks to 98 % of its size about its centre as it fades. With reduced motion it is
// there, or gone, at once.
//
// It is modal for the keyboard too: it takes the focus as it opens (where the content put
// it, else the content's first control), so Escape and typing reach the card at once;
// Tab goes round the card's controls only; and as it starts to leave (or is hidden or
// deleted) the focus goes back to the control that had it before, if that is still there.
class ClipboardInWindowModal final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 16;
    static constexpr double backdropOpacity = 0.30;
    static constexpr double absentScale = 0.98;
    static constexpr int motionMilliseconds = 160;
    static constexpr double shadowOpacity = 0.30;
    static constexpr double shadowBlur = 28;
    static constexpr double shadowDrop = 12;

    // Covers `host` (and follows its size); `content` becomes the card.
    ClipboardInWindowModal(std::function<void()> onDismiss, QWidget* content, QWidget* host);
    ~ClipboardInWindowModal() override;

    QWidget* content() const { return content_; }
    // The card's rectangle in the modal's coordinates.
    QRect cardRect() const;
    // True when a point of the modal lies inside the card's rounded shape.
    bool isOnCard(const QPointF& point) const;

    // Comes in from nothing.
    void enter();
    // Goes away, giving the keys back at once; `gone` runs once it has (at once with
    // reduced motion) and may delete it.
    void leave(std::function<void()> gone);
    // 0 gone, 1 there.
    double presence() const { return presence_; }
    bool isMoving() const;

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
    void moveTo(double presence, std::function<void()> done);
    void presenceChanged(double presence);
    void takeFocus();
    // Gives the focus back to the control that had it before the modal opened (when that
    // is still there to take it), if the focus is inside the modal.
    void returnFocus();
    // A control of the card the keyboard can reach with Tab now.
    bool takesTabFocus(const QWidget* widget) const;

    std::function<void()> onDismiss_;
    QPointer<QWidget> content_;
    QSize chosenSize_; // the size the content was given before it was handed over, if any
    bool pressOnBackdrop_ = false;
    double presence_ = 1;
    ClipboardAnimation* motion_ = nullptr;
    QPointer<ClipboardPresenceEffect> cardLook_;
    std::function<void()> afterMove_;
    // The control that had the focus before the modal opened.
    QPointer<QWidget> focusBefore_;
};

} // namespace kelmar
