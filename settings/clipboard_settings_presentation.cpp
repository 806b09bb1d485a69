/*
 * Lists the settings sections in display order and maps each section name to a symbol name. The
 * names are English strings marked for translation. symbol looks them up unchanged, so it must be
 * given the untranslated name.
 */
#include "settings/clipboard_settings_presentation.h"

#include "platform/localized_text.h"

#include <QHash>

namespace kelmar::ClipboardSettingsPresentation {

const QStringList& sections()
{
    static const QStringList names{
        KELMAR_TEXT("General"),        KELMAR_TEXT("Kelmar Account"),
        KELMAR_TEXT("Clipboard"),      KELMAR_TEXT("Customize"),
        KELMAR_TEXT("Help & Support"), KELMAR_TEXT("Add Tools"),
        KELMAR_TEXT("Updates"),        KELMAR_TEXT("About"),
    };
    return names;
}

QString symbol(const QString& section)
{
    // "About" has no entry here; it falls back to "info.circle", as does any unknown or already
    // translated name.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("General"), QStringLiteral("gearshape")},
        {QStringLiteral("Kelmar Account"), QStringLiteral("person.crop.circle")},
        {QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard")},
        {QStringLiteral("Customize"), QStringLiteral("paintpalette")},
        {QStringLiteral("Help & Support"), QStringLiteral("questionmark.circle")},
        {QStringLiteral("Add Tools"), QStringLiteral("square.grid.2x2")},
        {QStringLiteral("Updates"), QStringLiteral("arrow.triangle.2.circlepath")},
    };
    return symbols.value(section, QStringLiteral("info.circle"));
}

} // namespace kelmar::ClipboardSettingsPresentation
