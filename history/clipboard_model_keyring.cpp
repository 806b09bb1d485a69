// Waiting for the keyring: a locked keyring, or none running, holds the history closed
// until the key can be had, without ever blocking the window on the unlock prompt.
#include "history/clipboard_model.h"

#include "history/clipboard_secure_storage.h"
#include "platform/keychain.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>

#include <future>
#include <memory>

namespace kelmar {
namespace {

// How often a closed history asks whether the keyring can give the key now.
constexpr int keyringCheckMilliseconds = 3000;

// The threads the keyring is asked on where it may wait without end: in an unlock prompt
// nobody answers. The end of the program waits for the application's own thread pool, so
// these threads are not in it, and nothing waits for them (the pool is never destroyed).
// (A check without a prompt waits at most for the session bus's own time-out.)
QThreadPool* keyringCalls()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("clipboard-keyring-calls"));
        return made;
    }();
    return pool;
}

} // namespace

std::optional<int32_t> ClipboardModel::keyReadinessBy(std::chrono::steady_clock::time_point deadline)
{
    auto answer = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> answered = answer->get_future();
    keyringCalls()->start([answer] { answer->set_value(ClipboardSecureStorage::keyReadiness()); });
    if (answered.wait_until(deadline) != std::future_status::ready)
        return std::nullopt;
    return answered.get();
}

bool ClipboardModel::isKeyringWait(int32_t keychainStatus)
{
    return ClipboardSecureStorageError::keychain(keychainStatus).isKeyUnavailable();
}

void ClipboardModel::waitForKeyring(int32_t keychainStatus)
{
    // Closed, not locked: copies are still taken, and kept until the history opens.
    historyWaitsForKey_ = true;
    storageIsReady_ = false;
    saveWait_ = SaveWait::keyUnavailable;
    pendingPayloadDeletions_.clear();
    showKeyringWait(keychainStatus);
    qCWarning(lcHistory).noquote() << "The clipboard history waits for the keyring:"
                                   << ClipboardSecureStorageError::keychain(keychainStatus).description();
    // The desktop's unlock prompt comes up beside the window, not before it.
    if (keychainStatus == KeychainStatus::interactionNotAllowed && !askedToUnlockKeyring_) {
        askedToUnlockKeyring_ = true;
        (void)QtConcurrent::run(keyringCalls(), [keychain = Keychain::shared()] {
            QByteArray key;
            (void)keychain->copyPassword(QString::fromLatin1(ClipboardSecureStorage::keychainService),
                                         QString::fromLatin1(ClipboardSecureStorage::keychainAccount), &key);
            if (!key.isEmpty())
                OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        });
    }
    startKeyringCheck();
}

void ClipboardModel::showKeyringWait(int32_t keychainStatus)
{
    const QString error = storageErrorText(ClipboardSecureStorageError::keychain(keychainStatus).description());
    if (storageError_ == error)
        return;
    storageError_ = error;
    Q_EMIT storageErrorChanged();
}

void ClipboardModel::startKeyringCheck()
{
    if (!keyringCheck_) {
        keyringCheck_ = new QTimer(this);
        keyringCheck_->setObjectName(QStringLiteral("clipboard-keyring-check"));
        keyringCheck_->setInterval(keyringCheckMilliseconds);
        connect(keyringCheck_, &QTimer::timeout, this, &ClipboardModel::checkKeyring);
    }
    if (!keyringCheck_->isActive())
        keyringCheck_->start();
}

void ClipboardModel::checkKeyring()
{
    if (keyringCheckRunning_)
        return;
    keyringCheckRunning_ = true;
    // The keyring answers over the session bus, which may hang; never on this thread.
    QPointer<ClipboardModel> self(this);
    (void)QtConcurrent::run([self] {
        const int32_t readiness = ClipboardSecureStorage::keyReadiness();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, readiness] {
                if (self)
                    self->keyringAnswered(readiness);
            },
            Qt::QueuedConnection);
    });
}

void ClipboardModel::keyringAnswered(int32_t readiness)
{
    keyringCheckRunning_ = false;
    if (!keyringCheck_ || !keyringCheck_->isActive())
        return;
    if (isKeyringWait(readiness)) {
        // The cause may have changed (a keyring started but still locked).
        if (historyWaitsForKey_)
            showKeyringWait(readiness);
        return;
    }
    keyringCheck_->stop();
    if (!historyWaitsForKey_) {
        // Only saves waited for the key: what waits is written now.
        if (storageIsReady_ && saveWait_ == SaveWait::keyUnavailable)
            requestSave();
        return;
    }
    historyWaitsForKey_ = false;
    storageError_.reset();
    storageIsReady_ = true;
    Q_EMIT storageErrorChanged();
    openStoredHistory();
    if (!storageIsReady_)
        return;
    setMessage(startupNotice_.value_or(KELMAR_MESSAGE("The keyring is unlocked, and the clipboard history is open.")));
}

} // namespace kelmar
