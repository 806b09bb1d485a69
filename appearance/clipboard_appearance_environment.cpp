/*
 * Holds the colours a themed surface publishes and lets any widget find them. The object is a
 * direct child of the surface, and find() walks up the parents to the nearest one. setValues()
 * notifies listeners only on a real change. textBackgrounds() gives the opaque colours that
 * contrast checks test text against.
 */
#include "appearance/clipboard_appearance_environment.h"

#include "platform/desktop_appearance.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace kelmar {

ClipboardAppearanceEnvironment::ClipboardAppearanceEnvironment(QWidget* surface) : QObject(surface)
{
    // Until an appearance modifier sets values, the surface shows the desktop's.
    values_ = desktopValues();
}

ClipboardAppearanceEnvironment* ClipboardAppearanceEnvironment::find(const QWidget* widget)
{
    // Only direct children are searched at each level, so the nearest ancestor carrying an
    // environment wins.
    for (const QWidget* current = widget; current; current = current->parentWidget())
        if (auto* environment = current->findChild<ClipboardAppearanceEnvironment*>(QString(), Qt::FindDirectChildrenOnly))
            return environment;
    return nullptr;
}

ClipboardAppearanceEnvironment::Values ClipboardAppearanceEnvironment::valuesFor(const QWidget* widget)
{
    if (const auto* environment = find(widget))
        return environment->values();
    return desktopValues();
}

ClipboardAppearanceEnvironment::Values ClipboardAppearanceEnvironment::desktopValues()
{
    const QPalette palette = QApplication::palette();
    Values values;
    values.sheen = palette.color(QPalette::Highlight);
    values.accentColor = values.sheen;
    values.tint = values.sheen;
    values.foreground = palette.color(QPalette::WindowText);
    values.backdrop = palette.color(QPalette::Window);
    values.colorScheme = DesktopAppearance::shared().colorScheme();
    values.reduceMotion = desktopReducesMotion();
    return values;
}

QList<QColor> ClipboardAppearanceEnvironment::Values::textBackgrounds() const
{
    // The backdrops are kept apart because the card, which may be translucent, is blended over
    // each one.
    QList<QColor> backdrops{backdrop};
    if (glowingBackdrop)
        backdrops << *glowingBackdrop;
    QList<QColor> backgrounds = backdrops;
    if (surfaceColor)
        backgrounds << *surfaceColor;
    if (cardColor) {
        const float alpha = cardColor->alphaF();
        const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1 - alpha); };
        // A plain alpha blend onto an opaque colour. A white card at alpha 0.5 over a black
        // backdrop gives mid grey (0.5, 0.5, 0.5).
        for (const QColor& under : std::as_const(backdrops))
            backgrounds << QColor::fromRgbF(mix(cardColor->redF(), under.redF()), mix(cardColor->greenF(), under.greenF()),
                                            mix(cardColor->blueF(), under.blueF()));
    }
    return backgrounds;
}

void ClipboardAppearanceEnvironment::setValues(const Values& values)
{
    // An equal set of values emits nothing, so listeners repaint only when something actually
    // changed.
    if (values == values_)
        return;
    values_ = values;
    Q_EMIT changed();
}

} // namespace kelmar

#include "moc_clipboard_appearance_environment.cpp"
