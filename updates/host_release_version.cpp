/*
 * Parses dotted version strings and signed build strings into 64-bit integers without overflow,
 * then orders releases by the version parts first and the build second.
 */
#include "updates/host_release_version.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace kelmar {
namespace {

std::optional<qint64> parseDigits(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number so that the full range, down to the minimum, fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Refuses a digit that would carry value past the minimum. With value -922337203685477580,
        // digit 8 passes and reaches the minimum exactly, while for digit 9 the bound
        // (minimum+9)/10 truncates to -922337203685477579, so the digit is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" is refused without a sign
    // and accepted with "-".
    if (value == minimum)
        return std::nullopt;
    return -value;
}

} // namespace

bool HostReleaseVersion::isNewer(const QString& version, const QString& build, const QString& thanVersion,
                                 const QString& thanBuild)
{
    const auto candidate = numericComponents(version);
    const auto reference = numericComponents(thanVersion);
    if (!candidate || !reference)
        return false;
    const auto candidateBuild = buildNumber(build);
    const auto referenceBuild = buildNumber(thanBuild);
    if (!candidateBuild || !referenceBuild)
        return false;
    // Shorter versions are padded with zeros: "1.2" equals "1.2.0", and "1.10" is newer than "1.9"
    // because 10 > 9.
    const size_t length = std::max(candidate->size(), reference->size());
    for (size_t i = 0; i < length; ++i) {
        const qint64 a = i < candidate->size() ? (*candidate)[i] : 0;
        const qint64 b = i < reference->size() ? (*reference)[i] : 0;
        if (a != b)
            return a > b;
    }
    // Reached only when every version part is equal; builds "12" against "11" give true, and equal
    // builds give false.
    return *candidateBuild > *referenceBuild;
}

std::optional<std::vector<qint64>> HostReleaseVersion::numericComponents(const QString& version)
{
    // Each part between the dots must be a non-empty run of digits: parseDigits refuses
    // anything else, signs included.
    std::vector<qint64> parts;
    for (const QStringView part : QStringView(version).split(u'.')) {
        const auto value = parseDigits(part, false);
        if (!value)
            return std::nullopt;
        parts.push_back(*value);
    }
    return parts;
}

std::optional<qint64> HostReleaseVersion::buildNumber(const QString& build)
{
    QStringView digits(build);
    bool negative = false;
    // Only one sign is removed, so "+-5" reaches parseDigits with "-5" and is refused; a bare "-"
    // leaves an empty string, which is refused too.
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    return parseDigits(digits, negative);
}

} // namespace kelmar
