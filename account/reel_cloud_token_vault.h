#pragma once

#include "account/reel_cloud_error.h"
#include "platform/expected.h"

#include <QString>

#include <optional>

namespace kelmar {

// Where the account session token is kept between runs. The operations block on file
// and keyring work, so the engine runs them off the GUI thread, one at a time.
class ReelCloudTokenVault {
public:
    virtual ~ReelCloudTokenVault() = default;

    // The stored token, or nothing when no session is stored.
    virtual Expected<std::optional<QString>, ReelCloudError> read() = 0;
    // Replaces any stored session with this token.
    virtual Expected<void, ReelCloudError> save(const QString& token) = 0;
    // Deletes the stored session; succeeds when there is none.
    virtual Expected<void, ReelCloudError> remove() = 0;
};

// A session token: exactly 64 ASCII hexadecimal digits of either case.
bool isSessionToken(const QString& token);

} // namespace kelmar
