/*
 * Converts the update-check history to and from a JSON array of objects keyed id, version, build,
 * checkedAt and result.
 */
#include "updates/app_release_record.h"

#include <nlohmann/json.hpp>

namespace kelmar {

using nlohmann::json;

QByteArray AppReleaseRecord::encodeList(const std::vector<AppReleaseRecord>& records)
{
    json list = json::array();
    for (const AppReleaseRecord& record : records) {
        // checkedAt is written as a JSON number, the other four fields as UTF-8 strings.
        list.push_back({{"id", record.id.toStdString()},
                        {"version", record.version.toStdString()},
                        {"build", record.build.toStdString()},
                        {"checkedAt", record.checkedAt},
                        {"result", record.result.toStdString()}});
    }
    return QByteArray::fromStdString(list.dump());
}

std::optional<std::vector<AppReleaseRecord>> AppReleaseRecord::decodeList(const QByteArray& bytes)
{
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // Malformed bytes or a top-level value that is not an array give nothing; an empty array gives
    // an empty history.
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    std::vector<AppReleaseRecord> records;
    for (const json& item : list) {
        if (!item.is_object())
            return std::nullopt;
        auto text = [&item](const char* key) -> std::optional<QString> {
            const auto found = item.find(key);
            if (found == item.end() || !found->is_string())
                return std::nullopt;
            return QString::fromStdString(found->get<std::string>());
        };
        const auto checkedAt = item.find("checkedAt");
        const auto id = text("id"), version = text("version"), build = text("build"), result = text("result");
        // The decode is all or nothing: one item that lacks a field or has a mistyped one discards
        // the whole list. checkedAt may be any JSON number, integer or not.
        if (!id || !version || !build || !result || checkedAt == item.end() || !checkedAt->is_number())
            return std::nullopt;
        records.push_back({*id, *version, *build, checkedAt->get<double>(), *result});
    }
    return records;
}

} // namespace kelmar
