/*
 * Field readers that either return a value of the expected type or throw Unreadable with the key
 * in its reason, so a caller can wrap a whole document in one try block. Optional readers treat a
 * missing key and null alike; required readers treat null as a wrong type.
 */
#include "updates/json_fields.h"

namespace kelmar::JsonFields {

using nlohmann::json;

namespace {

QString keyText(const char* key)
{
    return QString::fromUtf8(key);
}

} // namespace

const json& required(const json& object, const char* key)
{
    // find on a value that is not an object returns end, so it is reported as missing.
    const auto found = object.find(key);
    if (found == object.end())
        throw Unreadable{QStringLiteral("missing %1").arg(keyText(key))};
    return *found;
}

QString requiredText(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_string())
        throw Unreadable{QStringLiteral("%1 is not a string").arg(keyText(key))};
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalText(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw Unreadable{QStringLiteral("%1 is not a string").arg(keyText(key))};
    return QString::fromStdString(found->get<std::string>());
}

qint64 integerOf(const json& value, const char* key)
{
    // A fractional number, even 1.0, is stored as a float and is not an integer here.
    if (value.is_number_integer()) {
        // An unsigned value above INT64_MAX, such as 2^63, is refused, so the conversion below
        // only sees values in range.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw Unreadable{QStringLiteral("%1 is too large").arg(keyText(key))};
        return value.get<qint64>();
    }
    throw Unreadable{QStringLiteral("%1 is not an integer").arg(keyText(key))};
}

std::optional<qint64> optionalInteger(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return integerOf(*found, key);
}

std::optional<QUrl> optionalAbsoluteUrl(const json& object, const char* key)
{
    const auto address = optionalText(object, key);
    if (!address)
        return std::nullopt;
    // Strict parsing refuses malformed text. A relative address such as "/path" parses but fails
    // the check below.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw Unreadable{QStringLiteral("%1 is not an absolute address").arg(keyText(key))};
    return url;
}

const json& requiredObject(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_object())
        throw Unreadable{QStringLiteral("%1 is not an object").arg(keyText(key))};
    return value;
}

QStringList requiredTextList(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_array())
        throw Unreadable{QStringLiteral("%1 is not an array").arg(keyText(key))};
    QStringList texts;
    // One non-string item fails the whole list; an empty array gives an empty list.
    for (const json& item : value) {
        if (!item.is_string())
            throw Unreadable{QStringLiteral("an item of %1 is not a string").arg(keyText(key))};
        texts.append(QString::fromStdString(item.get<std::string>()));
    }
    return texts;
}

} // namespace kelmar::JsonFields
