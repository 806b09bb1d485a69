// Sealed history files, read from disk. The input is a file's content.
// Properties: peek() and read() agree on whether the file opens and on its plaintext;
// after read() the file is sealed and still holds the same plaintext; a file whose marker
// is damaged is left as it was; and any bytes written through the cipher read back unchanged.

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

    const auto peeked = ClipboardSecureStorage::peek(path);
    const auto read = ClipboardSecureStorage::read(path);
    FUZZ_CHECK(bool(peeked) == bool(read));
    if (peeked) {
        FUZZ_CHECK(peeked->isSealed == bytes.startsWith(ClipboardSecureStorage::header()));
        FUZZ_CHECK(*read == peeked->plaintext);
        const auto after = ClipboardSecureStorage::peek(path);
        FUZZ_CHECK(bool(after) && after->isSealed && after->plaintext == peeked->plaintext);
    } else {
        FUZZ_CHECK(peeked.error() == read.error());
        // A sealed file with a damaged marker is never taken for plain content: it stays as it was.
        if (read.error().code == ClipboardSecureStorageError::Code::damaged) {
            FUZZ_CHECK(!bytes.isEmpty() && !bytes.startsWith(ClipboardSecureStorage::header()));
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
        }
    }

    const QString written = folder + QStringLiteral("/written.data");
    FUZZ_CHECK(bool(ClipboardSecureStorage::write(bytes, written)));
    const auto back = ClipboardSecureStorage::read(written);
    FUZZ_CHECK(bool(back) && *back == bytes);
    return 0;
}
