#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kelmar {

// The footer's page dots: one capsule per page, the current one 22 wide in the accent,
// the others 6 wide; the width change springs unless motion is reduced.
class OnboardingPageDots final : public QWidget {
    Q_OBJECT

public:
    OnboardingPageDots(int count, QWidget* parent = nullptr);

    void setColors(const QColor& accent, const QColor& primary);
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }
    void setPage(int page);
    int page() const { return page_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int page_ = 0;
    int previous_ = 0;
    double progress_ = 1;
    bool reduceMotion_ = false;
    QColor accent_;
    QColor primary_;
    QVariantAnimation* spring_ = nullptr;
};

} // namespace kelmar
