#pragma once

class QWidget;

namespace kelmar {

// Qt gives a widget dressed by a style sheet (its own or an ancestor's) a palette of its
// own when the sheet is applied, so a later theme change no longer reaches its text. This
// hands the target its owner's text colours (window text, text, button text, placeholder)
// now and each time the owner's palette changes. The follower lives as long as the owner.
void followOwnerTextColors(QWidget* owner, QWidget* target);

} // namespace kelmar
