#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kelmar {

// The version order shared by the application and the update installer: dotted numeric
// parts compared one by one (missing parts count as 0), then the integer build.
class HostReleaseVersion final {
public:
    HostReleaseVersion() = delete;

    // True when the candidate (version, build) is strictly newer than the reference.
    // Equal is not newer, and any unreadable version or build makes the answer false.
    static bool isNewer(const QString& version, const QString& build, const QString& thanVersion, const QString& thanBuild);

private:
    // The parts of "1.10.2"; nothing unless the text is runs of ASCII digits joined by
    // single dots and every part fits a signed 64-bit integer.
    static std::optional<std::vector<qint64>> numericComponents(const QString& version);
    // A decimal 64-bit integer with an optional leading "+" or "-" and nothing else.
    static std::optional<qint64> buildNumber(const QString& build);
};

} // namespace kelmar
