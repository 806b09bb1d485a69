#pragma once

// The history's master key for the harnesses that write and read sealed history files.

#include "fuzz_support.h"

#include "history/clipboard_secure_storage.h"
#include "platform/keychain.h"

namespace kelmar::fuzz {

// Puts a master key (fixed bytes) in the in-memory keychain, once per process.
inline void installHistoryKey()
{
    static const bool installed = [] {
        const int32_t status = Keychain::shared()->addPassword(QString::fromLatin1(ClipboardSecureStorage::keychainService),
                                                               QString::fromLatin1(ClipboardSecureStorage::keychainAccount),
                                                               QByteArray(32, '\x5a'));
        FUZZ_CHECK(status == KeychainStatus::success || status == KeychainStatus::duplicateItem);
        return true;
    }();
    (void)installed;
}

} // namespace kelmar::fuzz
