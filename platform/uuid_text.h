#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace kelmar {

// The canonical upper-case 36-character form, as stored in files and archives.
QString uuidText(const QUuid& uuid);

// Parses the 8-4-4-4-12 hexadecimal form (either case, no braces); nothing on any other text.
std::optional<QUuid> parseUuidText(const QString& text);

} // namespace kelmar
