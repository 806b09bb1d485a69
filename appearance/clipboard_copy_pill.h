#pragma once

#include <QWidget>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    bool copied_ = false;
};

} // namespace kelmar
