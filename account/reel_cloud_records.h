#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelmar {

// The records in which the vendor's account service answers. Decoding is strict: a
// required member that is missing, null or of another JSON type fails the whole reply,
// and so does an optional member of another type; unknown members are ignored.

// The account user; also stored in the identity file.
struct ReelCloudUser final {
    QString id;
    QString name;
    QString email;

    bool operator==(const ReelCloudUser&) const = default;

    // An object with "id", "name" and "email", in that order.
    nlohmann::ordered_json toJson() const;
    static Expected<ReelCloudUser, QString> fromJson(const nlohmann::json& value);
};

// The successful answer to the e-mail sign-in and to the browser code exchange.
struct ReelCloudAuthReply final {
    QString token;
    ReelCloudUser user;
    QString expiresAt; // read as text and never used

    static Expected<ReelCloudAuthReply, QString> decode(const QByteArray& body);
};

// One sign-in of the account, from the login-activity reply.
struct ReelLoginDevice final {
    QString id;
    QString device;
    QString platform;
    QString location;
    std::optional<QString> maskedIP;
    QDateTime loginAt;
    bool current = false;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> provider;
    std::optional<bool> active;

    // "MacBook Pro (MacBookPro18,3)" for known model families, else the model unchanged.
    QString deviceLabel() const;
    // The sign-in method in words.
    QString providerLabel() const;
    // The place, and the masked address after a middle dot when there is one.
    QString networkLabel() const;
};

// The successful answer to the login-activity request. Dates are ISO 8601 internet
// date-times with fractional seconds; any other date fails the whole reply with
// "Invalid login date".
struct ReelLoginActivityReply final {
    QList<ReelLoginDevice> devices;

    static Expected<ReelLoginActivityReply, QString> decode(const QByteArray& body);
};

// Parses an internet date-time that carries fractional seconds and a zone (Z or ±hh:mm).
std::optional<QDateTime> parseLoginDate(const QString& text);

} // namespace kelmar
