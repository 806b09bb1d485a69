#include "widgets/clipboard_item_limit.h"

#include "history/clipboard_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelmar::ClipboardItemLimit {

bool isOption(int limit)
{
    return std::find(options.begin(), options.end(), limit) != options.end();
}

std::optional<int> parseCustom(const QString& text)
{
    return parseWholeNumber(text, ClipboardModel::minimumItemLimit, ClipboardModel::maximumItemLimit);
}

std::optional<int> parseWholeNumber(const QString& text, int minimum, int maximum)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    // Digits are summed with a cap just above the largest limit: anything past it is out of
    // range anyway, and the sum can never overflow however many digits follow.
    const qint64 cap = std::max<qint64>(std::abs(qint64(minimum)), std::abs(qint64(maximum))) + 1;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = std::min<qint64>(value * 10 + (c.unicode() - u'0'), cap);
    }
    if (negative)
        value = -value;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return static_cast<int>(value);
}

QString formattedBytes(qint64 bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    double value = static_cast<double>(bytes);
    if (bytes >= 1000) {
        value /= 1000;
        unit = 1;
        while (value >= 1000 && unit < 4) {
            value /= 1000;
            ++unit;
        }
    }
    // QString::number always writes a point and no grouping.
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', unit == 0 ? 0 : 1), QString::fromLatin1(units[unit]));
}

} // namespace kelmar::ClipboardItemLimit
