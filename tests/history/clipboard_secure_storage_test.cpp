/*
 * Checks the storage that seals each history file with AES-GCM under a 26-byte text marker, using
 * a shared keychain swapped for an in-memory or lookup-counting one before any call. Tests write
 * and read through the storage, then inspect or forge the raw bytes, permissions and key sources
 * with the fixture's file helpers. They cover the sealed size and layout, tampering and
 * truncation, damaged markers, plain files of the earlier layout being sealed on first read,
 * choosing and checking the key, atomic writes, and reading in pieces where the plaintext only
 * counts once the end authenticates. The last two tests check that a KeyScope makes nested reads
 * share a single keychain lookup without remembering failures.
 */
#include "history/clipboard_secure_storage.h"

#include "platform/crypto.h"
#include "platform/keychain.h"
#include "platform/paths.h"
#include "support/recording_keychain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using Code = ClipboardSecureStorageError::Code;
namespace Storage = ClipboardSecureStorage;

class SecureStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh in-memory keychain is installed as the shared one for each test, so every test
        // begins with no stored key unless it adds one.
        keychain_ = std::make_shared<InMemoryKeychain>();
        Keychain::setShared(keychain_);
        folder_ = applicationSupportDirectory() + "/com.kelmar.clipboard/Clipboard";
    }

    // Builds paths inside the history folder, the one whose mode the tests expect to be 0700.
    QString file(const QString& name) const { return folder_ + "/" + name; }

    // An unreadable or missing file gives an empty array, so a failed open is never mistaken for
    // real content.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes raw bytes past the storage so tests can forge damaged, plain or key files; the chmod
    // afterwards lets a test pick permissions such as 0644, which the storage's own writes never
    // leave.
    static void put(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
    }
    static mode_t mode(const QString& path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        // Only the permission bits are kept, so comparisons like 0600u ignore the file-type bits
        // that st_mode also carries.
        return info.st_mode & 07777;
    }
    QStringList temporaries() const
    {
        // The hidden ".clipboard-*" files are the ones a write is expected to leave none of; an
        // empty list means nothing was left behind, even when the write failed.
        return QDir(folder_).entryList({".clipboard-*"}, QDir::Files | QDir::Hidden);
    }

    std::shared_ptr<InMemoryKeychain> keychain_;
    QString folder_;
};

TEST_F(SecureStorageTest, SealedFileIsPlaintextPlus54BytesAndOpens)
{
    // The empty, the five-byte and the 70000-byte plaintexts all grow by the same 54 bytes, the
    // 26-byte marker plus 28 more, so "hello" seals to 59 bytes.
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("hello"), crypto::randomBytes(70000)}) {
        const QString path = file("item.txt");
        ASSERT_TRUE(Storage::write(plaintext, path));
        const QByteArray sealed = contents(path);
        EXPECT_EQ(sealed.size(), plaintext.size() + 54);
        EXPECT_TRUE(sealed.startsWith("KELMAR-CLIPBOARD-AESGCM-1\n"));
        EXPECT_EQ(Storage::read(path).value(), plaintext);
        EXPECT_EQ(mode(path), 0600u);
        EXPECT_EQ(mode(folder_), 0700u);
    }
    EXPECT_TRUE(temporaries().isEmpty());
}

TEST_F(SecureStorageTest, SameTextSealsDifferentlyEachTime)
{
    ASSERT_TRUE(Storage::write("same", file("a")));
    ASSERT_TRUE(Storage::write("same", file("b")));
    EXPECT_NE(contents(file("a")), contents(file("b")));
    EXPECT_EQ(Storage::read(file("a")).value(), "same");
    EXPECT_EQ(Storage::read(file("b")).value(), "same");
}

TEST_F(SecureStorageTest, AnySingleBitChangeOrTruncationFailsAuthentication)
{
    const QString path = file("history.json");
    ASSERT_TRUE(Storage::write("[{\"x\":1}]", path));
    const QByteArray sealed = contents(path);
    // Flips one bit in each byte after the marker, with the bit cycling on index % 8: byte 26 gets
    // mask 0x04, byte 27 gets 0x08. Every flip must fail as invalid ciphertext, not as damage,
    // because the marker itself is intact.
    for (int index = 26; index < sealed.size(); ++index) {
        QByteArray changed = sealed;
        changed[index] = static_cast<char>(changed[index] ^ (1 << (index % 8)));
        put(path, changed);
        const auto result = Storage::read(path);
        ASSERT_FALSE(result) << "byte " << index;
        EXPECT_EQ(result.error().code, Code::invalidCiphertext);
    }
    // 53 bytes is one short of the smallest sealed file (54, the sealing of an empty text), so the
    // body is too short to authenticate.
    put(path, sealed.left(53));
    EXPECT_EQ(Storage::read(path).error().code, Code::invalidCiphertext);
    put(path, sealed.left(26 + 27));
    EXPECT_EQ(Storage::read(path).error().code, Code::invalidCiphertext);
}

// A sealed file whose marker is cut short, changed or zeroed is damaged: every reader
// says so and the file is left exactly as it was, never taken for plain content and
// sealed again. Only while a history of the earlier layout is moved can a file without
// the marker be plain content; even there a marker cut short or half in place is damage.
TEST_F(SecureStorageTest, ASealedFileWithADamagedMarkerIsAnErrorAndLeftAsItIs)
{
    const QString source = file("source.txt");
    ASSERT_TRUE(Storage::write("a copied secret", source));
    const QByteArray sealed = contents(source);
    const QByteArray marker = Storage::header();
    // XOR with 0x20 toggles a letter's case, for example 'K' to 'k', and turns the line feed 0x0A
    // into '*', so each changed byte differs but still looks like text.
    const auto changed = [&](std::initializer_list<int> positions) {
        QByteArray bytes = sealed;
        for (const int at : positions)
            bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        return bytes;
    };
    // Every row is damaged for read; only rows that still carry part of the marker are damaged for
    // the earlier-layout readers too. The two rows with no trace of it left are reported by peek
    // as not sealed.
    const struct {
        const char* name;
        QByteArray bytes;
        bool damagedInTheEarlierLayout; // the marker's remains still tell it
    } damaged[] = {
        {"the marker's first byte", marker.left(1), true},
        {"the marker cut short", marker.left(16), true},
        {"the marker but its line feed", marker.left(25), true},
        {"the marker cut, then other bytes", marker.left(20) + sealed.mid(26), true},
        {"its first byte changed", changed({0}), true},
        {"a byte in its middle changed", changed({12}), true},
        {"its line feed changed", changed({25}), true},
        {"its first eight bytes zeroed", QByteArray(8, '\0') + sealed.mid(8), true},
        {"half of it changed", changed({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}), true},
        {"the whole marker zeroed", QByteArray(26, '\0') + sealed.mid(26), false},
        {"the whole marker changed", changed({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                              21, 22, 23, 24, 25}),
         false},
    };
    const QString path = file("item.txt");
    for (const auto& each : damaged) {
        SCOPED_TRACE(each.name);
        // Mode 0644 differs from the 0600 every write leaves, so the later mode check shows the
        // readers neither rewrote nor resealed the file.
        put(path, each.bytes, 0644);
        const auto read = Storage::read(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, Code::damaged);
        EXPECT_EQ(read.error().description(), "A history file is damaged and cannot be opened; it was left as it is.");
        if (each.damagedInTheEarlierLayout) {
            EXPECT_EQ(Storage::peek(path).error().code, Code::damaged);
            EXPECT_EQ(Storage::readEarlierLayout(path).error().code, Code::damaged);
            // A damaged file must fail before any piece is handed out, so the callback is never
            // called.
            const auto pieces = Storage::readInPieces(path, [](QByteArrayView) { ADD_FAILURE() << "no piece is given"; });
            ASSERT_FALSE(pieces);
            EXPECT_EQ(pieces.error().code, Code::damaged);
        } else {
            EXPECT_FALSE(Storage::peek(path).value().isSealed);
        }
        EXPECT_EQ(contents(path), each.bytes);
        EXPECT_EQ(mode(path), 0644u);
    }

    // Files that merely begin like words: plain content where the earlier layout may be,
    // damaged (and left) anywhere else.
    const QByteArray plain[] = {QByteArray(), "K?", "KELMAR rocks, and this is a note about it",
                                "Kitchen list: eggs, milk, bread and butter", "\x89PNG\r\n\x1a\n and more bytes"};
    // Each of these only begins like the marker, or is empty. The order matters: read runs while
    // the file is still plain and must call it damaged, and only then does readEarlierLayout
    // return the bytes and seal them in place, growing the file by 54.
    for (const QByteArray& bytes : plain) {
        SCOPED_TRACE(bytes.toStdString());
        put(path, bytes, 0644);
        const auto pieces = Storage::readInPieces(path, [](QByteArrayView) {});
        ASSERT_TRUE(pieces);
        EXPECT_EQ(*pieces, Storage::PieceReading::notSealed);
        EXPECT_EQ(Storage::read(path).error().code, Code::damaged);
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(mode(path), 0644u);
        EXPECT_EQ(Storage::readEarlierLayout(path).value(), bytes);
        EXPECT_EQ(contents(path).size(), bytes.size() + 54) << "sealed in place";
    }
}

TEST_F(SecureStorageTest, PlainFileOfTheEarlierLayoutIsSealedOnFirstRead)
{
    const QString path = file("old.txt");
    // The 0644 mode is tightened to 0600 by the sealing, and the second readEarlierLayout and the
    // read both open the now-sealed file.
    put(path, "plain old text", 0644);
    EXPECT_EQ(Storage::readEarlierLayout(path).value(), "plain old text");
    EXPECT_EQ(contents(path).size(), QByteArray("plain old text").size() + 54);
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(Storage::readEarlierLayout(path).value(), "plain old text");
    EXPECT_EQ(Storage::read(path).value(), "plain old text");

    const QString empty = file("empty.txt");
    put(empty, QByteArray());
    EXPECT_EQ(Storage::readEarlierLayout(empty).value(), QByteArray());
    EXPECT_EQ(contents(empty).size(), 54);

    // Shorter than the marker and no part of it: plain. Marker with a bad body: sealed and broken.
    const QString shortFile = file("short");
    // Twelve bytes that agree with the marker only up to "KELMAR" and then diverge are no prefix
    // of it, so they count as plain text.
    put(shortFile, "KELMAR CLIPS");
    EXPECT_EQ(Storage::readEarlierLayout(shortFile).value(), "KELMAR CLIPS");
    const QString fake = file("fake");
    // A full marker followed by a body that does not authenticate is a broken sealed file, not
    // plain content, for both readers.
    put(fake, "KELMAR-CLIPBOARD-AESGCM-1\nnot really sealed at all, honestly");
    EXPECT_EQ(Storage::readEarlierLayout(fake).error().code, Code::invalidCiphertext);
    EXPECT_EQ(Storage::read(fake).error().code, Code::invalidCiphertext);
}

TEST_F(SecureStorageTest, PlainFileStaysWhenSealingItFails)
{
    const QString path = file("old.txt");
    put(path, "plain");
    // Sealing needs the key, so a failing keychain makes readEarlierLayout report the keychain
    // status and keep the plain file untouched.
    keychain_->failWith(KeychainStatus::notAvailable);
    const auto result = Storage::readEarlierLayout(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Code::keychain);
    EXPECT_EQ(result.error().keychainStatus, KeychainStatus::notAvailable);
    EXPECT_EQ(contents(path), "plain");
}

TEST_F(SecureStorageTest, ReadingBeforeAnyKeyExistsCreatesNone)
{
    // A marker followed by 40 bytes is long enough to need the key, so read looks it up and gets
    // itemNotFound; it must not create a key, and the first write afterwards creates the only one.
    put(file("sealed"), QByteArray("KELMAR-CLIPBOARD-AESGCM-1\n") + QByteArray(40, 'x'));
    const auto result = Storage::read(file("sealed"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Code::keychain);
    EXPECT_EQ(result.error().keychainStatus, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_->itemCount(), 0u);
    ASSERT_TRUE(Storage::write("x", file("first")));
    EXPECT_EQ(keychain_->itemCount(), 1u);
}

TEST_F(SecureStorageTest, ExistingKeychainKeyIsNeverReplaced)
{
    const QByteArray existing = crypto::randomBytes(32);
    // A status of 0 means the key was stored; write must then use it rather than make a new one.
    ASSERT_EQ(keychain_->addPassword(Storage::keychainService, Storage::keychainAccount, existing), 0);
    ASSERT_TRUE(Storage::write("x", file("a")));
    QByteArray stored;
    keychain_->copyPassword(Storage::keychainService, Storage::keychainAccount, &stored);
    EXPECT_EQ(stored, existing);
    // The bytes after the 26-byte marker open under the pre-existing key, which shows it sealed
    // the file.
    EXPECT_EQ(crypto::aesGcmOpen(existing, QByteArrayView(contents(file("a"))).sliced(26)), "x");
}

TEST_F(SecureStorageTest, KeychainFailuresAreReported)
{
    // A stored key of five bytes is not a usable key, and write reports that as a keychain error
    // with the fixed status compared below.
    ASSERT_EQ(keychain_->addPassword(Storage::keychainService, Storage::keychainAccount, "short"), 0);
    auto result = Storage::write("x", file("a"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ClipboardSecureStorageError::keychain(-26275));

    keychain_->failWith(KeychainStatus::notAvailable);
    result = Storage::write("x", file("b"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ClipboardSecureStorageError::keychain(KeychainStatus::notAvailable));
    // A write that could not get a key leaves no file at the target path.
    EXPECT_FALSE(QFileInfo::exists(file("b")));
    EXPECT_FALSE(result.error().description().isEmpty());
}

TEST_F(SecureStorageTest, ValidKeyFileIsPreferredOverTheKeychain)
{
    const QByteArray fileKey = crypto::randomBytes(32);
    // put leaves the key file at mode 0600, which the key-file checks accept; its key wins over
    // the different key in the keychain.
    put(Storage::keyFilePath(), fileKey);
    ASSERT_EQ(keychain_->addPassword(Storage::keychainService, Storage::keychainAccount, crypto::randomBytes(32)), 0);
    ASSERT_TRUE(Storage::write("via file key", file("a")));
    EXPECT_EQ(crypto::aesGcmOpen(fileKey, QByteArrayView(contents(file("a"))).sliced(26)), "via file key");
    EXPECT_EQ(Storage::read(file("a")).value(), "via file key");
}

TEST_F(SecureStorageTest, KeyFileChecks)
{
    struct Case {
        const char* name;
        QByteArray key;
        mode_t mode;
        Code expected;
    };
    // Wrong modes fail as writeFailed and wrong lengths fail as invalidCiphertext. In no case does
    // the storage fall back to the keychain, which stays empty.
    for (const Case& c : {Case{"mode 0644", crypto::randomBytes(32), 0644, Code::writeFailed},
                          Case{"mode 0400", crypto::randomBytes(32), 0400, Code::writeFailed},
                          Case{"31 bytes", crypto::randomBytes(31), 0600, Code::invalidCiphertext},
                          Case{"33 bytes", crypto::randomBytes(33), 0600, Code::invalidCiphertext}}) {
        // The earlier file is removed first because a 0400 key file left by the previous case
        // could not be reopened for writing by put.
        QFile::remove(Storage::keyFilePath());
        put(Storage::keyFilePath(), c.key, c.mode);
        const auto written = Storage::write("x", file("a"));
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().code, c.expected) << c.name;
    }
    EXPECT_EQ(keychain_->itemCount(), 0u);

    // A link in place of the key file is refused, even to a valid key.
    QFile::remove(Storage::keyFilePath());
    const QString real = applicationSupportDirectory() + "/elsewhere-key";
    put(real, crypto::randomBytes(32));
    // The link points at a valid 32-byte key with mode 0600, so only its being a link causes the
    // refusal.
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(Storage::keyFilePath()).constData()), 0);
    EXPECT_EQ(Storage::write("x", file("a")).error().code, Code::writeFailed);

    // A folder in its place is not a regular file either.
    QFile::remove(Storage::keyFilePath());
    QDir().mkpath(Storage::keyFilePath());
    EXPECT_EQ(Storage::write("x", file("a")).error().code, Code::writeFailed);
}

TEST_F(SecureStorageTest, FailedWriteLeavesThePreviousFileAndNoTemporary)
{
    const QString path = file("history.json");
    ASSERT_TRUE(Storage::write("version one", path));
    const QByteArray before = contents(path);
    ::chmod(QFile::encodeName(folder_).constData(), 0500);
    const bool runningAsRoot = ::geteuid() == 0;
    const auto result = Storage::write("version two", path);
    ::chmod(QFile::encodeName(folder_).constData(), 0700);
    if (runningAsRoot) {
        // Root ignores folder permissions; use a folder in place of the file instead.
        ASSERT_TRUE(result);
        QFile::remove(path);
        // A folder with a child in it at the target path cannot be replaced by the sealed file,
        // which makes the write fail even for root.
        QDir().mkpath(path + "/blocker");
        const auto blocked = Storage::write("version three", path);
        ASSERT_FALSE(blocked);
        EXPECT_EQ(blocked.error().code, Code::writeFailed);
        EXPECT_TRUE(QFileInfo(path).isDir());
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, Code::writeFailed);
        EXPECT_EQ(contents(path), before);
    }
    EXPECT_TRUE(temporaries().isEmpty());
}

// Read in pieces, a sealed file gives exactly its plaintext; a changed byte anywhere or a
// file cut short fails it at its end, so the caller drops what the pieces gave; a plain
// file of the earlier layout gives nothing and is left as it is.
TEST_F(SecureStorageTest, ReadingInPiecesGivesThePlaintextOnlyProvenAtItsEnd)
{
    const QString path = file("long.txt");
    // The pattern repeats every 23 bytes, so a piece delivered twice, dropped or out of order
    // changes what is gathered.
    QByteArray plaintext(600 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype index = 0; index < plaintext.size(); ++index)
        plaintext[index] = static_cast<char>('a' + index % 23);
    // The buffer sits behind a shared_ptr so the callback's copy appends to the same array; the
    // gathered bytes are returned even when the reading fails, though the tests then only check
    // the error.
    const auto piecesOf = [&path] {
        auto gathered = std::make_shared<QByteArray>();
        auto reading = Storage::readInPieces(path, [gathered](QByteArrayView piece) { gathered->append(piece); });
        return std::pair{std::move(reading), *gathered};
    };
    for (const QByteArray& text : {QByteArray(), QByteArray("short"), plaintext}) {
        ASSERT_TRUE(Storage::write(text, path));
        const auto [reading, gathered] = piecesOf();
        ASSERT_TRUE(reading);
        EXPECT_EQ(*reading, Storage::PieceReading::opened);
        EXPECT_TRUE(gathered == text) << text.size();
    }

    const QByteArray sealed = contents(path);
    // The changed bytes are the first byte after the marker, byte 38, one in the middle and the
    // very last; each must fail only as invalid ciphertext.
    for (const qsizetype index : {qsizetype(26), qsizetype(26 + 12), sealed.size() / 2, sealed.size() - 1}) {
        QByteArray changed = sealed;
        changed[index] = static_cast<char>(changed[index] ^ 0x04);
        put(path, changed);
        const auto [reading, gathered] = piecesOf();
        ASSERT_FALSE(reading) << "byte " << index;
        EXPECT_EQ(reading.error().code, Code::invalidCiphertext) << "byte " << index;
    }
    // The file is cut to 53 bytes, then one byte short, then 300 KiB short, and each cut must
    // still be caught at the end.
    for (const qsizetype length : {qsizetype(26 + 27), sealed.size() - 1, sealed.size() - 300 * 1024}) {
        put(path, sealed.left(length));
        const auto [reading, gathered] = piecesOf();
        ASSERT_FALSE(reading) << length;
        EXPECT_EQ(reading.error().code, Code::invalidCiphertext) << length;
    }

    // Unlike readEarlierLayout, reading in pieces reports a plain file as notSealed and does not
    // seal it.
    put(path, "plain words of the earlier layout");
    const auto [plain, nothing] = piecesOf();
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, Storage::PieceReading::notSealed);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(contents(path), "plain words of the earlier layout");

    const auto absent = Storage::readInPieces(file("absent.txt"), [](QByteArrayView) {});
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().code, Code::fileSystem);
    EXPECT_EQ(absent.error().fileError.posixError, ENOENT);
}

TEST_F(SecureStorageTest, MissingFileReportsTheFileSystemError)
{
    const auto result = Storage::read(file("absent.txt"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Code::fileSystem);
    EXPECT_EQ(result.error().fileError.posixError, ENOENT);
}

} // namespace
} // namespace kelmar

namespace kelmar {
namespace {

using testing::RecordingKeychain;

TEST(SecureStorageKeyScope, OneLookupServesEveryFileInsideAScopeAndNoneLeaksOut)
{
    // RecordingKeychain counts key lookups; it is installed before the writes so all five files
    // are sealed under the key it holds.
    auto keychain = std::make_shared<RecordingKeychain>();
    Keychain::setShared(keychain);
    const QString folder = applicationSupportDirectory() + "/scope";
    for (int index = 0; index < 5; ++index)
        ASSERT_TRUE(Storage::write(QByteArray::number(index), folder + "/" + QString::number(index)));

    // Taking the count also resets it, which discards the lookups made by the writes above.
    keychain->takeLookupCount();
    {
        const Storage::KeyScope scope;
        // A second scope inside the first must not cause a lookup of its own: five reads under
        // both still make one.
        const Storage::KeyScope nested;
        for (int index = 0; index < 5; ++index)
            EXPECT_EQ(Storage::read(folder + "/" + QString::number(index)).value(), QByteArray::number(index));
    }
    EXPECT_EQ(keychain->takeLookupCount(), 1);

    // Outside a scope every call asks again, so a changed key is seen at once.
    ASSERT_TRUE(Storage::read(folder + "/0"));
    ASSERT_TRUE(Storage::read(folder + "/1"));
    EXPECT_EQ(keychain->takeLookupCount(), 2);
}

TEST(SecureStorageKeyScope, AFailedLookupIsNotRemembered)
{
    auto keychain = std::make_shared<RecordingKeychain>();
    Keychain::setShared(keychain);
    const QString path = applicationSupportDirectory() + "/scope/file";
    ASSERT_TRUE(Storage::write("x", path));
    QByteArray key;
    keychain->store().copyPassword(Storage::keychainService, Storage::keychainAccount, &key);

    const Storage::KeyScope scope;
    // The failure happens inside an open scope; after failWith(0) clears it, the next read
    // succeeds, so the failed lookup was not kept for the rest of the scope.
    keychain->store().failWith(KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(Storage::read(path).error().keychainStatus, KeychainStatus::interactionNotAllowed);
    keychain->store().failWith(0);
    EXPECT_EQ(Storage::read(path).value(), "x");
}

} // namespace
} // namespace kelmar
