#pragma once

#include "platform/color_scheme.h"

#include <QWidget>

class QPainter;

namespace kelmar {

// The small capsule that reads "Copy", and "Copied ✓" in green once a copy was made.
class ClipboardCopyPill final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardCopyPill(bool copied, QWidget* parent = nullptr);

    bool isCopied() const { return copied_; }
    void setCopied(bool copied);
    // The text as shown, in the interface language.
    QString text() const;
    // Green once copied, else the accent colour of the surface.
    QColor tone() const;

    // The pill's size and look for a base font, for the list delegates that draw it.
    static QSize sizeFor(const QFont& base, bool copied);
    static void paint(QPainter& painter, const QRectF& area, bool copied, const QFont& base, ColorScheme scheme,
                      const QColor& accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QString textFor(bool copied);
    static QFont textFont(const QFont& base);

    bool copied_ = false;
};

} // namespace kelmar
