#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelmar::JsonFields {

// Thrown by the readers below; the reason names the field ("missing version").
struct Unreadable final {
    QString reason;
};

// Readers of the update service's JSON documents: a required field must be present with
// its type; an optional one may be missing or null, but never of another type.
const nlohmann::json& required(const nlohmann::json& object, const char* key);
QString requiredText(const nlohmann::json& object, const char* key);
std::optional<QString> optionalText(const nlohmann::json& object, const char* key);
qint64 integerOf(const nlohmann::json& value, const char* key);
std::optional<qint64> optionalInteger(const nlohmann::json& object, const char* key);
// An optional text that must hold an absolute URL when present.
std::optional<QUrl> optionalAbsoluteUrl(const nlohmann::json& object, const char* key);
const nlohmann::json& requiredObject(const nlohmann::json& object, const char* key);
QStringList requiredTextList(const nlohmann::json& object, const char* key);

} // namespace kelmar::JsonFields
