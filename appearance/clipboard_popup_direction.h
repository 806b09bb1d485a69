#pragma once

class QComboBox;

namespace kelmar {

// A combo box's open list is a window of its own, so it keeps the application's
// (left to right) direction when the view around the combo box turns right to left,
// and styles with menu-like lists paint its rows in the application's direction too.
// This keeps the list and its rows in step with the combo box's direction from now on,
// through later language changes too, and opens the list in the combo box's palette.
void keepPopupDirectionInStep(QComboBox& comboBox);

} // namespace kelmar
