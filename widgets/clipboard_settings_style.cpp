#include "widgets/clipboard_settings_style.h"

#include "widgets/clipboard_wrapping_text.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_state_colors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <functional>

namespace kelmar::ClipboardSettingsStyle {
namespace {

// Applies a colouring to a widget now and again whenever its palette, or that of the
// surface it lies on, changes (a theme change repaints the palettes), without reacting to
// its own palette writes. A widget with a style sheet is not told of its surface's
// changes: its palette is the sheet's.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void(QWidget*)> apply)
        : QObject(widget), widget_(widget), apply_(std::move(apply))
    {
        run();
        widget->installEventFilter(this);
        if (QWidget* surface = widget->parentWidget(); surface && !widget->styleSheet().isEmpty())
            surface->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == widget_ || watched == widget_->parentWidget()) && event->type() == QEvent::PaletteChange
            && !applying_)
            run();
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        applying_ = true;
        apply_(widget_);
        applying_ = false;
    }

    QWidget* widget_;
    std::function<void(QWidget*)> apply_;
    bool applying_ = false;
};

// Secondary text: the surface's text colour, faded.
void colorSecondary(QWidget* label)
{
    const QWidget* source = label->parentWidget() ? label->parentWidget() : label;
    QPalette palette = label->palette();
    setEnabledColor(palette, QPalette::WindowText, withAlpha(source->palette().color(QPalette::WindowText), secondaryAlpha));
    label->setPalette(palette);
}

// A prominent button: filled with the accent (or the given fill), its title black or white,
// whichever has the higher contrast ratio against the fill. With the keys its edge takes the
// title's colour: a ring in the accent (the style's own) vanishes into the fill in every look.
void colorProminent(QWidget* button, const std::function<QColor(const QWidget*)>& fill)
{
    // The accent of the surface it sits on: a widget with a style sheet of its own takes
    // the application's colours, not its window's.
    const QWidget* source = button->parentWidget() ? button->parentWidget() : button;
    const QColor accent = fill ? fill(button) : source->palette().color(QPalette::Highlight);
    const double luminance = ClipboardContrast::luminance(accent);
    const bool dark = (luminance + 0.05) / 0.05 > 1.05 / (luminance + 0.05);
    const QString text = dark ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF");
    const QString pressed = accent.darker(115).name();
    const QString faded = withAlpha(accent, 0.45).name(QColor::HexArgb);
    // The edge is always there, in the fill's colour, so that the ring does not move the title.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                                         " border-radius: 6px; padding: 2px 10px; }"
                                         "QPushButton:focus { border-color: %2; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:pressed:!focus { border-color: %3; }"
                                         "QPushButton:disabled { background: %4; border-color: transparent; }")
                              .arg(accent.name(), text, pressed, faded));
}

// A link: its title in the accent, made readable over the surface.
void colorLink(QWidget* button)
{
    QPalette colors = button->palette();
    const QColor surface = colors.color(QPalette::Window);
    const QColor link = ClipboardContrast::readable(colors.color(QPalette::Highlight), {surface}, ClipboardContrast::forText);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::ButtonText, link);
    button->setPalette(colors);
}

} // namespace

void makeLink(QAbstractButton* button)
{
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    new PaletteFollower(button, colorLink);
}

QString literalButtonTitle(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void makeProminent(QAbstractButton* button, std::function<QColor(const QWidget*)> fill)
{
    new PaletteFollower(button, [fill = std::move(fill)](QWidget* widget) { colorProminent(widget, fill); });
}

QFont font(const QWidget* widget, double points, QFont::Weight weight)
{
    QFont font = widget ? widget->font() : QFont();
    font.setPixelSize(qRound(points * 1.1));
    font.setWeight(weight);
    return font;
}

QLabel* label(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A text from data (a device's name, an error) may be one long run: it wraps anywhere.
    ClipboardWrappingText::setText(*label, text);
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
    if (secondary)
        makeSecondary(label);
    return label;
}

void makeSecondary(QLabel* label)
{
    new PaletteFollower(label, colorSecondary);
}

} // namespace kelmar::ClipboardSettingsStyle
