// The sealed account session ("session.enc"), read at every start. The input is one byte
// (bit 0: a key file of the earlier layout lies beside the session), then the file.
// Properties: a session that opens is a well-formed token and the file is private
// afterwards; one that does not is an error with a sentence for the user; either way a
// new token saved afterwards reads back, under the keyring's material, and the key file
// of the earlier layout is gone.

#include "fuzz_support.h"

#include "account/reel_cloud_encrypted_session.h"
#include "platform/keychain.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using namespace kelmar;

// The key material the seeds were sealed with: in the keyring, and in the key file.
const QByteArray sessionKeyringMaterial(32, '\x11');
const QByteArray sessionKeyFileMaterial(32, '\x22');

} // namespace

KELMAR_FUZZ_HARNESS(session_file)
{
    if (size < 1)
        return 0;
    const bool keyFile = (data[0] & 1) != 0;
    const QByteArray bytes = fuzz::inputBytes(data + 1, size - 1);

    auto keychain = std::make_shared<InMemoryKeychain>();
    FUZZ_CHECK(keychain->addPassword(QString::fromLatin1(ReelCloudEncryptedSession::keychainService),
                                     QString::fromLatin1(ReelCloudEncryptedSession::keychainAccount),
                                     sessionKeyringMaterial) == KeychainStatus::success);
    const QString folder = fuzz::freshFolder(QStringLiteral("session"));
    ReelCloudEncryptedSession session(folder + QStringLiteral("/session.enc"), keychain,
                                      [] { return Expected<QString, ReelCloudError>(QStringLiteral("fuzz-machine")); });
    fuzz::writeFile(session.file(), bytes);
    if (keyFile)
        fuzz::writeFile(session.keyFile(), sessionKeyFileMaterial);

    const auto read = session.read();
    if (read) {
        FUZZ_CHECK(read->has_value());
        FUZZ_CHECK(isSessionToken(**read));
        FUZZ_CHECK(bytes.size() >= 12 + 16);
        struct stat info {};
        FUZZ_CHECK(::stat(QFile::encodeName(session.file()).constData(), &info) == 0 && (info.st_mode & 0777) == 0600);
    } else {
        FUZZ_CHECK(!read.error().description().isEmpty());
    }

    const QString token(64, QLatin1Char('a'));
    FUZZ_CHECK(bool(session.save(token)));
    FUZZ_CHECK(!QFileInfo::exists(session.keyFile()));
    const auto again = session.read();
    FUZZ_CHECK(again && again->has_value() && **again == token);
    return 0;
}
