// The browser sign-in of the real program from its application folder: the program opens
// the sign-in page in the default browser (a recording stand-in here), and the desktop's
// URL handling (xdg-open) brings the callback back to the running instance, which
// exchanges the code with the account service (a local fake over TLS).
#include "desktop_session.h"
#include "platform/user_defaults.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/secret_service_session.h"
#include "support/test_bundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::FakeVendorServer;
using testing::waitUntil;

const QString code = QString(64, QLatin1Char('d'));
const QString token = QString(64, QLatin1Char('7'));

class AccountSignInEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
        ASSERT_TRUE(keyring.isRunning()) << qPrintable(keyring.failure());
        for (const char* tool : {"xdg-mime", "xdg-open"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " is not installed";

        // The account service is the local fake.
        UserDefaults defaults(home.path() + QStringLiteral("/.config/com.kelmar.clipboard/defaults.json"));
        defaults.setString(QStringLiteral("clipboard.account.vendorOrigin"), server.origin().toString());

        // The default browser only writes down what it was asked to open.
        browserLog = home.path() + QStringLiteral("/browser.log");
        const QString script = home.path() + QStringLiteral("/fake-browser");
        QFile program(script);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(browserLog) + "'\n");
        program.close();
        ::chmod(QFile::encodeName(script).constData(), 0755);
        const QString applications = home.path() + QStringLiteral("/.local/share/applications");
        QDir().mkpath(applications);
        QFile entry(applications + QStringLiteral("/fake-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + QFile::encodeName(script)
                    + " %u\nMimeType=x-scheme-handler/https;\n");
        entry.close();
        QFile mimeApps(home.path() + QStringLiteral("/.config/mimeapps.list"));
        ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly));
        mimeApps.write("[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment values = home.environment(session);
        values.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return values;
    }

    void open(const QString& url) const
    {
        QProcess process;
        QProcessEnvironment values = environment();
        values.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        process.setProcessEnvironment(values);
        process.start(QStringLiteral("xdg-open"), {url});
        EXPECT_TRUE(process.waitForFinished(20000));
    }

    QString accountFolder() const { return home.path() + QStringLiteral("/.local/share/Kelmar Clipboard History/Kelmar Account"); }
    QByteArray identityFile() const
    {
        QFile file(accountFolder() + QStringLiteral("/identity-v1.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An unlocked keyring on a private bus, which the program inherits: the session key lives there.
    testing::SecretServiceSession keyring;
    FakeVendorServer server;
    DesktopSession session;
    ApplicationHome home;
    QString browserLog;
};

TEST_F(AccountSignInEndToEnd, AValidCallbackSignsInAndAForgedOneDoesNot)
{
    server.answer(QStringLiteral("/api/fetcher/auth"), 200,
                  FakeVendorServer::authReply(token, QStringLiteral("u-e2e"), QStringLiteral("Ada"), QStringLiteral("ada@example.com")));
    QProcess app;
    QProcessEnvironment values = environment();
    values.insert(QStringLiteral("KELMAR_TEST_BROWSER_SIGN_IN"), QStringLiteral("1"));
    app.setProcessEnvironment(values);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    QObject::connect(&app, &QProcess::readyRead, [&] { log += app.readAll(); });
    app.start(testing::applicationProgram(), {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(&app)) << log.constData();

    // The program asked the default browser for the sign-in page.
    QUrl page;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(browserLog);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        page = QUrl(QString::fromUtf8(file.readAll().split('\n').value(0)));
        return page.isValid();
    }, 20000)) << log.constData();
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.path(), QStringLiteral("/account/"));
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
    ASSERT_EQ(state.size(), 64);

    // A forged callback reaches the program and exchanges nothing.
    const auto callback = [](const QString& s) {
        return QStringLiteral("kelmar-clipboard://auth-callback?state=%1&code=%2").arg(s, code);
    };
    open(callback(QString(64, QLatin1Char('0'))));
    ASSERT_TRUE(waitUntil([&] { return log.count("Received a sign-in callback URL.") >= 1; }, 15000)) << log.constData();
    // An exchange it started would be sent before the real callback's below, which then
    // finds the one exchange the server saw.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/api/fetcher/auth")).isEmpty());
    EXPECT_FALSE(identityFile().contains("u-e2e"));

    // The real callback signs in.
    open(callback(state));
    EXPECT_TRUE(waitUntil([&] { return identityFile().contains("u-e2e"); }, 20000)) << log.constData();
    ASSERT_EQ(server.requestsTo(QStringLiteral("/api/fetcher/auth")).size(), 1);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/api/fetcher/auth")).at(0).body.contains(code.toLatin1()));
    EXPECT_FALSE(log.contains(code.toLatin1()));
    // The session is kept sealed: 12-byte nonce, 64-byte token, 16-byte tag, and no key beside it.
    EXPECT_EQ(QFileInfo(accountFolder() + QStringLiteral("/session.enc")).size(), 92);
    EXPECT_FALSE(QFile::exists(accountFolder() + QStringLiteral("/cloud-session.key")));
    EXPECT_FALSE(log.contains(token.toLatin1()));

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
}

} // namespace
} // namespace kelmar
