#pragma once

#include <QVariant>

#include <optional>

class QComboBox;

namespace kelmar::testing {

// How a row of a combo box's open list is shown: the list's direction and the empty
// space between the row's edges and what it draws (its text and marks).
struct ShownListRow {
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int spaceLeft = 0;
    int spaceRight = 0;
};

// Opens the combo box's list and looks at the row holding `data` (pick one that is not
// the current item, so no highlight fills it). Nothing when the list does not show or
// the row draws nothing.
std::optional<ShownListRow> openListRow(QComboBox& comboBox, const QVariant& data);

} // namespace kelmar::testing
