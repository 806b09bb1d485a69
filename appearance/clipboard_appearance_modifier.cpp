#include "appearance/clipboard_appearance_modifier.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_native_vibrancy.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_system_appearance_observer.h"
#include "platform/settings_registry.h"
#include "appearance/clipboard_window_appearance.h"
#include "platform/desktop_appearance.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

namespace kelmar {
namespace {

QColor systemAccent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

// A complete palette in the native colours of a scheme.
QPalette schemePalette(ColorScheme scheme)
{
    const ClipboardNativePalette native =
        scheme == ColorScheme::dark ? ClipboardNativePalette::dark() : ClipboardNativePalette::light();
    const QColor accent = systemAccent();
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, native.background);
    set(QPalette::WindowText, native.text);
    set(QPalette::Base, native.card);
    set(QPalette::AlternateBase, native.surface);
    set(QPalette::Text, native.text);
    set(QPalette::Button, native.surface);
    set(QPalette::ButtonText, native.text);
    set(QPalette::BrightText, scheme == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black));
    set(QPalette::PlaceholderText, native.secondaryText);
    set(QPalette::ToolTipBase, native.card);
    set(QPalette::ToolTipText, native.text);
    set(QPalette::Light, native.card.lighter(115));
    set(QPalette::Midlight, native.surface.lighter(108));
    set(QPalette::Mid, native.border);
    set(QPalette::Dark, native.border.darker(130));
    set(QPalette::Shadow, QColor(0, 0, 0, 90));
    set(QPalette::Highlight, accent);
    set(QPalette::HighlightedText, QColor(Qt::white));
    set(QPalette::Link, accent);
    set(QPalette::LinkVisited, accent.darker(120));
    return palette;
}

// The colours of a control's other states, from those it has when enabled: a disabled
// control's texts faded, so that it never reads like an enabled one whatever the theme
// made of the texts; text on the accent readable on it.
void finishStates(QPalette& palette)
{
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base})
        setEnabledColor(palette, role, palette.color(QPalette::Active, role));
    // White on the accent as the desktop has it, unless the accent is too light for it.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor onHighlight = ClipboardContrast::ratio(Qt::white, highlight) >= ClipboardContrast::forSymbols
                                   ? QColor(Qt::white)
                                   : QColor(Qt::black);
    palette.setColor(QPalette::All, QPalette::HighlightedText, onHighlight);
}

} // namespace

ClipboardAppearanceModifier::ClipboardAppearanceModifier(QWidget* surface, Options options)
    : QObject(surface), surface_(surface), options_(std::move(options))
{
    environment_ = new ClipboardAppearanceEnvironment(surface);
    transition_ = new QVariantAnimation(this);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fadeProgress_ = value.toDouble();
        if (surface_)
            surface_->update();
    });
    connect(transition_, &QVariantAnimation::finished, this, [this] {
        fadingFrom_.reset();
        fadeProgress_ = 1;
        if (surface_)
            surface_->update();
    });

    Settings::onChange(UserDefaults::standard(), Settings::theme, this, [this] { evaluate(); });
    auto& desktop = DesktopAppearance::shared();
    connect(&desktop, &DesktopAppearance::colorSchemeChanged, this, &ClipboardAppearanceModifier::evaluate);
    connect(&desktop, &DesktopAppearance::reducesMotionChanged, this, &ClipboardAppearanceModifier::evaluate);
    // Panels and sheets pick up a new system scheme as soon as the observer has resolved it.
    connect(&ClipboardNotificationCenter::shared(), &ClipboardNotificationCenter::clipboardSystemAppearanceChanged, this,
            &ClipboardAppearanceModifier::evaluate);

    surface->installEventFilter(this);
    inputs_ = readInputs();
    appearance_ = resolveAppearance(inputs_);
    apply(true);
}

ClipboardAppearanceModifier::ClipboardAppearanceModifier(QWidget* surface)
    : ClipboardAppearanceModifier(surface, Options())
{
}

QPalette ClipboardAppearanceModifier::desktopPalette(ColorScheme scheme)
{
    QPalette palette = schemePalette(scheme);
    finishStates(palette);
    return palette;
}

ClipboardAppearanceModifier* ClipboardAppearanceModifier::of(const QWidget* surface)
{
    return surface ? surface->findChild<ClipboardAppearanceModifier*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ClipboardAppearanceModifier::setSystemAppearanceRevision(int revision)
{
    if (revision == options_.systemAppearanceRevision)
        return;
    options_.systemAppearanceRevision = revision;
    evaluate();
}

void ClipboardAppearanceModifier::setPanelMode(const std::optional<QString>& panelMode)
{
    if (panelMode == options_.panelMode)
        return;
    options_.panelMode = panelMode;
    evaluate();
}

void ClipboardAppearanceModifier::setPanelHex(const QString& panelHex)
{
    if (panelHex == options_.panelHex)
        return;
    options_.panelHex = panelHex;
    evaluate();
}

ClipboardAppearanceInputs ClipboardAppearanceModifier::readInputs() const
{
    ClipboardAppearanceInputs inputs;
    inputs.menu = options_.menu;
    inputs.panelMode = options_.panelMode;
    inputs.panelHex = options_.panelHex;
    inputs.settings = ClipboardAppearanceSettings::read(UserDefaults::standard());
    inputs.reduceMotion = desktopReducesMotion();
    inputs.systemScheme = DesktopAppearance::shared().colorScheme();
    inputs.observedScheme = ClipboardSystemAppearanceObserver::shared().resolvedScheme();
    return inputs;
}

ColorScheme ClipboardAppearanceModifier::contentScheme() const
{
    return schemeOf(appearance_);
}

ColorScheme ClipboardAppearanceModifier::schemeOf(const ClipboardResolvedAppearance& appearance) const
{
    // The content's preference, else the scheme forced on the window, else the desktop's.
    if (appearance.preferredScheme)
        return *appearance.preferredScheme;
    if (appearance.windowScheme)
        return *appearance.windowScheme;
    return DesktopAppearance::shared().colorScheme();
}

bool ClipboardAppearanceModifier::isAnimating() const
{
    return transition_->state() == QAbstractAnimation::Running;
}

void ClipboardAppearanceModifier::evaluate()
{
    // Applying a look can lead back here (the system appearance observer posts its
    // change at once); such a request is served after the current one.
    if (evaluating_) {
        evaluateAgain_ = true;
        return;
    }
    evaluating_ = true;
    do {
        evaluateAgain_ = false;
        evaluateOnce();
    } while (evaluateAgain_);
    evaluating_ = false;
}

void ClipboardAppearanceModifier::evaluateOnce()
{
    if (!surface_)
        return;
    const ClipboardAppearanceInputs inputs = readInputs();
    const ClipboardResolvedAppearance appearance = resolveAppearance(inputs);
    const std::optional<int> fade = appearanceTransitionMilliseconds(inputs_, inputs);
    const ClipboardAppearanceInputs previousInputs = inputs_;
    const ClipboardResolvedAppearance previous = appearance_;
    inputs_ = inputs;
    appearance_ = appearance;
    if (appearance == previous) {
        applyWindowScheme(false);
        // The surface looks as it did, but what its widgets take from the stored look
        // itself (a panel's detail in the windows' accent) may have changed.
        if (inputs.settings != previousInputs.settings)
            Q_EMIT appearanceChanged();
        return;
    }
    // A surface nobody sees (a tray panel kept closed) takes the new look at once: a
    // fade would tick for nothing.
    if (fade && surface_->isVisible()) {
        transition_->stop();
        fadingFrom_ = previous;
        fadingFromInputs_ = previousInputs;
        fadeProgress_ = 0;
        transition_->setDuration(*fade);
        transition_->start();
    } else if ((inputs.reduceMotion || !surface_->isVisible()) && isAnimating()) {
        transition_->stop();
        fadingFrom_.reset();
        fadeProgress_ = 1;
    }
    apply(false);
}

void ClipboardAppearanceModifier::apply(bool force)
{
    applyWindowScheme(force);
    if (!surface_->testAttribute(Qt::WA_TranslucentBackground))
        surface_->setAutoFillBackground(true);
    QPalette palette = paletteFor(appearance_);

    ClipboardAppearanceEnvironment::Values values;
    values.surfaceColor = appearance_.surface;
    values.cardColor = appearance_.card;
    values.borderColor = appearance_.border;
    values.sheen = appearance_.sheen.value_or(systemAccent());
    values.accentColor = appearance_.accentColor.value_or(systemAccent());
    values.tint = appearance_.tint.value_or(systemAccent());
    values.foreground = palette.color(QPalette::WindowText);
    values.backdrop = backdropColor(palette);
    if (appearance_.curatedBackdrop && ClipboardAmbientGlow::drawsFor(inputs_.settings.mode)) {
        const ClipboardCuratedBackdrop& backdrop = *appearance_.curatedBackdrop;
        values.glowingBackdrop = composedOver(withAlpha(backdrop.sheen, ClipboardAmbientGlow::strongestSecondary),
                                      composedOver(withAlpha(backdrop.accent, ClipboardAmbientGlow::strongestAccent), values.backdrop));
    }
    values.colorScheme = contentScheme();
    values.reduceMotion = inputs_.reduceMotion;
    // Placeholders are drawn faint, but never too faint to read over this look's backgrounds.
    setEnabledColor(palette, QPalette::PlaceholderText,
                    ClipboardContrast::readable(withAlpha(palette.color(QPalette::WindowText), 0.62),
                                                values.textBackgrounds(), ClipboardContrast::forText + 0.5));
    // The environment first: widgets that repaint on the palette change read both.
    environment_->setValues(values);
    if (force || surface_->palette() != palette)
        surface_->setPalette(palette);

    surface_->update();
    Q_EMIT appearanceChanged();
}

QColor ClipboardAppearanceModifier::backdropColor(const QPalette& palette) const
{
    // What paintBackdrop() lays down, without the glow: the material, the curated base
    // over it, the background fill on top.
    const ColorScheme scheme = contentScheme();
    const bool material = appearance_.curatedBackdrop || appearance_.vibrancy;
    QColor shown = !material                      ? palette.color(QPalette::Window)
                   : scheme == ColorScheme::dark ? ClipboardNativePalette::dark().surface
                                                 : ClipboardNativePalette::light().surface;
    if (const auto& backdrop = appearance_.curatedBackdrop) {
        QColor base = backdrop->base;
        base.setAlphaF(static_cast<float>(backdrop->baseOpacity));
        shown = composedOver(base, shown);
    }
    if (appearance_.background.alpha() > 0)
        shown = composedOver(appearance_.background, shown);
    return shown.toRgb();
}

void ClipboardAppearanceModifier::applyWindowScheme(bool force)
{
    // Like a view entering its window: the scheme is applied when the surface is first
    // shown and whenever it changes; a window left to the desktop is handed to the
    // system appearance observer then.
    if (!surface_ || !surface_->isVisible())
        return;
    if (!force && windowSchemeApplied_ && appliedWindowScheme_ == appearance_.windowScheme)
        return;
    windowSchemeApplied_ = true;
    appliedWindowScheme_ = appearance_.windowScheme;
    ClipboardWindowAppearance::apply(surface_->window(), appearance_.windowScheme);
}

QPalette ClipboardAppearanceModifier::paletteFor(const ClipboardResolvedAppearance& appearance) const
{
    QPalette palette = schemePalette(schemeOf(appearance));
    const auto setAll = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::All, role, color);
    };
    if (appearance.background.alpha() > 0)
        setAll(QPalette::Window, appearance.background);
    if (appearance.foreground)
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            setAll(role, *appearance.foreground);
    if (appearance.tint)
        setAll(QPalette::Highlight, *appearance.tint);
    if (appearance.accentColor)
        setAll(QPalette::Link, *appearance.accentColor);
    // Last: the disabled colours follow the texts just set.
    finishStates(palette);
    return palette;
}

void ClipboardAppearanceModifier::paintBackdrop(QPainter& painter, const ClipboardResolvedAppearance& appearance,
                                                const ClipboardAppearanceInputs& inputs) const
{
    const QRectF area = surface_->rect();
    if (options_.cornerRadius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(area, options_.cornerRadius, options_.cornerRadius);
        painter.setClipPath(shape);
    }
    const bool translucent = surface_->window()->testAttribute(Qt::WA_TranslucentBackground);
    const ColorScheme scheme = schemeOf(appearance);
    if (const auto& backdrop = appearance.curatedBackdrop) {
        ClipboardNativeVibrancy::paint(painter, area, scheme, translucent);
        QColor base = backdrop->base;
        base.setAlphaF(static_cast<float>(backdrop->baseOpacity));
        painter.fillRect(area, base);
        if (ClipboardAmbientGlow::drawsFor(inputs.settings.mode))
            ClipboardAmbientGlow::paint(painter, area, backdrop->accent, backdrop->sheen, surface_->layoutDirection());
    }
    if (appearance.vibrancy)
        ClipboardNativeVibrancy::paint(painter, area, scheme, translucent);
    if (appearance.background.alpha() > 0)
        painter.fillRect(area, appearance.background);
}

bool ClipboardAppearanceModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != surface_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show) {
        applyWindowScheme(true);
    } else if (event->type() == QEvent::Paint) {
        // Painted before the surface's own content, which draws on top.
        QPainter painter(surface_);
        painter.setRenderHint(QPainter::Antialiasing);
        if (fadingFrom_) {
            paintBackdrop(painter, *fadingFrom_, fadingFromInputs_);
            painter.setOpacity(fadeProgress_);
        }
        paintBackdrop(painter, appearance_, inputs_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelmar

#include "moc_clipboard_appearance_modifier.cpp"
