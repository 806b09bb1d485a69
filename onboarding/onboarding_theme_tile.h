#pragma once

#include "appearance/clipboard_app_theme.h"

#include <QAbstractButton>

namespace kelmar {

// One theme choice of the welcome page, drawn in the theme's own colours: a swatch of
// its background, card and accent, its translated name, and a check mark when it is
// the theme in use.
class OnboardingThemeTile final : public QAbstractButton {
    Q_OBJECT

public:
    OnboardingThemeTile(const ClipboardAppTheme& theme, bool selected, QWidget* parent = nullptr);

    const ClipboardAppTheme& theme() const { return theme_; }
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardAppTheme theme_;
    bool selected_;
};

} // namespace kelmar
