#pragma once

#include <QColor>
#include <QWidget>

namespace kelmar {

class ClipboardAnimation;
struct OnboardingStyle;

// The copy page's pill: "Copy Again" in the accent, or "Copied ✓" in green. A flip turns
// the pill over on a spring (response 0.34 s, damping 0.68): the face it shows folds
// away, the other unfolds (a little beyond its size as the spring passes its end) and
// the colour goes from one to the other.
class OnboardingCopyPill final : public QWidget {
    Q_OBJECT

public:
    OnboardingCopyPill(const OnboardingStyle& style, QWidget* parent = nullptr);

    bool isCopied() const { return copied_; }
    // Shows a state at once (a page built anew shows the guide's).
    void setCopied(bool copied);
    // Turns the pill over to a state; at once with reduced motion.
    void flipTo(bool copied, bool reduceMotion);
    bool isFlipping() const;
    // How far the flip has come: 0 at its start, 1 (or a little past it) at its end.
    double flipProgress() const { return progress_; }
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString textFor(bool copied) const;
    QColor colorFor(bool copied) const;

    QColor accent_;
    QColor green_;
    bool copied_ = false;
    // The state the pill turns over from, while it flips.
    bool from_ = false;
    double progress_ = 1;
    ClipboardAnimation* flip_ = nullptr;
};

} // namespace kelmar
