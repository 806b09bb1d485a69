/*
 * Exercises ClipboardDriveArchiveCache in a temporary folder. Cache file names are a SHA-256
 * digest of a backup's id, time and size. Saved archives are sealed with the secure storage
 * header, and their text does not appear in the file. Files are created with mode 0600 and folders
 * with 0700. A new revision of a file id replaces that id's older copy while other ids keep
 * theirs. Anything unreadable loads as not cached, and removeAll also takes away a save requested
 * before it.
 */
#include "drive/clipboard_drive_archive_cache.h"

#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "support/await_task.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelmar {
namespace {

using testing::awaitTask;

// A one-record archive with a fresh random id, whose preview and payload both hold the given text.
CloudClipboardArchive archiveWith(const QString& text)
{
    CloudClipboardRecord record;
    record.id = QUuid::createUuid();
    record.preview = text;
    record.payload = text.toUtf8();
    CloudClipboardArchive archive;
    archive.records.push_back(record);
    return archive;
}

// Keeps only the permission bits. The stat result is not checked, so a missing path reads as mode
// 0.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

class DriveArchiveCache : public ::testing::Test {
protected:
    QTemporaryDir top;
    ClipboardDriveArchiveCache cache{top.filePath(QStringLiteral("CloudCache"))};
    // A backup given as id, name, modified time and size.
    const ClipboardDriveBackup revision1{QStringLiteral("file_1-x"), QStringLiteral("Kelmar Clipboard History Backup.json"),
                                         QStringLiteral("2026-12-13T21:51:06.123Z"), QStringLiteral("120")};
};

TEST_F(DriveArchiveCache, TheFileNameIsTheDigestOfIdTimeAndSize)
{
    // With no time, the digest input is "abc||12", an empty field between the bars. The name "any"
    // plays no part in it.
    const ClipboardDriveBackup file{QStringLiteral("abc"), QStringLiteral("any"), std::nullopt, QStringLiteral("12")};
    EXPECT_EQ(ClipboardDriveArchiveCache::cacheFileName(file),
              QString::fromLatin1(crypto::sha256("abc||12").toHex()) + QStringLiteral(".json"));
    // Changing only the size, from 12 to 13, must change the cache path.
    ClipboardDriveBackup later = file;
    later.size = QStringLiteral("13");
    EXPECT_NE(cache.cacheURL(file), cache.cacheURL(later));
}

TEST_F(DriveArchiveCache, ArchivesAreSealedAndReadBack)
{
    const CloudClipboardArchive archive = archiveWith(QStringLiteral("secret clipboard text"));
    awaitTask(cache.saveCachedArchive(archive.encoded(), revision1));
    const QString path = cache.cacheURL(revision1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The stored bytes must start with the seal header and must not contain the plain text.
    EXPECT_TRUE(stored.startsWith(ClipboardSecureStorage::header()));
    EXPECT_FALSE(stored.contains("secret clipboard text"));
    // The file must be 0600. The cache folder and the file's own folder must both be 0700.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(cache.folder()), 0700u);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);

    const auto loaded = awaitTask(cache.loadCachedArchive(revision1));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, archive);
}

TEST_F(DriveArchiveCache, ANewRevisionReplacesTheOlderOnesOfItsFile)
{
    // The same revision under a different id, whose cached copy must survive.
    ClipboardDriveBackup other = revision1;
    other.id = QStringLiteral("file_2-x");
    awaitTask(cache.saveCachedArchive(archiveWith(QStringLiteral("old")).encoded(), revision1));
    awaitTask(cache.saveCachedArchive(archiveWith(QStringLiteral("other file")).encoded(), other));
    // The same id with a later modified time only, so saving it must remove revision1's file.
    ClipboardDriveBackup revision2 = revision1;
    revision2.modifiedTime = QStringLiteral("2026-12-14T08:00:00.000Z");
    awaitTask(cache.saveCachedArchive(archiveWith(QStringLiteral("new")).encoded(), revision2));

    EXPECT_FALSE(QFile::exists(cache.cacheURL(revision1)));
    EXPECT_FALSE(awaitTask(cache.loadCachedArchive(revision1)));
    EXPECT_TRUE(awaitTask(cache.loadCachedArchive(revision2)));
    EXPECT_TRUE(awaitTask(cache.loadCachedArchive(other))) << "other files keep their copies";
}

TEST_F(DriveArchiveCache, WhatCannotBeOpenedCountsAsNotCached)
{
    const QString path = cache.cacheURL(revision1);
    const auto put = [&](const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Missing; plain (unsealed) JSON; a damaged seal; a sealed document that is no archive.
    EXPECT_FALSE(awaitTask(cache.loadCachedArchive(revision1)));
    put(archiveWith(QStringLiteral("plain")).encoded());
    EXPECT_FALSE(awaitTask(cache.loadCachedArchive(revision1)));
    // A valid header followed by 64 bytes of junk stands for a damaged seal.
    put(ClipboardSecureStorage::header() + QByteArray(64, 'x'));
    EXPECT_FALSE(awaitTask(cache.loadCachedArchive(revision1)));
    // A correctly sealed document whose version 2 is not accepted as an archive.
    ASSERT_TRUE(ClipboardSecureStorage::write(R"({"version":2,"records":[],"deletedIDs":[]})", path));
    EXPECT_FALSE(awaitTask(cache.loadCachedArchive(revision1)));
}

TEST_F(DriveArchiveCache, RemovingEverythingAlsoTakesWhatASaveAskedBeforeWrote)
{
    // The save is requested but not awaited before removeAll. waitUntilIdle then lets any pending
    // write finish before the folder is checked.
    auto saving = cache.saveCachedArchive(archiveWith(QStringLiteral("x")).encoded(), revision1);
    cache.removeAll();
    awaitTask(std::move(saving));
    cache.waitUntilIdle();
    EXPECT_FALSE(QDir(cache.folder()).exists());
}

} // namespace
} // namespace kelmar
