#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kelmar {

// One entry of the update-check history: which build of the application checked, when
// (seconds since 2001-01-01 00:00:00 UTC) and with what result.
struct AppReleaseRecord final {
    QString id;
    QString version;
    QString build;
    double checkedAt = 0;
    QString result;

    bool operator==(const AppReleaseRecord&) const = default;

    // The stored history: a JSON array of records, newest first.
    static QByteArray encodeList(const std::vector<AppReleaseRecord>& records);
    // Nothing unless the bytes are a JSON array of complete records.
    static std::optional<std::vector<AppReleaseRecord>> decodeList(const QByteArray& bytes);
};

} // namespace kelmar
