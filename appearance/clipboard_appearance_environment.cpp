#include "appearance/clipboard_appearance_environment.h"

#include "platform/desktop_appearance.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace kelmar {

ClipboardAppearanceEnvironment::ClipboardAppearanceEnvironment(QWidget* surface) : QObject(surface)
{
    values_ = desktopValues();
}

ClipboardAppearanceEnvironment* ClipboardAppearanceEnvironment::find(const QWidget* widget)
{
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
    values.colorScheme = DesktopAppearance::shared().colorScheme();
    values.reduceMotion = desktopReducesMotion();
    return values;
}

void ClipboardAppearanceEnvironment::setValues(const Values& values)
{
    if (values == values_)
        return;
    values_ = values;
    Q_EMIT changed();
}

} // namespace kelmar
