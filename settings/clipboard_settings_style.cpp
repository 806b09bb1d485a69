/*
 * Provides the fonts, labels and prominent-button look of the Settings views. Two event filters,
 * each parented to and installed on the widget it styles, reapply their styling on every palette
 * change. One fades a secondary label's text; the other takes a button's background and text
 * colour from the palette's accent. Both set an `applying_` flag while applying, so a
 * PaletteChange raised by their own `setPalette` or `setStyleSheet` is ignored instead of
 * recursing. `font()` turns point sizes into pixel sizes scaled by 1.1.
 */
#include "settings/clipboard_settings_style.h"

#include "appearance/clipboard_color_alpha.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPalette>

#include <cmath>

namespace kelmar::ClipboardSettingsStyle {
namespace {

// Keeps a secondary label's text colour a faded copy of its surface's text colour, also
// after a theme change repaints the palette.
class SecondaryTextFilter final : public QObject {
public:
    explicit SecondaryTextFilter(QLabel* label) : QObject(label), label_(label) { apply(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::PaletteChange && !applying_)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        applying_ = true;
        // The parent's text colour is the source so the fade follows the surface; a label without
        // a parent fades its own colour.
        const QWidget* source = label_->parentWidget() ? label_->parentWidget() : label_;
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, withAlpha(source->palette().color(QPalette::WindowText), secondaryAlpha));
        label_->setPalette(palette);
        applying_ = false;
    }

    QLabel* label_;
    bool applying_ = false;
};

// The sRGB transfer function: turns a gamma-encoded channel in 0..1 into linear light. For
// example, 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Relative luminance with the sRGB/Rec. 709 weights, from 0 for black to 1 for white.
double relativeLuminance(const QColor& color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// Keeps a prominent button's colours in step with its palette's accent.
class ProminentButtonFilter final : public QObject {
public:
    explicit ProminentButtonFilter(QAbstractButton* button) : QObject(button), button_(button) { apply(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == button_ && event->type() == QEvent::PaletteChange && !applying_)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        applying_ = true;
        const QColor accent = button_->palette().color(QPalette::Highlight);
        // The title colour of the two with the higher contrast ratio against the accent.
        const double luminance = relativeLuminance(accent);
        // Black text's contrast ratio is (L + 0.05) / 0.05 and white's is 1.05 / (L + 0.05). For
        // an accent with L 0.2, black gives 5.0 and white 4.2, so the text is black; the two are
        // equal near L ≈ 0.179.
        const bool dark = (luminance + 0.05) / 0.05 > 1.05 / (luminance + 0.05);
        const QString text = dark ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF");
        // The pressed background is the accent made darker by a factor of 115. The disabled
        // background is the accent at 45% alpha, written as #AARRGGBB so the style sheet keeps the
        // alpha.
        button_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                              " padding: 4px 12px; }"
                                              "QPushButton:pressed { background: %3; }"
                                              "QPushButton:disabled { background: %4; }")
                                   .arg(accent.name(), text, accent.darker(115).name(),
                                        withAlpha(accent, 0.45).name(QColor::HexArgb)));
        applying_ = false;
    }

    QAbstractButton* button_;
    bool applying_ = false;
};

} // namespace

void makeProminent(QAbstractButton* button)
{
    // The filter is parented to the button, so it is deleted with the button.
    button->installEventFilter(new ProminentButtonFilter(button));
}

QFont font(const QWidget* widget, double points, QFont::Weight weight)
{
    QFont font = widget ? widget->font() : QFont();
    // The pixel size is the point size times 1.1, rounded: 11 becomes 12, 12 becomes 13, 13
    // becomes 14 and 17 becomes 19.
    font.setPixelSize(qRound(points * 1.1));
    font.setWeight(weight);
    return font;
}

QLabel* label(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so translated strings containing markup characters are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    switch (style) {
    case TextStyle::body: label->setFont(font(label, 13)); break;
    case TextStyle::caption: label->setFont(font(label, 11)); break;
    case TextStyle::headline: label->setFont(font(label, 13, QFont::DemiBold)); break;
    case TextStyle::heading: label->setFont(font(label, 17, QFont::DemiBold)); break;
    case TextStyle::mono: {
        QFont mono = font(label, 11);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        label->setFont(mono);
        break;
    }
    }
    // The fade is installed after the font so it rests on the finished label; it then follows
    // later palette changes through its filter.
    if (secondary)
        makeSecondary(label);
    return label;
}

void makeSecondary(QLabel* label)
{
    label->installEventFilter(new SecondaryTextFilter(label));
}

} // namespace kelmar::ClipboardSettingsStyle
