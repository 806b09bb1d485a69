// The real xdg-open is replaced, on the PATH, by small scripts that behave as it does:
// failing at once (no browser set up), succeeding, or running on with the browser and
// ending later, with success or with a failure (a slow desktop whose browser did not
// start). A late opener waits for a file the test makes, so nothing depends on timing.
#include "platform/desktop_browser.h"

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace kelmar {
namespace {

// The process watching the opener: the one child of the application that open() added.
QProcess* addedProcess(const QList<QProcess*>& before)
{
    for (QProcess* process : qApp->findChildren<QProcess*>())
        if (!before.contains(process))
            return process;
    return nullptr;
}

TEST(DesktopBrowser, HearsWheneverXdgOpenFailsAndNotWhenItOpensOrRunsOn)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const QString seen = tools.filePath(QStringLiteral("seen"));
    const QString release = tools.filePath(QStringLiteral("release"));
    // A late opener: it runs until the test makes the release file, then ends with `status`.
    const auto late = [&release](int status) {
        return "echo $$ > \"$0.pid\"\nwhile [ ! -e \"" + QFile::encodeName(release)
               + "\" ]; do sleep 0.05; done\nexit " + QByteArray::number(status) + "\n";
    };
    const struct {
        const char* name;
        QByteArray body; // after writing the address it was given
        bool fails;
        bool runsOn; // until the release file is made
    } cases[] = {
        {"no browser set up", "exit 3\n", true, false},
        {"the action failed", "exit 4\n", true, false},
        {"a browser took the page", "exit 0\n", false, false},
        {"the browser ran in the foreground until it was closed", late(0), false, true},
        {"the browser failed to start after a long while", late(4), true, true},
    };
    for (const auto& each : cases) {
        QFile script(tools.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(seen) + "\"\n" + each.body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(seen);
        QFile::remove(release);
        QFile pid(script.fileName() + QStringLiteral(".pid"));
        pid.remove();

        int failures = 0;
        const QUrl page(QStringLiteral("https://kelmar.example/login?state=a b&x=$(reboot)"));
        const QList<QProcess*> before = qApp->findChildren<QProcess*>();
        ASSERT_TRUE(DesktopBrowser::open(page, [&failures] { ++failures; })) << each.name;
        const QPointer<QProcess> watch = addedProcess(before);
        ASSERT_TRUE(watch) << each.name;
        // Written at once (one printf), once the file is there with something in it.
        ASSERT_TRUE(testing::waitUntil([&] { return QFileInfo(seen).size() > 0; }, 5000)) << each.name;
        QFile given(seen);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(given.readAll()), page.toString(QUrl::FullyEncoded)) << "the address reaches it whole";

        if (each.runsOn) {
            // Still running: nothing is said yet, and the watch waits with it.
            ASSERT_TRUE(testing::waitUntil([&] { return pid.size() > 0; }, 5000)) << each.name;
            EXPECT_EQ(failures, 0) << each.name;
            EXPECT_TRUE(watch) << each.name;
            QFile made(release);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        // The watch ends with the opener and tells of a failure before it goes.
        ASSERT_TRUE(testing::waitUntil([&] { return watch.isNull(); }, 20'000)) << each.name;
        EXPECT_EQ(failures, each.fails ? 1 : 0) << each.name;
    }

    // The watch ending first (the program quits) leaves the opener running.
    QFile script(tools.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + late(0));
    script.close();
    QFile::remove(release);
    QFile pid(script.fileName() + QStringLiteral(".pid"));
    pid.remove();
    const QList<QProcess*> before = qApp->findChildren<QProcess*>();
    ASSERT_TRUE(DesktopBrowser::open(QUrl(QStringLiteral("https://kelmar.example/")), [] {}));
    QProcess* watch = addedProcess(before);
    ASSERT_TRUE(watch);
    ASSERT_TRUE(testing::waitUntil([&] { return pid.size() > 0; }, 5000));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t running = pid.readAll().trimmed().toInt();
    ASSERT_GT(running, 0);
    watch->kill();
    ASSERT_TRUE(watch->waitForFinished(5000));
    delete watch;
    EXPECT_EQ(::kill(running, 0), 0) << "the opener ended with the watch";
    ::kill(running, SIGTERM);
    qputenv("PATH", path);
}

} // namespace
} // namespace kelmar
