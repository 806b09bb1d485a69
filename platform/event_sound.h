#pragma once

#include <QString>

namespace kelmar {

// The desktop's event sounds (the freedesktop sound theme, through libcanberra).
namespace EventSound {

// Plays the theme's sound for eventId (a sound-naming id such as "complete"),
// restarting it when it is still playing; when the theme has no such sound,
// plays fallbackEventId instead (if given). Returns at once: the sound system is
// reached on a worker thread, and nothing is heard when it is unavailable.
void play(const QString& eventId, const QString& fallbackEventId = {});

} // namespace EventSound
} // namespace kelmar
