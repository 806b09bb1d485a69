/*
 * Checks the probe that tells whether an update exchange is replacing a bundle. The journal and
 * the lock are hidden files beside the bundle, named after it. updateExchangeUnderWay reports an
 * exchange while the journal exists or the lock is held. exclusiveLockHolder returns the process
 * holding the lock, or nothing.
 */
#include "platform/update_exchange.h"

#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/lock_holder.h"
#include "support/temporary_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelmar {
namespace {

TEST(UpdateExchange, TheJournalOrAHeldLockMeanAnExchangeIsUnderWay)
{
    const QString bundle = testing::TemporaryHome::path() + QStringLiteral("/Apps/Kelmar Clipboard.app");
    EXPECT_EQ(updateExchangeJournalPath(bundle), testing::TemporaryHome::path() + QStringLiteral("/Apps/.Kelmar Clipboard.app.kelmar-update.json"));
    EXPECT_EQ(updateExchangeLockPath(bundle), testing::TemporaryHome::path() + QStringLiteral("/Apps/.Kelmar Clipboard.app.kelmar-update.lock"));
    ASSERT_TRUE(createPrivateFolder(testing::TemporaryHome::path() + QStringLiteral("/Apps")));
    EXPECT_FALSE(updateExchangeUnderWay(bundle));

    // The content "{}" is enough, because the journal's existence alone counts.
    ASSERT_TRUE(writeFileAtomically(updateExchangeJournalPath(bundle), "{}"));
    EXPECT_TRUE(updateExchangeUnderWay(bundle));
    ASSERT_TRUE(QFile::remove(updateExchangeJournalPath(bundle)));

    {
        // An install run holds the lock; the probe never waits for it.
        auto held = FileLock::lockCreating(updateExchangeLockPath(bundle));
        ASSERT_TRUE(held);
        EXPECT_TRUE(updateExchangeUnderWay(bundle));
        // The lock is held by this process, so the holder reported is getpid().
        EXPECT_EQ(exclusiveLockHolder(updateExchangeLockPath(bundle)), ::getpid());
    }
    // The lock file left behind by a finished run means nothing.
    EXPECT_FALSE(updateExchangeUnderWay(bundle));
    EXPECT_FALSE(exclusiveLockHolder(updateExchangeLockPath(bundle)));
    // A missing lock file gives no holder instead of an error.
    EXPECT_FALSE(exclusiveLockHolder(bundle + QStringLiteral("/no such file")));
}

} // namespace
} // namespace kelmar
