#pragma once

#include <QColor>

namespace kelmar {

// The orange that marks pinned items in every list, header and detail view.
inline QColor pinnedOrange()
{
    return QColor(0xFF, 0x95, 0x00);
}

} // namespace kelmar
