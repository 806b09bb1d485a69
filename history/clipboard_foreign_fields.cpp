/*
 * Keeps the keys of a JSON record that are not shared fields as compact JSON bytes, then reads
 * those bytes back for their "kind" or merges them into an ordered object. Both readers reparse
 * the bytes through parsedFields, so bytes that are unreadable or are not a JSON object count as
 * no fields.
 */
#include "history/clipboard_foreign_fields.h"

#include <algorithm>
#include <string_view>

namespace kelmar {
namespace {

nlohmann::ordered_json parsedFields(const QByteArray& foreignFields)
{
    // With exceptions off, a parse failure yields a discarded value rather than throwing.
    auto fields = nlohmann::ordered_json::parse(foreignFields.constBegin(), foreignFields.constEnd(), nullptr, false);
    return fields.is_object() ? fields : nlohmann::ordered_json::object();
}

} // namespace

QByteArray foreignFieldsOf(const nlohmann::json& object, std::initializer_list<const char*> sharedKeys)
{
    nlohmann::json fields = nlohmann::json::object();
    for (auto item = object.begin(); item != object.end(); ++item) {
        const std::string& key = item.key();
        if (std::none_of(sharedKeys.begin(), sharedKeys.end(), [&](const char* shared) { return key == shared; }))
            fields[key] = item.value();
    }
    // Compact output; invalid UTF-8 in a value is replaced instead of throwing.
    return QByteArray::fromStdString(fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QByteArray foreignKind(const QByteArray& foreignFields)
{
    const auto fields = parsedFields(foreignFields);
    const auto kind = fields.find("kind");
    // A kind that is present but not a string also gives empty bytes.
    if (kind == fields.end() || !kind->is_string())
        return {};
    return QByteArray::fromStdString(kind->get<std::string>());
}

void addForeignFields(nlohmann::ordered_json& object, const QByteArray& foreignFields)
{
    const nlohmann::ordered_json fields = parsedFields(foreignFields);
    // An existing key is overwritten in its place, and a new key goes at the end.
    for (const auto& [key, value] : fields.items())
        object[key] = value;
}

} // namespace kelmar
