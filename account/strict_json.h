#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Takes the value of an Expected into a new variable, or returns its error from the
// enclosing function.
#define KELMAR_TAKE(variable, expression)                                                                              \
    auto variable##Result = (expression);                                                                             \
    if (!variable##Result)                                                                                             \
        return ::kelmar::unexpected(variable##Result.error());                                                         \
    auto variable = std::move(variable##Result.value())

namespace kelmar::strictjson {

// Helpers for reading replies and files member by member. A required member must be
// present, not null and of the asked type; an optional member may be missing or null
// (no value) but not of another type. Failures are sentences naming the member.

// Parses bytes as one JSON value; the parser's message on failure.
Expected<nlohmann::json, QString> parse(const QByteArray& bytes);
// Parses bytes as one JSON object.
Expected<nlohmann::json, QString> parseObject(const QByteArray& bytes);

Expected<QString, QString> requiredString(const nlohmann::json& object, const char* member);
Expected<std::optional<QString>, QString> optionalString(const nlohmann::json& object, const char* member);
Expected<bool, QString> requiredBool(const nlohmann::json& object, const char* member);
Expected<std::optional<bool>, QString> optionalBool(const nlohmann::json& object, const char* member);
// A whole number that fits a signed 64-bit integer.
Expected<qint64, QString> requiredInteger(const nlohmann::json& object, const char* member);
// The member itself when it is of the given type (object or array).
Expected<const nlohmann::json*, QString> requiredOfType(const nlohmann::json& object, const char* member,
                                                        nlohmann::json::value_t type);

// A value as compact JSON text (a request body or a file).
QByteArray compact(const nlohmann::json& value);

// The text of each member of the object under `member` of the top-level object, exactly
// as the document writes it (keys decoded; a repeated key keeps its last value, as the
// parser does). For a document that already parsed; nothing when the shape differs.
std::optional<QMap<QString, QByteArray>> memberTexts(const QByteArray& document, const char* member);

QString fromJsonString(const nlohmann::json& value);
std::string toJsonString(const QString& text);

} // namespace kelmar::strictjson
