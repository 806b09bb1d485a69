#pragma once

class QLineEdit;

namespace kelmar {

// Escape in a search field that holds text empties it, as an edit (so Undo brings the text
// back and whoever follows the field's edits hears of it); that press goes no further, so
// whatever Escape does around the field (close the panel or the window) waits for the
// next one, which an empty field passes on as before.
void clearSearchOnEscape(QLineEdit& field);

} // namespace kelmar
