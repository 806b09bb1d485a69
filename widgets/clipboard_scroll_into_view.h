#pragma once

class QWidget;

namespace kelmar {

// Scrolls the nearest scroll area holding the widget until the widget shows, and keeps it
// in sight while the page settles around it (a message that just appeared has its size
// only then). Nothing when no scroll area holds it.
void scrollIntoView(QWidget* widget);

} // namespace kelmar
