#pragma once

#include "settings/clipboard_settings_services.h"

#include <QString>

class QWidget;

namespace kelmar {

class ClipboardModel;
struct ClipboardCustomLimitState;

// The content of the sections other than General, chosen by section name.
namespace ClipboardSettingsSections {

// The content for a section: Clipboard, Customize, Help & Support and About have their
// own; the sections that other parts of the program fill later, and unknown names, show
// the short description of how the program works.
// The application's marketing version from the bundle's information, "1.0" when there is
// none.
QString marketingVersion();

QWidget* make(const QString& section, ClipboardModel& model, ClipboardCustomLimitState& customLimit,
              const ClipboardUpdateInstallError& installError, QWidget* parent);

} // namespace ClipboardSettingsSections

} // namespace kelmar
