/*
 * Parses bytes into nlohmann JSON and reads members of an object with strict type checks, each
 * reader returning an Expected that holds either the value or a sentence naming the member. Every
 * member reader goes through present(), which treats a missing member and a null one alike, so
 * required readers report both as missing and optional readers give no value. A member of another
 * type is an error for both kinds. Parse failures carry the parser's own exception text.
 */
#include "account/strict_json.h"

#include "platform/localized_text.h"

#include <cstdint>
#include <limits>

namespace kelmar::strictjson {
namespace {

using json = nlohmann::json;

QString missing(const char* member)
{
    return KELMAR_AS_IS("The member \"%1\" is missing.").arg(QLatin1String(member));
}

QString wrongType(const char* member)
{
    return KELMAR_AS_IS("The member \"%1\" has the wrong type.").arg(QLatin1String(member));
}

// The member's value, none when it is missing or null.
const json* present(const json& object, const char* member)
{
    // A value that is not an object has no members, so a required read from an array or string
    // reports the member as missing, not as the wrong type.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(member);
    // A null member counts as absent: {"a": null} gives no value for an optional "a" and "missing"
    // for a required one.
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

} // namespace

Expected<json, QString> parse(const QByteArray& bytes)
{
    try {
        // The whole range must be one value: trailing text after it makes the parser throw, which
        // becomes the error.
        return json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        return unexpected(QString::fromUtf8(error.what()));
    }
}

Expected<json, QString> parseObject(const QByteArray& bytes)
{
    auto value = parse(bytes);
    // The parser's message passes through unchanged.
    if (!value)
        return value;
    if (!value->is_object())
        return unexpected(QStringLiteral("The data is not a JSON object."));
    return value;
}

QByteArray compact(const json& value)
{
    return QByteArray::fromStdString(value.dump());
}

QString fromJsonString(const json& value)
{
    // get_ref throws unless the value is a string; every caller here checks is_string first.
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::string toJsonString(const QString& text)
{
    return text.toStdString();
}

Expected<QString, QString> requiredString(const json& object, const char* member)
{
    const json* value = present(object, member);
    if (!value)
        return unexpected(missing(member));
    if (!value->is_string())
        return unexpected(wrongType(member));
    return fromJsonString(*value);
}

Expected<std::optional<QString>, QString> optionalString(const json& object, const char* member)
{
    const json* value = present(object, member);
    if (!value)
        return std::optional<QString>();
    if (!value->is_string())
        return unexpected(wrongType(member));
    return std::optional<QString>(fromJsonString(*value));
}

Expected<bool, QString> requiredBool(const json& object, const char* member)
{
    const json* value = present(object, member);
    if (!value)
        return unexpected(missing(member));
    if (!value->is_boolean())
        return unexpected(wrongType(member));
    return value->get<bool>();
}

Expected<std::optional<bool>, QString> optionalBool(const json& object, const char* member)
{
    const json* value = present(object, member);
    if (!value)
        return std::optional<bool>();
    if (!value->is_boolean())
        return unexpected(wrongType(member));
    return std::optional<bool>(value->get<bool>());
}

Expected<qint64, QString> requiredInteger(const json& object, const char* member)
{
    const json* value = present(object, member);
    if (!value)
        return unexpected(missing(member));
    // Non-negative whole numbers come from the parser as unsigned, so they are checked first:
    // 9223372036854775808 is one past the qint64 maximum and is refused, while 42 passes.
    if (value->is_number_unsigned()) {
        // Unsigned values above the signed range do not fit.
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return unexpected(wrongType(member));
        return static_cast<qint64>(value->get<std::uint64_t>());
    }
    if (value->is_number_integer())
        return static_cast<qint64>(value->get<std::int64_t>());
    // Floating-point values, even 1.0, are refused.
    return unexpected(wrongType(member));
}

Expected<const json*, QString> requiredOfType(const json& object, const char* member, json::value_t type)
{
    const json* value = present(object, member);
    if (!value)
        return unexpected(missing(member));
    // The type must match exactly: an array where an object is asked for is the wrong type.
    if (value->type() != type)
        return unexpected(wrongType(member));
    return value;
}

} // namespace kelmar::strictjson
