/*
 * Decodes the account service's JSON replies into the record types and turns a login device into
 * display text. Each decoder goes through strictjson helpers and stops at the first failing
 * member. Every login date goes through parseLoginDate, and any date it refuses becomes the single
 * message in invalidLoginDate. The label methods match known values and otherwise fall back to the
 * raw text.
 */
#include "account/reel_cloud_records.h"

#include "account/strict_json.h"
#include "platform/localized_text.h"

#include <QRegularExpression>

namespace kelmar {
namespace {

using json = nlohmann::json;
using namespace strictjson;

const QString invalidLoginDate = QStringLiteral("Invalid login date");

// An absent member gives an empty date and success; a member that is present but not a parsable
// date fails, so "lastSeen" may be missing but never malformed.
Expected<std::optional<QDateTime>, QString> optionalDate(const json& object, const char* member)
{
    KELMAR_TAKE(text, optionalString(object, member));
    if (!text)
        return std::optional<QDateTime>();
    const auto date = parseLoginDate(*text);
    if (!date)
        return unexpected(invalidLoginDate);
    return std::optional<QDateTime>(*date);
}

// Every member is read before any is assigned, so a device is returned only once all of them have
// passed; "maskedIP", "lastSeen", "provider" and "active" may be absent.
Expected<ReelLoginDevice, QString> decodeDevice(const json& object)
{
    if (!object.is_object())
        return unexpected(QStringLiteral("A login device is not a JSON object."));
    ReelLoginDevice device;
    KELMAR_TAKE(id, requiredString(object, "id"));
    KELMAR_TAKE(model, requiredString(object, "device"));
    KELMAR_TAKE(platform, requiredString(object, "platform"));
    KELMAR_TAKE(location, requiredString(object, "location"));
    KELMAR_TAKE(maskedIP, optionalString(object, "maskedIP"));
    KELMAR_TAKE(loginText, requiredString(object, "loginAt"));
    const auto loginAt = parseLoginDate(loginText);
    if (!loginAt)
        return unexpected(invalidLoginDate);
    KELMAR_TAKE(current, requiredBool(object, "current"));
    KELMAR_TAKE(lastSeen, optionalDate(object, "lastSeen"));
    KELMAR_TAKE(provider, optionalString(object, "provider"));
    KELMAR_TAKE(active, optionalBool(object, "active"));
    device.id = id;
    device.device = model;
    device.platform = platform;
    device.location = location;
    device.maskedIP = maskedIP;
    device.loginAt = *loginAt;
    device.current = current;
    device.lastSeen = lastSeen;
    device.provider = provider;
    device.active = active;
    return device;
}

} // namespace

nlohmann::ordered_json ReelCloudUser::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = toJsonString(id);
    object["name"] = toJsonString(name);
    object["email"] = toJsonString(email);
    return object;
}

Expected<ReelCloudUser, QString> ReelCloudUser::fromJson(const json& value)
{
    if (!value.is_object())
        return unexpected(QStringLiteral("The account user is not a JSON object."));
    KELMAR_TAKE(id, requiredString(value, "id"));
    KELMAR_TAKE(name, requiredString(value, "name"));
    KELMAR_TAKE(email, requiredString(value, "email"));
    return ReelCloudUser{id, name, email};
}

Expected<ReelCloudAuthReply, QString> ReelCloudAuthReply::decode(const QByteArray& body)
{
    KELMAR_TAKE(object, parseObject(body));
    KELMAR_TAKE(token, requiredString(object, "token"));
    KELMAR_TAKE(userObject, requiredOfType(object, "user", json::value_t::object));
    KELMAR_TAKE(user, ReelCloudUser::fromJson(*userObject));
    KELMAR_TAKE(expiresAt, requiredString(object, "expiresAt"));
    return ReelCloudAuthReply{token, user, expiresAt};
}

Expected<ReelLoginActivityReply, QString> ReelLoginActivityReply::decode(const QByteArray& body)
{
    KELMAR_TAKE(object, parseObject(body));
    KELMAR_TAKE(list, requiredOfType(object, "devices", json::value_t::array));
    ReelLoginActivityReply reply;
    // One bad row fails the whole reply; an empty "devices" array gives no devices.
    for (const json& row : *list) {
        KELMAR_TAKE(device, decodeDevice(row));
        reply.devices.append(std::move(device));
    }
    return reply;
}

std::optional<QDateTime> parseLoginDate(const QString& text)
{
    // Date, time with seconds and a fraction, then Z or a signed offset with a colon.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d+)(Z|[+-]\d{2}:\d{2})$)"));
    // The pattern is anchored, so trailing text fails, and a fraction is required: a time ending
    // in whole seconds does not match.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern only counts digits, so a month of 13 or a second of 60 gets this far and makes
    // the date or time invalid, which the check below refuses.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The fraction becomes milliseconds by keeping three digits and padding on the right: ".5"
    // gives 500 and ".123456" gives 123, truncated rather than rounded.
    const QString fraction = match.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        // For "-05:30", hours is 5 and minutes 30, giving (5 × 60 + 30) × 60 = 19800 seconds,
        // negated by the leading minus.
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // Every parsed date comes back in UTC, whatever offset the text carried.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

QString ReelLoginDevice::deviceLabel() const
{
    QString friendly;
    // One exact model name and the "MacBookPro" prefix both map to "MacBook Pro"; the other
    // families match by prefix only.
    if (device == QLatin1String("Mac17,2") || device.startsWith(QLatin1String("MacBookPro")))
        friendly = QStringLiteral("MacBook Pro");
    else if (device.startsWith(QLatin1String("MacBookAir")))
        friendly = QStringLiteral("MacBook Air");
    else if (device.startsWith(QLatin1String("Macmini")))
        friendly = QStringLiteral("Mac mini");
    else if (device.startsWith(QLatin1String("iMac")))
        friendly = QStringLiteral("iMac");
    // A model from no known family comes back unchanged and without parentheses; "Macmini9,1"
    // gives "Mac mini (Macmini9,1)".
    if (friendly.isEmpty())
        return device;
    return friendly + QStringLiteral(" (") + device + QLatin1Char(')');
}

QString ReelLoginDevice::providerLabel() const
{
    // An absent provider and an unrecognised one both end in "Sign-in method not recorded".
    if (provider == QStringLiteral("google.com"))
        return KELMAR_AS_IS("Google");
    if (provider == QStringLiteral("facebook.com"))
        return KELMAR_AS_IS("Facebook");
    if (provider == QStringLiteral("password"))
        return KELMAR_TEXT("Email & Password");
    return KELMAR_TEXT("Sign-in method not recorded");
}

QString ReelLoginDevice::networkLabel() const
{
    if (!maskedIP)
        return location;
    QString address = *maskedIP;
    if (address.endsWith(QLatin1String(".0")))
        address = address.chopped(1) + QStringLiteral("xxx");
    return location + QStringLiteral(" \u00B7 ") + address;
}

} // namespace kelmar
