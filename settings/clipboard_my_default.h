#pragma once

#include "platform/settings_registry.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace kelmar {

class ClipboardModel;
class UserDefaults;

// A one-time record of the history settings and 26 start-up, sync and appearance
// preferences as they stood the first time Settings was shown. It is stored as compact
// JSON data under "clipboard.myDefault.v1" and never read back by the program.
namespace ClipboardMyDefault {

inline constexpr const char* key = Settings::myDefault.name;

// The covered preferences with their factory values as text ("true"/"false" mark a Bool).
const std::vector<std::pair<QString, QString>>& preferenceDefaults();

// The snapshot's JSON: maximumItems, deleteAfter30Days, preservePinned, savesText,
// savesRichText, savesImages, sortOrder, isMonitoring, preferences, in that order.
QByteArray encode(const ClipboardModel& model, const UserDefaults& defaults);

// Stores a new snapshot, replacing any.
void save(const ClipboardModel& model, UserDefaults& defaults);
// Stores one only when no data value is stored under the key (any data counts, even
// data that is not JSON; a value of another type counts as missing).
void saveIfMissing(const ClipboardModel& model, UserDefaults& defaults);

} // namespace ClipboardMyDefault

} // namespace kelmar
