#pragma once

class QWidget;

namespace kelmar::ClipboardTabOrder {

// Tab goes round the controls inside `container` in the order its layouts show them: top
// to bottom, and along each row in the direction of its layout. Qt's own order is the
// order the controls were made in, so controls built later (options opened for the first
// time, a chooser made on demand, a row added) would be reached last, wherever they stand.
// Called again after such a change. A control's own parts (a combo box's field) and the
// rows of a list stay as they are.
void followLayout(QWidget* container);

} // namespace kelmar::ClipboardTabOrder
