#pragma once

#include "account/reel_cloud_api.h"
#include "account/reel_cloud_browser_attempt.h"
#include "account/reel_cloud_identity_file.h"
#include "account/reel_cloud_token_vault.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kelmar {

class UserDefaults;

// The account engine: knows whether the user is signed in to the vendor account. It
// restores the session at start from the identity file and the sealed token, runs the
// browser sign-in (pending attempt, callback check, code exchange) and the e-mail
// sign-in with a lockout per address, and signs out. Lives on the GUI thread; the
// token store and the identity-file load run on one worker thread of its own.
//
// A generation counter keeps operations that finish late from publishing: each
// sign-in, callback and sign-out raises it, and a step marked "if unchanged" runs only
// while it still holds the value its operation remembered.
class ReelCloudAccount final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)

public:
    using Clock = std::function<QDateTime()>;
    using OriginSource = std::function<std::optional<QUrl>()>;

    ReelCloudAccount(QString file, std::shared_ptr<ReelCloudTokenVault> vault, ReelCloudAPI& api,
                     UserDefaults& defaults, OriginSource vendorOrigin, QObject* parent = nullptr);
    ~ReelCloudAccount() override;

    // The first call restores the saved account; later calls return at once.
    QCoro::Task<void> start(bool automatic);
    // Makes a new pending browser attempt and returns its sign-in page; nothing while
    // restoring or working, or when the vendor origin is unusable.
    std::optional<QUrl> beginBrowserSignIn(std::optional<ReelCloudProvider> provider);
    // Checks a callback (its text as opened) against the pending attempt and exchanges its code.
    QCoro::Task<void> receive(QString url);
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> signOut();

    std::optional<QDateTime> lockoutDeadline(const QString& email) const;
    static QString lockoutKey(const QString& email);
    // Automatic sync is never started by this application: nothing to do.
    void requestSync() {}

    const std::optional<ReelCloudUser>& user() const { return user_; }
    bool isSignedIn() const { return user_.has_value(); }
    QString userName() const { return user_ ? user_->name : QString(); }
    QString userEmail() const { return user_ ? user_->email : QString(); }
    const ReelCloudPartition& partition() const { return partition_; }
    bool working() const { return working_; }
    // Every write of the message is announced, the same text again included.
    QString message() const { return message_; }
    // The message tells that the start-up restore failed (and nothing has replaced it):
    // a state of the account rather than the outcome of an action, so every screen shows it.
    bool restoreFailed() const { return restoreFailed_; }
    bool restoring() const { return restoring_; }
    // While the signed-in session is kept for this run only (no secret store, or no
    // machine identity to seal it with): the sentence that tells the user so.
    const std::optional<QString>& sessionOnlyMessage() const { return sessionOnlyMessage_; }
    // Read by the login-devices view, written only here.
    const std::optional<QString>& token() const { return token_; }
    ReelCloudAPI& api() const { return api_; }
    bool hasPendingAttempt() const { return attempt_.has_value(); }
    // Whether a callback URL answers the pending browser sign-in (its state, its code,
    // in time); receive() would exchange its code.
    bool answersPendingAttempt(const QString& url) const { return attempt_ && attempt_->code(url, now()).has_value(); }

    // Tests move time.
    void setClock(Clock clock) { clock_ = std::move(clock); }

Q_SIGNALS:
    void userChanged();
    void workingChanged();
    void messageChanged();
    void restoringChanged();

private:
    QCoro::Task<Expected<void, ReelCloudError>> accept(ReelCloudAuthReply reply, qint64 generation);
    Expected<void, ReelCloudError> persist();
    template <typename Work>
    auto onWorker(Work work) -> QFuture<std::optional<decltype(work())>>;

    void setUser(std::optional<ReelCloudUser> user);
    void setWorking(bool working);
    void setMessage(const QString& message);
    void setRestoring(bool restoring);
    QDateTime now() const { return clock_(); }

    std::optional<ReelCloudUser> user_;
    ReelCloudPartition partition_;
    bool working_ = false;
    QString message_;
    bool restoreFailed_ = false;
    bool restoring_ = false;
    std::optional<QString> sessionOnlyMessage_;

    std::shared_ptr<ReelCloudTokenVault> vault_;
    ReelCloudAPI& api_;
    QString file_;
    UserDefaults& defaults_;
    OriginSource vendorOrigin_;
    ReelCloudDiskState disk_;
    std::optional<QString> token_;
    qint64 generation_ = 0;
    bool started_ = false;
    std::optional<ReelCloudBrowserAttempt> attempt_;
    Clock clock_;
    QThreadPool worker_;
};

} // namespace kelmar
