/*
 * Covers the download of an offered update, from the catalog's promise to the file left on disk.
 * Each test serves an archive and a catalog entry on the fake release host, and `offer` builds a
 * fresh `ToolStore` that has already found version 1.10. The test then awaits `downloadAppUpdate`
 * and checks the message, the flow state, the pending archive, the progress signals and the
 * `Kelmar-*` files left in the private temporary directory. `SetUp` points TMPDIR at the test's
 * own folder and `TearDown` clears it again.
 */
#include "release_host_fixture.h"

#include "platform/paths.h"
#include "updates/update_download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using kelmar::HostUpdateFlowState;
using kelmar::ToolStore;
using kelmar::testing::awaitTask;
using kelmar::testing::catalogPath;
using kelmar::testing::one;
using nlohmann::json;

namespace {

// The host path the catalog names by default; `offer` turns it into the entry's downloadURL.
const QString archivePath = QStringLiteral("/tools/Kelmar-1.10.zip");
// The exact text expected from four of the rejection cases: a short file, a wrong digest, a 404
// and an off-host redirect.
const QString checksumFailure = QStringLiteral(
    "Update download or verification failed: The downloaded tool did not match its published SHA-256 checksum.");

class UpdateDownload : public kelmar::testing::ReleaseCheck {
protected:
    // 300,000 bytes of 'k' followed by a 14-byte trailer, so the archive is 300,014 bytes.
    QByteArray archive = QByteArray(300'000, 'k') + QByteArray("end of archive");
    std::unique_ptr<ToolStore> store;

    void SetUp() override
    {
        ReleaseCheck::SetUp();
        // Set after the base `SetUp`, so `folder` already exists.
        qputenv("TMPDIR", QFile::encodeName(folder.path()));
    }
    // Clearing TMPDIR keeps this test's folder from leaking into later tests.
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Offers release 1.10 whose catalog entry promises the given size and digest.
    void offer(qint64 size, const QString& sha256, const QString& downloadPath = archivePath)
    {
        // Starts from the fixture's entry and overwrites only the size, the digest and the URL, so
        // one entry can promise something other than what the host serves.
        json e = entry();
        e["fileSize"] = size;
        e["sha256"] = sha256.toStdString();
        e["downloadURL"] = host.url(downloadPath).toString().toStdString();
        host.serve(catalogPath, catalogOf(one(e)));
        // A new store on each call, so every case of the rejection loop starts without any state
        // from the previous case.
        store = makeStore();
        ASSERT_TRUE(check(*store).startsWith(QStringLiteral("Version 1.10 is available.")));
    }

    QString digestOf(const QByteArray& bytes) const
    {
        // Lower-case hex; the first test upper-cases it to show that case does not matter.
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // The files the downloads left in the private temporary folder.
    QStringList leftovers() const
    {
        // Matches every `Kelmar-*` file, not only `Kelmar-Update-` archives, so a stray file of
        // any kind counts as a leftover.
        return QDir(kelmar::privateTemporaryDirectory()).entryList({QStringLiteral("Kelmar-*")}, QDir::Files);
    }
};

TEST_F(UpdateDownload, AVerifiedArchiveWaitsForConfirmationWithRisingProgress)
{
    host.serve(archivePath, archive);
    offer(archive.size(), digestOf(archive).toUpper()); // the catalog may write the digest in upper case
    std::vector<double> seen;
    // Records the progress value each time the change signal fires, for the ordering checks below.
    QObject::connect(store.get(), &ToolStore::appUpdateProgressChanged, [&] { seen.push_back(store->appUpdateProgress()); });

    awaitTask(store->downloadAppUpdate());

    EXPECT_EQ(store->appUpdateMessageText(),
              QStringLiteral("Update downloaded and verified. Review the version and choose Install Update."));
    // Version and build come from the catalog entry: "1.10" and "5".
    EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::awaitingConfirmation("1.10", "5"));
    EXPECT_FALSE(store->isDownloadingAppUpdate());
    ASSERT_TRUE(store->pendingAppUpdate());
    const QString path = store->pendingAppUpdate()->archive;
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Kelmar-Update-")));
    EXPECT_EQ(QFileInfo(path).absolutePath(), kelmar::privateTemporaryDirectory());
    // 0x0077 covers the group and other bits of QFile::Permissions, so any read, write or execute
    // right beyond the owner fails this check.
    EXPECT_EQ(QFile(path).permissions() & 0x0077, 0) << "only the user may read the archive";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
    // The pending archive must be the only file the download left behind.
    EXPECT_EQ(leftovers().size(), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    // Every value except the last stays below 1.0.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_LT(seen[i], 1.0) << "only verification reaches 1";
    EXPECT_TRUE(store->appReleaseHistory().front().result.startsWith(QStringLiteral("Update"))) << "success adds no record";

    // Discarding deletes the file, returns the flow to idle and drops the offer, but it keeps the
    // last message text.
    store->discardDownloadedAppUpdate();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::idle());
    EXPECT_FALSE(store->availableAppUpdate());
    EXPECT_EQ(store->appUpdateMessageText(),
              QStringLiteral("Update downloaded and verified. Review the version and choose Install Update."));
}

TEST_F(UpdateDownload, ARejectedDownloadLeavesNothingPendingAndNothingOnDisk)
{
    // 300,015 bytes: one more than the catalog promises.
    const QByteArray oneOver = archive + 'x';
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool checksum; // else the transport's own description follows the prefix
    } cases[] = {
        {"one byte over the size", [&] { host.serve(archivePath, oneOver); offer(archive.size(), digestOf(archive)); }, false},
        {"one byte short", [&] { host.serve(archivePath, archive.chopped(1)); offer(archive.size(), digestOf(archive)); }, true},
        {"wrong digest", [&] { host.serve(archivePath, archive); offer(archive.size(), digestOf(oneOver)); }, true},
        {"missing archive", [&] { host.serve(archivePath, "gone", 404); offer(4, digestOf("gone")); }, true},
        {"off-host redirect",
         [&] {
             host.serve(QStringLiteral("/tools/elsewhere.zip"), archive);
             // Redirects to the same port under the name localhost; the check after the loop
             // confirms the redirect target was never requested.
             host.redirect(archivePath, QUrl(QStringLiteral("https://localhost:%1/tools/elsewhere.zip").arg(host.port())));
             offer(archive.size(), digestOf(archive));
         },
         true},
    };
    // Every case reuses the fixture's host: `serve` replaces what the archive path returns, and
    // `offer` replaces the store.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        awaitTask(store->downloadAppUpdate());
        const QString message = store->appUpdateMessageText();
        if (c.checksum)
            EXPECT_EQ(message, checksumFailure);
        else
            EXPECT_TRUE(message.startsWith(QStringLiteral("Update download or verification failed: ")) && message != checksumFailure)
                << message.toStdString();
        EXPECT_EQ(store->hostUpdateState().kind, HostUpdateFlowState::Kind::failed);
        EXPECT_FALSE(store->pendingAppUpdate());
        // A failure keeps the offer, and history gains a "Download failed" record.
        EXPECT_TRUE(store->availableAppUpdate()) << "the offer stays for another try";
        EXPECT_FALSE(store->isDownloadingAppUpdate());
        EXPECT_EQ(store->appReleaseHistory().front().result, QStringLiteral("Download failed"));
        // Failed downloads leave no partial file behind.
        EXPECT_EQ(leftovers(), QStringList());
    }
    EXPECT_FALSE(host.requestedPaths().contains(QStringLiteral("/tools/elsewhere.zip")));
}

TEST_F(UpdateDownload, NothingIsFetchedWithoutAnOffer)
{
    // The store is made without a check, so it holds no offer.
    store = makeStore();
    awaitTask(store->downloadAppUpdate());
    // No request at all reaches the host, not even one for the catalog.
    EXPECT_TRUE(host.requestedPaths().isEmpty());
    EXPECT_EQ(store->hostUpdateState(), HostUpdateFlowState::idle());
}

TEST_F(UpdateDownload, APrivateFolderThatOthersCanOpenIsRefused)
{
    const QString shared = kelmar::privateTemporaryDirectory();
    // The first call must succeed before its folder is opened up to others.
    ASSERT_TRUE(kelmar::privateDownloadFolder());
    // Adds read and execute for others to the folder's owner rights.
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The opened folder is never used again: downloads go to a fresh private one.
    const std::optional<QString> fresh = kelmar::privateDownloadFolder();
    ASSERT_TRUE(fresh);
    // The opened folder is refused, and a different one comes back.
    EXPECT_NE(*fresh, shared);
    EXPECT_EQ(QFile::permissions(*fresh) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup),
              QFile::Permissions());
}

} // namespace
