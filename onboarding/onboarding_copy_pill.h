#pragma once

#include <QColor>
#include <QWidget>

namespace kelmar {

struct OnboardingStyle;

// The copy page's pill: "Copy Again" in the accent, or "Copied ✓" in green.
class OnboardingCopyPill final : public QWidget {
    Q_OBJECT

public:
    OnboardingCopyPill(const OnboardingStyle& style, QWidget* parent = nullptr);

    bool isCopied() const { return copied_; }
    void setCopied(bool copied);
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    QColor green_;
    bool copied_ = false;
};

} // namespace kelmar
