#pragma once

#include "appearance/clipboard_motion_curve.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

class ClipboardAnimation;

// A full-width, button-like link of the Help & Support section: an icon tile (a symbol on
// a tinted square, or the chat service's mark), the title, and an arrow; it lights up
// under the pointer (easing out over 0.16 s; at once with reduced motion) and opens its
// destination with the desktop's default handler. A link without a destination is shown
// disabled with "Not set up in this build." and no arrow.
class ClipboardSupportLink final : public QAbstractButton {
    Q_OBJECT

public:
    // The title is shown as it is given (already translated by the caller).
    ClipboardSupportLink(const QString& title, std::optional<QUrl> destination, std::optional<QString> symbol,
                         QColor color, QWidget* parent = nullptr);

    const std::optional<QUrl>& destination() const { return destination_; }
    bool hovering() const { return hovering_; }
    static ClipboardMotionCurve hoverCurve();
    // How lit it looks now: 0 at rest, 1 under the pointer.
    double hoverShown() const { return hoverShown_; }
    bool isMoving() const;

    QSize sizeHint() const override;

    // The speech-bubble outline of the chat mark, drawn on a 24 × 24 grid and scaled to
    // the rectangle.
    static QPainterPath whatsAppBubble(const QRectF& rect);
    // Paints the chat mark (green rounded tile, white bubble and phone) into a 28 × 28 area.
    static void paintWhatsAppMark(QPainter& painter, const QRectF& area);

Q_SIGNALS:
    // Asked to open the destination; the section opens it (tests listen here instead).
    void openRequested(const QUrl& destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QUrl> destination_;
    std::optional<QString> symbol_;
    QColor color_;
    bool hovering_ = false;
    double hoverShown_ = 0;
    ClipboardAnimation* hover_ = nullptr;
    void setHovering(bool hovering);
};

} // namespace kelmar
