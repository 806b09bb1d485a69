#include "updates/numeric_text_order.h"

#include "platform/ascii_characters.h"

namespace kelmar {

int numericTextCompare(const QString& left, const QString& right)
{
    qsizetype i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (isAsciiDigit(left[i]) && isAsciiDigit(right[j])) {
            // Skip leading zeros, then the longer run is the larger number; equal lengths
            // compare digit by digit, so runs of any length never overflow.
            while (i < left.size() && left[i] == u'0')
                ++i;
            while (j < right.size() && right[j] == u'0')
                ++j;
            qsizetype leftEnd = i, rightEnd = j;
            while (leftEnd < left.size() && isAsciiDigit(left[leftEnd]))
                ++leftEnd;
            while (rightEnd < right.size() && isAsciiDigit(right[rightEnd]))
                ++rightEnd;
            if (leftEnd - i != rightEnd - j)
                return leftEnd - i < rightEnd - j ? -1 : 1;
            for (; i < leftEnd; ++i, ++j)
                if (left[i] != right[j])
                    return left[i] < right[j] ? -1 : 1;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

} // namespace kelmar
