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
    void changeEvent(QEvent* event) override;

private:
    ClipboardAppTheme theme_;
    // The fill of the tile, laid over the guide's background behind it.
    QColor fill() const;
    // The name is drawn in the tile's theme's text colour, made readable over the fill
    // (a light theme's tile on a dark guide is a mid tone); kept as the button text.
    void updateNameColor();

    bool selected_;
};

} // namespace kelmar
