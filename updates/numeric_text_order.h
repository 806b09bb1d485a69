#pragma once

#include <QString>

namespace kelmar {

// Compares two texts the way version strings are read by people: runs of ASCII digits
// compare as numbers ("1.10" after "1.9", "007" equal to "7"), everything else character
// by character. Negative, zero or positive like a three-way comparison.
int numericTextCompare(const QString& left, const QString& right);

} // namespace kelmar
