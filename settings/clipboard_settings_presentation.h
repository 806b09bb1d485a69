#pragma once

#include <QString>
#include <QStringList>

namespace kelmar {

// The sections of the Settings sheet. A section name is at once the value the sheet keeps
// for the chosen section, the English key of its sidebar label and heading, and what
// selects its content.
namespace ClipboardSettingsPresentation {

// The eight names in sidebar order.
const QStringList& sections();

// The symbol shown beside a section; "info.circle" for "About" and any unknown name.
QString symbol(const QString& section);

} // namespace ClipboardSettingsPresentation

} // namespace kelmar
