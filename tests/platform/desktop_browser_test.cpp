// The real xdg-open is replaced, on the PATH, by small scripts that behave as it does:
// failing at once (no browser set up), succeeding, or running on with the browser.
#include "platform/desktop_browser.h"

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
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

TEST(DesktopBrowser, HearsWhenXdgOpenFailsAndNotWhenItOpensOrRunsOn)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const QString seen = tools.filePath(QStringLiteral("seen"));
    const struct {
        const char* name;
        QByteArray body; // after writing the address it was given
        bool fails;
    } cases[] = {
        {"no browser set up", "exit 3\n", true},
        {"the action failed", "exit 4\n", true},
        {"a browser took the page", "exit 0\n", false},
        {"the browser runs in the foreground", "echo $$ > \"$0.pid\"\nexec sleep 30\n", false},
    };
    for (const auto& each : cases) {
        QFile script(tools.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + QFile::encodeName(seen) + "\"\n" + each.body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(seen);

        int failures = 0;
        const QUrl page(QStringLiteral("https://kelmar.example/login?state=a b&x=$(reboot)"));
        const QList<QProcess*> before = qApp->findChildren<QProcess*>();
        ASSERT_TRUE(DesktopBrowser::open(page, [&failures] { ++failures; })) << each.name;
        const QPointer<QProcess> watch = addedProcess(before);
        ASSERT_TRUE(watch) << each.name;
        ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(seen); }, 5000)) << each.name;
        // The watch ends (a few seconds at most) whatever the opener does, and tells of a
        // failure before it goes.
        ASSERT_TRUE(testing::waitUntil([&] { return watch.isNull(); }, 20'000)) << each.name;
        EXPECT_EQ(failures, each.fails ? 1 : 0) << each.name;
        QFile given(seen);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(given.readAll()), page.toString(QUrl::FullyEncoded)) << "the address reaches it whole";

        QFile pid(script.fileName() + QStringLiteral(".pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            const pid_t running = pid.readAll().trimmed().toInt();
            EXPECT_EQ(::kill(running, 0), 0) << "the opener still runs after the watch";
            ::kill(running, SIGTERM);
            pid.remove();
        }
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace kelmar
