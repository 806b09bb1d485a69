#include "settings/clipboard_settings_sections.h"

#include "appearance/clipboard_l10n.h"
#include "settings/clipboard_settings_style.h"
#include "settings/clipboard_settings_view.h"

#include <QLabel>

namespace kelmar::ClipboardSettingsSections {

QWidget* make(const QString& section, ClipboardModel& model, ClipboardCustomLimitState& customLimit, QWidget* parent)
{
    Q_UNUSED(section);
    Q_UNUSED(model);
    Q_UNUSED(customLimit);
    auto* text = ClipboardSettingsStyle::label(
        ClipboardL10n::string("Clipboard monitoring starts when Kelmar Clipboard History opens. Copies are saved on this "
                              "computer. Configure optional Google Drive backup in Kelmar Account. Use the system tray "
                              "control to pause monitoring or quit completely."),
        ClipboardSettingsStyle::TextStyle::body, false, parent);
    text->setObjectName(QStringLiteral("clipboard-settings-overview"));
    return text;
}

} // namespace kelmar::ClipboardSettingsSections
