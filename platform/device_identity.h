#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// What this computer says about itself, for the vendor account: the machine identity
// that a sealed session is bound to, the hardware model and the system version sent
// with account requests. Each reader takes its file path so tests can point it
// elsewhere.
namespace DeviceIdentity {

// The machine identity from /etc/machine-id (first line, surrounding white space
// removed); nothing when the file is missing, unreadable or empty.
std::optional<QString> machineId(const QString& path = QStringLiteral("/etc/machine-id"));

// The DMI product name (such as "ThinkPad X1 Carbon Gen 9"), at most 126 bytes of
// UTF-8; the fallback when it cannot be read or is empty.
QString productName(const QString& fallback,
                    const QString& path = QStringLiteral("/sys/class/dmi/id/product_name"));

// The system's VERSION_ID from os-release as three dot-separated numbers ("12" gives
// "12.0.0", "22.04" gives "22.4.0"); "0.0.0" when unknown.
QString systemVersion(const QString& path = QStringLiteral("/etc/os-release"));

} // namespace DeviceIdentity
} // namespace kelmar
