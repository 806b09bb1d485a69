// Sealed history files, read from disk. The input is a file's content.
// Properties: read() opens exactly the files peek() finds sealed and opens, with the same
// plaintext, and leaves every other file as it was (without the marker a file is damaged,
// unless a history of the earlier layout is being moved); readEarlierLayout() agrees with
// peek() and leaves a plain file sealed with the same plaintext; a file whose marker is
// damaged is left as it was by every reader; and any bytes written through the cipher
// read back unchanged.

#include "fuzz_support.h"
#include "history_key.h"

#include "history/clipboard_secure_storage.h"

#include <QFile>

KELMAR_FUZZ_HARNESS(sealed_file)
{
    using namespace kelmar;
    fuzz::installHistoryKey();
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const QString folder = fuzz::freshFolder(QStringLiteral("sealed"));
    const QString path = folder + QStringLiteral("/item.data");
    fuzz::writeFile(path, bytes);

    const auto unchanged = [&path, &bytes] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
    };
    const auto peeked = ClipboardSecureStorage::peek(path);
    const auto read = ClipboardSecureStorage::read(path);
    if (peeked) {
        FUZZ_CHECK(peeked->isSealed == bytes.startsWith(ClipboardSecureStorage::header()));
        if (peeked->isSealed) {
            FUZZ_CHECK(bool(read) && *read == peeked->plaintext);
        } else {
            FUZZ_CHECK(!read && read.error().code == ClipboardSecureStorageError::Code::damaged);
            FUZZ_CHECK(unchanged());
        }
    } else {
        FUZZ_CHECK(!read && peeked.error() == read.error());
        FUZZ_CHECK(unchanged());
    }

    const auto moved = ClipboardSecureStorage::readEarlierLayout(path);
    FUZZ_CHECK(bool(peeked) == bool(moved));
    if (peeked) {
        FUZZ_CHECK(*moved == peeked->plaintext);
        const auto after = ClipboardSecureStorage::peek(path);
        FUZZ_CHECK(bool(after) && after->isSealed && after->plaintext == peeked->plaintext);
    } else {
        FUZZ_CHECK(peeked.error() == moved.error());
        // A sealed file with a damaged marker is never taken for plain content: it stays as it was.
        if (moved.error().code == ClipboardSecureStorageError::Code::damaged) {
            FUZZ_CHECK(!bytes.isEmpty() && !bytes.startsWith(ClipboardSecureStorage::header()));
            FUZZ_CHECK(unchanged());
        }
    }

    const QString written = folder + QStringLiteral("/written.data");
    FUZZ_CHECK(bool(ClipboardSecureStorage::write(bytes, written)));
    const auto back = ClipboardSecureStorage::read(written);
    FUZZ_CHECK(bool(back) && *back == bytes);
    return 0;
}
