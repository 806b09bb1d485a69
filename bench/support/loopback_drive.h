#pragma once

// Shared by the benchmarks that measure the Drive engine against the fake Google Drive.
#include "drive/clipboard_google_drive_sync.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/fake_google_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace kelmar::bench {

// The longest gap between beats of a 1 ms timer on the GUI thread while it runs: how
// long the thread was kept from its events.
class Heartbeat final {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    double longestStallMilliseconds() const { return double(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The fake Google Drive on a thread of its own (so its work is not charged to the GUI
// thread), speaking plain HTTP on 127.0.0.1, and the settings and keyring of an engine
// connected to it with a stored refresh token.
class LoopbackDrive final {
public:
    LoopbackDrive() : defaults_(folder_.filePath(QStringLiteral("defaults.json")))
    {
        thread_.start();
        context_.moveToThread(&thread_);
        onServer([this](testing::FakeGoogleServer*) {
            server_ = std::make_unique<testing::FakeGoogleServer>(testing::FakeGoogleServer::Transport::plainLoopback);
            server_->acceptRefreshToken(QStringLiteral("refresh"), QStringLiteral("access"));
        });
        defaults_.setString(Settings::key(Settings::googleOAuthClientID), testing::FakeGoogleServer::clientID);
        defaults_.setString(Settings::key(Settings::googleTokenEndpoint), server_->tokenEndpoint().toString());
        defaults_.setString(Settings::key(Settings::googleAuthorizationEndpoint), server_->authorizationEndpoint().toString());
        defaults_.setString(Settings::key(Settings::googleDriveBaseURL), server_->origin().toString());
        (void)keychain_->addPassword(ClipboardDriveConnection::keychainService, ClipboardDriveConnection::keychainAccount,
                                     "refresh");
    }

    ~LoopbackDrive()
    {
        onServer([this](testing::FakeGoogleServer*) { server_.reset(); });
        thread_.quit();
        thread_.wait();
    }

    // Runs on the server's thread and waits for it.
    void onServer(const std::function<void(testing::FakeGoogleServer*)>& work)
    {
        QMetaObject::invokeMethod(&context_, [&] { work(server_.get()); }, Qt::BlockingQueuedConnection);
    }

    UserDefaults& engineDefaults() { return defaults_; }

    // A new engine (as at a program start) once it has found its stored connection; it
    // folds delta files past the given count.
    std::unique_ptr<ClipboardGoogleDriveSync>
    startEngine(int deltaFoldThreshold = ClipboardGoogleDriveSync::Environment{}.deltaFoldThreshold)
    {
        ClipboardGoogleDriveSync::Environment environment;
        environment.deltaFoldThreshold = deltaFoldThreshold;
        environment.defaults = &defaults_;
        environment.keychain = keychain_;
        environment.archiveCacheFolder = folder_.filePath(QStringLiteral("CloudCache"));
        auto engine = std::make_unique<ClipboardGoogleDriveSync>(environment);
        while (!engine->connection().isConnected())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return engine;
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<testing::FakeGoogleServer> server_;
    QTemporaryDir folder_;
    UserDefaults defaults_;
    std::shared_ptr<InMemoryKeychain> keychain_ = std::make_shared<InMemoryKeychain>();
};

} // namespace kelmar::bench
