/*
 * Opens a combo box's popup list, scrolls to the row whose item data matches, and grabs that row's
 * visible pixels as an image. It takes the image's dominant colour as the background and finds the
 * leftmost and rightmost columns holding any other colour. It reports the list's layout direction
 * and the blank margins on each side of what the row draws.
 */
#include "support/shown_list_row.h"

#include "support/dominant_color.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace kelmar::testing {

std::optional<ShownListRow> openListRow(QComboBox& comboBox, const QVariant& data)
{
    const int index = comboBox.findData(data);
    if (index < 0)
        return std::nullopt;
    comboBox.showPopup();
    QAbstractItemView* view = comboBox.view();
    if (!view->isVisible())
        return std::nullopt;
    const QModelIndex row = comboBox.model()->index(index, comboBox.modelColumn(), comboBox.rootModelIndex());
    view->scrollTo(row);
    // Clipping to the viewport keeps only the part of the row that is actually on screen.
    const QRect area = view->visualRect(row) & view->viewport()->rect();
    const QImage shot = view->viewport()->grab(area).toImage();
    const QColor background = dominantColor(shot, shot.rect());

    int left = shot.width();
    int right = -1;
    // Alpha is dropped from each pixel before it is compared with the background colour. Example:
    // in a 200 pixel wide shot whose drawn pixels span columns 12 to 150, spaceLeft is 12 and
    // spaceRight is 200 - 1 - 150 = 49.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qRgb(qRed(shot.pixel(x, y)), qGreen(shot.pixel(x, y)), qBlue(shot.pixel(x, y))) != background.rgb()) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (right < 0)
        return std::nullopt;
    return ShownListRow{view->layoutDirection(), left, shot.width() - 1 - right};
}

} // namespace kelmar::testing
