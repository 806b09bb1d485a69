#pragma once

#include "platform/settings_registry.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

class UserDefaults;

// The two web addresses of the vendor account, kept as settings (user defaults) with
// built-in values: the vendor origin (account REST requests, the sign-in page and the
// hand-off checks) and the identity origin (in-app registration).
namespace ClipboardAccountOrigins {

inline constexpr const char* builtInVendorOrigin = Settings::vendorOrigin.fallback;
inline constexpr const char* builtInIdentityOrigin = Settings::identityOrigin.fallback;

// An origin the account may talk to: https, or plain http only on a loopback literal
// (127.0.0.1, ::1, localhost); a host and nothing else (no user, path, query or
// fragment; a single "/" path is dropped). Nothing for any other text.
std::optional<QUrl> checkedOrigin(const QString& text);

// The configured origins, checked; nothing when the setting holds an unusable value.
std::optional<QUrl> vendorOrigin(const UserDefaults& defaults);
std::optional<QUrl> identityOrigin(const UserDefaults& defaults);

} // namespace ClipboardAccountOrigins
} // namespace kelmar
