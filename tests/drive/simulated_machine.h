#pragma once

#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kelmar::testing {

// The files not in the trash whose names start with `prefix`, in creation order.
inline std::vector<FakeGoogleServer::File> liveFilesStartingWith(const FakeGoogleServer& server, const QString& prefix)
{
    std::vector<FakeGoogleServer::File> found;
    for (const auto& file : server.liveFiles())
        if (file.name.startsWith(prefix))
            found.push_back(file);
    return found;
}

// The main archive on Drive, decoded; the test fails unless there is exactly one.
inline CloudClipboardArchive mainArchiveOn(const FakeGoogleServer& server)
{
    const auto mains = liveFilesStartingWith(server, QStringLiteral("Kelmar Clipboard History Backup.json"));
    EXPECT_EQ(mains.size(), 1u);
    if (mains.empty())
        return {};
    auto decoded = CloudClipboardArchive::decode(mains.front().content);
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : CloudClipboardArchive{};
}

// Points TMPDIR into memory (/dev/shm) while it lives, when the system offers it: the
// homes of the machines made meanwhile go there. Every history save is synced to disk,
// which would otherwise make a test of several machines wait on the disk most of its time.
class InMemoryTemporaryFolder final {
public:
    explicit InMemoryTemporaryFolder(const QString& name) : previous_(qgetenv("TMPDIR")), hadPrevious_(qEnvironmentVariableIsSet("TMPDIR"))
    {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        if (!memory.isDir() || !memory.isWritable())
            return;
        folder_.emplace(QStringLiteral("/dev/shm/") + name + QStringLiteral("-XXXXXX"));
        if (folder_->isValid())
            qputenv("TMPDIR", QFile::encodeName(folder_->path()));
    }
    ~InMemoryTemporaryFolder()
    {
        if (hadPrevious_)
            qputenv("TMPDIR", previous_);
        else
            qunsetenv("TMPDIR");
    }
    InMemoryTemporaryFolder(const InMemoryTemporaryFolder&) = delete;
    InMemoryTemporaryFolder& operator=(const InMemoryTemporaryFolder&) = delete;

private:
    QByteArray previous_;
    bool hadPrevious_ = false;
    std::optional<QTemporaryDir> folder_;
};

// One computer sharing a Google account with others: its own home folder (history,
// settings, history key, archive cache), its own Drive engine connected through a
// stored refresh token, and a history store on that home. One process can hold only
// one current home, so machines take turns: activate() makes this machine's home
// current and opens its history; the engine stays alive throughout, like the one of a
// running program.
class SimulatedMachine final {
public:
    // `historyKeychain` holds the history's key when several machines keep their
    // histories open in one process at once (they share the process's keyring then);
    // by default the machine's own keyring holds it.
    SimulatedMachine(FakeGoogleServer& server, const QString& name, std::shared_ptr<InMemoryKeychain> historyKeychain = {})
        : name_(name), server_(server), engineDefaults_(home_.filePath(QStringLiteral("engine-defaults.json"))),
          historyKeychain_(historyKeychain ? std::move(historyKeychain) : keychain_)
    {
        server.acceptRefreshToken(QStringLiteral("refresh-") + name, QStringLiteral("access-") + name);
        engineDefaults_.setString(Settings::key(Settings::googleOAuthClientID), FakeGoogleServer::clientID);
        engineDefaults_.setString(Settings::key(Settings::googleAuthorizationEndpoint), server.authorizationEndpoint().toString());
        engineDefaults_.setString(Settings::key(Settings::googleTokenEndpoint), server.tokenEndpoint().toString());
        engineDefaults_.setString(Settings::key(Settings::googleDriveBaseURL), server.origin().toString());
        engineDefaults_.setString(Settings::key(Settings::googleRevocationEndpoint), server.revocationEndpoint().toString());
        // Every item is backed up, not only the pinned ones.
        engineDefaults_.setBool(QStringLiteral("clipboard.cloudPinnedOnly"), false);
        (void)keychain_->addPassword(ClipboardDriveConnection::keychainService, ClipboardDriveConnection::keychainAccount,
                                     (QStringLiteral("refresh-") + name).toUtf8());
    }

    ~SimulatedMachine()
    {
        if (engine_)
            engine_->files().archiveCache().waitUntilIdle();
        model_.reset();
    }

    // Starts the engine (it finds the stored connection).
    void startEngine(int automaticSyncDelayMilliseconds = 4000, int deltaFoldThreshold = 500)
    {
        ClipboardGoogleDriveSync::Environment environment;
        environment.defaults = &engineDefaults_;
        environment.keychain = keychain_;
        environment.archiveCacheFolder = archiveCacheFolder();
        environment.automaticSyncDelayMilliseconds = automaticSyncDelayMilliseconds;
        environment.deltaFoldThreshold = deltaFoldThreshold;
        // The user grants the consent page at once, for this machine's account.
        environment.openBrowser = [this](const QUrl& consent) {
            QTimer::singleShot(0, engine_.get(), [this, consent] { grantConsent(consent); });
            return true;
        };
        engine_ = std::make_unique<ClipboardGoogleDriveSync>(environment);
        QElapsedTimer waited;
        waited.start();
        while (engine_->connection().isCheckingStoredConnection() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    // Whether the browser is still handing a sign-in's answer to the engine.
    bool isBrowsing() const { return browsing_ > 0; }

    // Makes this machine's home current: its folders, its settings store (the history's
    // settings and identifier lists) and its keyring are the ones the process uses.
    void makeCurrent()
    {
        const QString root = home_.path();
        const auto make = [&](const char* variable, const QString& sub) {
            QDir().mkpath(root + QLatin1Char('/') + sub);
            qputenv(variable, (root + QLatin1Char('/') + sub).toUtf8());
        };
        qputenv("HOME", root.toUtf8());
        make("XDG_CONFIG_HOME", QStringLiteral(".config"));
        make("XDG_DATA_HOME", QStringLiteral(".local/share"));
        make("XDG_CACHE_HOME", QStringLiteral(".cache"));
        if (!historyDefaults_)
            historyDefaults_ = std::make_shared<UserDefaults>(UserDefaults::standardFilePath());
        UserDefaults::useStandard(historyDefaults_);
        Keychain::setShared(historyKeychain_);
    }

    // Makes this machine's home current and opens its history (the other machine's
    // history must be closed first, or made current again before it works).
    ClipboardModel& activate()
    {
        makeCurrent();
        UserDefaults::standard().setBool(Settings::copySound.name, false);
        if (historyItemLimit)
            UserDefaults::standard().setInteger(Settings::maximumItems.name, *historyItemLimit);
        if (expiresAfter30Days)
            UserDefaults::standard().setBool(Settings::deleteAfter30Days.name, *expiresAfter30Days);
        model_ = std::make_unique<ClipboardModel>([this] { return now; });
        return *model_;
    }

    // Closes the history (before another machine opens its own).
    void deactivate() { model_.reset(); }

    // The program ends without a word (killed): its history and engine go; what is on
    // its disk and in its keyring stays for the next start.
    void kill()
    {
        model_.reset();
        if (engine_)
            engine_->files().archiveCache().waitUntilIdle();
        engine_.reset();
        historyDefaults_.reset();
    }

    ClipboardGoogleDriveSync& engine() { return *engine_; }
    ClipboardModel& model() { return *model_; }
    UserDefaults& engineDefaults() { return engineDefaults_; }
    std::shared_ptr<InMemoryKeychain> keychain() { return keychain_; }
    QString archiveCacheFolder() const { return home_.filePath(QStringLiteral("CloudCache")); }
    // Everything its program keeps on disk is below this folder.
    QString homePath() const { return home_.path(); }
    // The history's settings store (after the first makeCurrent()).
    UserDefaults& historyDefaults() { return *historyDefaults_; }

    // The history's item limit, when not the default.
    std::optional<int> historyItemLimit;
    // Whether items older than 30 days are deleted, when not the default.
    std::optional<bool> expiresAfter30Days;
    // The machine's clock: new items' times and the age of items.
    Timestamp now = Timestamp::fromUnixSeconds(1767225600.0 - 86400.0); // 2025-12-31 UTC

private:
    // The consent page's answer: Google grants this machine's account, and the browser
    // follows the redirect to the engine's loopback listener.
    void grantConsent(const QUrl& consent)
    {
        const QUrlQuery query(consent);
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        const QString code = QStringLiteral("code-%1-%2").arg(name_).arg(++grants_);
        server_.grant({code, query.queryItemValue(QStringLiteral("code_challenge")), redirect}, QStringLiteral("access-") + name_,
                      QStringLiteral("refresh-") + name_);
        server_.acceptRefreshToken(QStringLiteral("refresh-") + name_, QStringLiteral("access-") + name_);
        const QByteArray request = "GET " + QUrl(redirect).path(QUrl::FullyEncoded).toUtf8() + "?state="
            + QUrl::toPercentEncoding(state) + "&code=" + code.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        auto* socket = new QTcpSocket(engine_.get());
        ++browsing_;
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { (void)socket->readAll(); });
        const auto done = [this, socket] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            --browsing_;
            socket->deleteLater();
        };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, done);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, done);
        socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(redirect).port()));
    }

    QString name_;
    FakeGoogleServer& server_;
    QTemporaryDir home_;
    std::shared_ptr<InMemoryKeychain> keychain_ = std::make_shared<InMemoryKeychain>();
    UserDefaults engineDefaults_;
    std::shared_ptr<InMemoryKeychain> historyKeychain_;
    std::shared_ptr<UserDefaults> historyDefaults_;
    int grants_ = 0;
    int browsing_ = 0;
    std::unique_ptr<ClipboardGoogleDriveSync> engine_;
    std::unique_ptr<ClipboardModel> model_;
};

} // namespace kelmar::testing
