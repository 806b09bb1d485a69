/*
 * Stores a window's forced colour scheme as an int in a dynamic Qt property. Without a scheme,
 * apply removes that property and hands the window to the shared system appearance observer, and
 * effectiveScheme falls back to the desktop's scheme while the property is unset.
 */
#include "appearance/clipboard_window_appearance.h"

#include "appearance/clipboard_system_appearance_observer.h"
#include "platform/desktop_appearance.h"

#include <QVariant>
#include <QWidget>

namespace kelmar::ClipboardWindowAppearance {
namespace {

constexpr char schemeProperty[] = "kelmarForcedColorScheme";

} // namespace

void apply(QWidget* window, std::optional<ColorScheme> scheme)
{
    if (!window)
        return;
    if (!scheme) {
        clearForcedScheme(window);
        auto& observer = ClipboardSystemAppearanceObserver::shared();
        observer.addWindow(window);
        observer.start();
        observer.refreshIfUsingSystemAppearance();
        return;
    }
    // Writes only when the stored scheme differs, so applying the same scheme again leaves the
    // property untouched.
    if (forcedScheme(window) != scheme)
        window->setProperty(schemeProperty, static_cast<int>(*scheme));
}

std::optional<ColorScheme> forcedScheme(const QWidget* window)
{
    const QVariant stored = window ? window->property(schemeProperty) : QVariant();
    if (!stored.isValid())
        return std::nullopt;
    return static_cast<ColorScheme>(stored.toInt());
}

void clearForcedScheme(QWidget* window)
{
    // Setting an invalid QVariant removes the dynamic property, so forcedScheme then returns
    // nullopt.
    if (window)
        window->setProperty(schemeProperty, QVariant());
}

ColorScheme effectiveScheme(const QWidget* window, const DesktopAppearance& desktop)
{
    return forcedScheme(window).value_or(desktop.colorScheme());
}

} // namespace kelmar::ClipboardWindowAppearance
