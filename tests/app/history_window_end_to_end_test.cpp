// The real KelmarClipboard program on a private X display: a text copied by another
// program is captured, shows up in the full history window, and Ctrl+1 there puts it
// back on the clipboard for other programs to paste.
#include "desktop_session.h"

#include "support/fake_secret_service.h"
#include "support/private_session_bus.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <csignal>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

const QString onboardingCompleted = QStringLiteral("clipboard.onboarding.completed");

class HistoryWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            << "xclip is not installed (scripts/install-deps installs it)";
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
    }

    std::optional<DesktopSession::Window> mainWindow(QProcess* process) const
    {
        return session->windowOfWidth(process->processId(), DesktopSession::mainWindowWidth);
    }

    QString clipboardText() const
    {
        return session->run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    }

    std::unique_ptr<DesktopSession> session;
};

TEST_F(HistoryWindowEndToEnd, ACapturedTextIsCopiedBackWithCtrl1InTheFullHistory)
{
    ApplicationHome home;
    home.storeBool(onboardingCompleted, true);
    QProcess* app = home.start(*session, {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(app)) << "the application did not launch";

    const QString index = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard/history.json");
    const qint64 emptyIndexSize = QFileInfo(index).size();

    // Another program owns the clipboard with a text (xclip in the foreground, so the
    // test can end its ownership).
    const QByteArray text = "End-to-end item \xE2\x80\x94 copied by xclip";
    QProcess owner;
    owner.setProcessEnvironment(home.environment(*session));
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    ASSERT_TRUE(owner.waitForStarted(10000));
    owner.write(text);
    owner.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return clipboardText().toUtf8() == text; }, 10000)) << "xclip did not take the clipboard";

    // The capture tick takes it into the sealed history.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(index).size() > emptyIndexSize; }, 20000)) << "the text was not captured";

    // The owner goes away, so the clipboard is empty until the history puts the text back.
    owner.terminate();
    ASSERT_TRUE(owner.waitForFinished(5000));
    ASSERT_TRUE(waitUntil([&] { return clipboardText().isEmpty(); }, 5000));

    // A plain second start brings the running instance forward with its full history window.
    QProcess* second = home.start(*session);
    // A sanitizer-built program on a busy machine may take many seconds to start and hand over.
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return mainWindow(app).has_value(); }, 30000)) << "the full history did not open";
    const auto window = mainWindow(app);
    EXPECT_TRUE(session->screenshot(home.path() + QStringLiteral("/history-window-end-to-end.png")));

    // Ctrl+1 in the window selects and copies the first row.
    session->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window->id});
    session->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+1")});
    EXPECT_TRUE(waitUntil([&] { return clipboardText().toUtf8() == text; }, 10000))
        << "the clipboard holds \"" << clipboardText().toStdString() << "\"";
    EXPECT_NE(app->state(), QProcess::NotRunning);
}

// The session ends (SIGTERM) while a picture waits for room on a full disk: the program
// ends at once all the same, logs the loss with its count, and its next start tells it.
TEST_F(HistoryWindowEndToEnd, APictureTheFullDiskCannotTakeIsLoggedAtTheSessionsEndAndToldAtTheNextStart)
{
    ApplicationHome home;
    home.storeBool(onboardingCompleted, true);
    const QString history = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard");
    std::optional<testing::SmallDisk> disk(std::in_place, history, 256 * 1024);
    if (disk->notPermitted())
        GTEST_SKIP() << disk->failure().toStdString();
    ASSERT_TRUE(disk->failure().isEmpty()) << disk->failure().toStdString();
    QProcess* app = home.start(*session, {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(app)) << "the application did not launch";

    // Another program copies a picture of noise, larger than the whole disk.
    QImage noise(400, 400, QImage::Format_RGB32);
    QRandomGenerator pixels(59);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, pixels.generate());
    const QString picture = home.path() + QStringLiteral("/tmp/noise.png");
    ASSERT_TRUE(noise.save(picture, "PNG"));
    ASSERT_GT(QFileInfo(picture).size(), 256 * 1024);
    QProcess owner;
    owner.setProcessEnvironment(home.environment(*session));
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("image/png"), QStringLiteral("-quiet"), picture});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning
                                       || home.logged(app->processId(), "The clipboard history could not be saved"); },
                          30000))
        << "the picture was not captured, or found room";

    const qint64 pid = app->processId();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(5000)) << "the end of the session was held up";
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    owner.terminate();
    owner.waitForFinished(5000);
    EXPECT_TRUE(home.logged(pid, "1 copy could not be saved and is lost as the program ends: the disk is full"));
    EXPECT_EQ(home.storedValue(QStringLiteral("clipboard.copiesLostAtLastEnd")), std::optional<nlohmann::json>(1));

    // The next start, with room again, tells it (the history model takes the count for its
    // status) and it is told once.
    disk.reset();
    QProcess* again = home.start(*session, {testing::backgroundLaunchArgument});
    ASSERT_TRUE(home.waitForLaunch(again)) << "the application did not launch again";
    EXPECT_TRUE(waitUntil([&] { return !home.storedValue(QStringLiteral("clipboard.copiesLostAtLastEnd")); }, 10000));
    ::kill(static_cast<pid_t>(again->processId()), SIGTERM);
    EXPECT_TRUE(again->waitForFinished(10000));
}

// The keyring's unlock prompt is up and nobody answers it (no key file: the history's key
// is in the keyring). The end of the session (SIGTERM) does not wait for it: a copy the
// history's writer holds for the key is logged and counted as lost, and a program whose
// stored history waits for the keyring to open ends as well.
TEST_F(HistoryWindowEndToEnd, TheSessionsEndDoesNotWaitForAKeyringPromptNobodyAnswers)
{
    for (const bool storedHistory : {false, true}) {
        SCOPED_TRACE(storedHistory ? "a stored history waits for the keyring" : "a copy waits for the key");
        testing::PrivateSessionBus bus;
        if (!bus.isRunning())
            GTEST_SKIP() << bus.failure().toStdString();
        testing::FakeSecretService keyring(testing::FakeSecretService::Prompt::neverAnswered);
        ASSERT_TRUE(keyring.isRegistered()) << keyring.failure().toStdString();
        ApplicationHome home;
        ASSERT_TRUE(QFile::remove(home.path() + QStringLiteral("/.local/share/Kelmar Clipboard Encryption/master-key-v1")));
        home.storeBool(onboardingCompleted, true);
        // Under the leak checker, the program's allocations keep whole stacks, so what the
        // keyring library keeps of a search for a locked item is known by its own frames
        // (see the leak suppressions) rather than by the allocator's alone.
        if (const QString options = qEnvironmentVariable("ASAN_OPTIONS"); !options.isEmpty())
            home.setEnvironmentValue(QStringLiteral("ASAN_OPTIONS"), options + QStringLiteral(":fast_unwind_on_malloc=0"));
        const QString history = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard");
        if (storedHistory) {
            ASSERT_TRUE(QDir().mkpath(history));
            QFile index(history + QStringLiteral("/history.json"));
            ASSERT_TRUE(index.open(QIODevice::WriteOnly));
            index.write("sealed under the key the keyring holds");
        }
        QProcess* app = home.start(*session, {testing::backgroundLaunchArgument});
        ASSERT_TRUE(home.waitForLaunch(app)) << "the application did not launch";

        QProcess owner;
        if (!storedHistory) {
            owner.setProcessEnvironment(home.environment(*session));
            owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
            ASSERT_TRUE(owner.waitForStarted(10000));
            owner.write("copied while the keyring asks");
            owner.closeWriteChannel();
        }
        // The fake keyring answers on this thread: wait serving it.
        ASSERT_TRUE(waitUntil([&] { return keyring.promptsShown() > 0 || app->state() == QProcess::NotRunning; }, 30000))
            << "no prompt came up: " << keyring.calls().join(QStringLiteral(", ")).toStdString();
        ASSERT_NE(app->state(), QProcess::NotRunning);

        const qint64 pid = app->processId();
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return app->state() == QProcess::NotRunning; }, 20000))
            << "the end of the session waited for the keyring";
        if (app->state() != QProcess::NotRunning) {
            app->kill();
            app->waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        owner.terminate();
        owner.waitForFinished(5000);
        if (!storedHistory) {
            EXPECT_TRUE(home.logged(pid, "1 copy could not be saved and is lost as the program ends: the keyring did not answer within 3 s"));
            EXPECT_EQ(home.storedValue(QStringLiteral("clipboard.copiesLostAtLastEnd")), std::optional<nlohmann::json>(1));
        }
    }
}

} // namespace
} // namespace kelmar
