/*
 * Turns the update receipt into compact JSON and back. encode and decode both walk one table of
 * key and member pairs, so a field added to that table is written by one and required by the
 * other.
 */
#include "updates/host_update_receipt.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace kelmar {
namespace {

using nlohmann::json;

// Each entry ties a JSON key to a QString member. decode reads the entries in this order and stops
// at the first key that is missing or not a string.
constexpr std::pair<const char*, QString HostUpdateReceipt::*> fields[] = {
    {"bundleID", &HostUpdateReceipt::bundleID},     {"oldVersion", &HostUpdateReceipt::oldVersion},
    {"oldBuild", &HostUpdateReceipt::oldBuild},     {"newVersion", &HostUpdateReceipt::newVersion},
    {"newBuild", &HostUpdateReceipt::newBuild},     {"teamID", &HostUpdateReceipt::teamID},
    {"phase", &HostUpdateReceipt::phase},
};

} // namespace

QByteArray HostUpdateReceipt::encode() const
{
    json object = json::object();
    for (const auto& [key, member] : fields)
        object[key] = (this->*member).toStdString();
    return QByteArray::fromStdString(object.dump());
}

Expected<HostUpdateReceipt, QString> HostUpdateReceipt::decode(const QByteArray& bytes)
{
    // With exceptions turned off, malformed bytes give a discarded value instead of a throw.
    const json object = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return unexpected(QStringLiteral("The update receipt is not a JSON object."));
    HostUpdateReceipt receipt;
    for (const auto& [key, member] : fields) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return unexpected(QStringLiteral("The update receipt has no text %1.").arg(QString::fromLatin1(key)));
        receipt.*member = QString::fromStdString(found->get<std::string>());
    }
    // A receipt in any other phase is refused, even when every key is present.
    if (receipt.phase != QLatin1String(installingPhase))
        return unexpected(QStringLiteral("The update receipt's phase is not installing."));
    return receipt;
}

} // namespace kelmar
