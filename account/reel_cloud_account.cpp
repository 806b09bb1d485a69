/*
 * Keeps the signed-in state of the account and moves it between the identity file, the token vault
 * and the account service. start() loads the file and the token on the worker pool; receive() and
 * signIn() get an auth reply and hand it to accept(), which stores the token before persist()
 * writes the user and the partition map; signOut() removes the token and writes the cleared state.
 * Every operation shares the generation counter: each remembers the value it raised and publishes
 * only while that value is unchanged. The setters emit the signals the views bind to.
 */
#include "account/reel_cloud_account.h"

#include "platform/log_categories.h"
#include "platform/crypto.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kelmar {
namespace {

// The account engine is shared with the vendor's downloader, whose words it keeps. A
// missing keyring is named, though: the user can start one, and nothing else says so.
QString restoreFailedText(const ReelCloudError* cause = nullptr)
{
    // Only these two kinds get their own wording; any other cause, or none, gets the downloader's
    // sentence.
    if (cause && cause->kind == ReelCloudError::Kind::noSecretStore)
        return KELMAR_MESSAGE("Could not restore your Kelmar account sign-in: no keyring (such as GNOME Keyring or "
                              "KWallet) is available. The clipboard history on this computer is unchanged.");
    if (cause && cause->kind == ReelCloudError::Kind::keyringPromptCancelled)
        return KELMAR_MESSAGE("Could not restore your Kelmar account sign-in: the keyring's prompt was cancelled. "
                              "The clipboard history on this computer is unchanged.");
    return KELMAR_MESSAGE("Could not restore cloud sync. Your local download history is unchanged.");
}

QString invalidLinkText()
{
    return KELMAR_MESSAGE("This account login link is invalid or expired. Start sign-in from the app.");
}

QString somethingWrongText()
{
    return KELMAR_MESSAGE("Something is wrong");
}

} // namespace

ReelCloudAccount::ReelCloudAccount(QString file, std::shared_ptr<ReelCloudTokenVault> vault, ReelCloudAPI& api,
                                   UserDefaults& defaults, OriginSource vendorOrigin, QObject* parent)
    : QObject(parent),
      vault_(std::move(vault)),
      api_(api),
      file_(std::move(file)),
      defaults_(defaults),
      vendorOrigin_(std::move(vendorOrigin)),
      clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    // WORKAROUND(g++ 12): a lambda with captures written inside a co_await expression is
    // miscompiled; every worker job is named in a local and its future awaited apart.
    // One worker, so store operations run one after another like a serial queue.
    worker_.setMaxThreadCount(1);
    worker_.setObjectName(QStringLiteral("kelmar.account.store"));
}

ReelCloudAccount::~ReelCloudAccount()
{
    // Waits for every queued store job, so none is still running when the pool member is
    // destroyed.
    worker_.waitForDone();
}

template <typename Work>
auto ReelCloudAccount::onWorker(Work work) -> QFuture<std::optional<decltype(work())>>
{
    using Result = decltype(work());
    // Wrapped in an optional: the future's result must be default-constructible.
    return QtConcurrent::run(&worker_, [work = std::move(work)]() { return std::optional<Result>(work()); });
}

// One key per address, named at run time under the lockout family's prefix: read, written
// and removed by that name, as the registry declares only the family.
QString ReelCloudAccount::lockoutKey(const QString& email)
{
    // Trimmed and lower-cased first, so addresses differing only in case or surrounding spaces
    // share one key: the prefix followed by the 64 hex characters of the SHA-256 digest.
    const QByteArray digest = crypto::sha256(email.trimmed().toLower().toUtf8());
    return QString::fromLatin1(Settings::signInLockout.prefix) + QString::fromLatin1(digest.toHex());
}

std::optional<QDateTime> ReelCloudAccount::lockoutDeadline(const QString& email) const
{
    // Stored as seconds since 1970 (UTC); any other type reads as no date.
    const auto seconds = defaults_.doubleValue(lockoutKey(email));
    if (!seconds)
        return std::nullopt;
    // Seconds become milliseconds: a stored 90.25 reads as 90250 ms after the epoch, in UTC, and
    // any finer fraction is dropped by the cast.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*seconds * 1000.0), Qt::UTC);
}

QCoro::Task<void> ReelCloudAccount::start(bool)
{
    // started_ is set before any await, so a second call made while the first is still loading
    // also returns at once.
    if (started_)
        co_return;
    started_ = true;
    setRestoring(true);
    // Remembered so that a callback or sign-out raising the generation during the two loads makes
    // this restore drop what it read.
    const qint64 remembered = generation_;

    const QString file = file_;
    auto loadedWork = [file] { return ReelCloudIdentityFile::load(file); };
    auto loadedFuture = onWorker(std::move(loadedWork));
    auto loaded = std::move(*(co_await loadedFuture));
    if (!loaded) {
        qCWarning(lcAccount) << "The account identity could not be restored:" << loaded.error().description();
        // setMessage clears restoreFailed_, so the flag has to be set after it.
        setMessage(restoreFailedText());
        restoreFailed_ = true;
        setRestoring(false);
        co_return;
    }
    std::shared_ptr<ReelCloudTokenVault> vault = vault_;
    auto tokenWork = [vault] { return vault->read(); };
    auto tokenFuture = onWorker(std::move(tokenWork));
    auto token = std::move(*(co_await tokenFuture));
    if (!token) {
        qCWarning(lcAccount) << "The saved session could not be opened:" << token.error().description();
        setMessage(restoreFailedText(&token.error()));
        restoreFailed_ = true;
        setRestoring(false);
        co_return;
    }
    if (generation_ != remembered) {
        setRestoring(false);
        co_return;
    }
    disk_ = std::move(*loaded);
    token_ = *token;
    // A user is restored only together with a token; a file holding a user but no saved token
    // restores as signed out. The partition comes from the map keyed by user id, or is
    // default-constructed when that id has none.
    if (token_ && disk_.user) {
        partition_ = disk_.partitions.value(disk_.user->id);
        setUser(disk_.user);
    }
    setRestoring(false);
}

std::optional<QUrl> ReelCloudAccount::beginBrowserSignIn(std::optional<ReelCloudProvider> provider)
{
    // Refused while another operation runs; the caller then gets no URL to open.
    if (restoring_ || working_)
        return std::nullopt;
    const auto origin = vendorOrigin_();
    if (!origin)
        return std::nullopt;
    // Replaces any earlier pending attempt, so a callback answering the older one no longer
    // matches.
    attempt_ = ReelCloudBrowserAttempt::make(now());
    setMessage(KELMAR_MESSAGE("Complete sign-in in your browser, then return to this app."));
    return attempt_->loginURL(*origin, provider);
}

QCoro::Task<void> ReelCloudAccount::receive(QString url)
{
    if (!attempt_) {
        qCWarning(lcAccount) << "A sign-in link arrived while no sign-in was waiting for one";
        setMessage(invalidLinkText());
        co_return;
    }
    const auto code = attempt_->code(url, now());
    if (!code) {
        // A forged or stale link leaves the pending sign-in as it was.
        qCWarning(lcAccount) << "A sign-in link was refused: it is not this sign-in's, or it came too late";
        setMessage(invalidLinkText());
        co_return;
    }
    // The verifier is copied before the attempt is dropped, so a code is exchanged at most once: a
    // second arrival of the same link finds no attempt.
    const QString verifier = attempt_->verifier;
    attempt_.reset();
    // Raised only after the link passed, so a refused link leaves the generation of any running
    // operation alone.
    const qint64 generation = ++generation_;
    setWorking(true);

    auto reply = co_await api_.exchange(*code, verifier);
    if (!reply) {
        // When the generation has moved, a newer operation owns the message and the working flag,
        // so nothing is written here.
        if (generation_ == generation) {
            qCWarning(lcAccount) << "The sign-in code could not be exchanged:" << reply.error().description();
            setMessage(reply.error().description());
            setWorking(false);
        }
        co_return;
    }
    auto accepted = co_await accept(std::move(*reply), generation);
    if (generation_ == generation) {
        if (!accepted) {
            qCWarning(lcAccount) << "The signed-in account could not be taken on:" << accepted.error().description();
            setMessage(accepted.error().description());
        }
        setWorking(false);
    }
}

QCoro::Task<void> ReelCloudAccount::signIn(QString email, QString password)
{
    // Also refused while signed in: the user has to sign out first.
    if (restoring_ || working_ || user_)
        co_return;
    const QString key = lockoutKey(email);
    // The key is taken from the untrimmed text, which is fine because lockoutKey trims too, giving
    // the same key as the trimmed address that is sent.
    if (const auto deadline = lockoutDeadline(email); deadline && lockoutCountdown(*deadline, now())) {
        qCWarning(lcAccount) << "Sign-in was not tried: the address is locked out for a while after failed attempts";
        setMessage(somethingWrongText());
        co_return;
    }
    setWorking(true);
    // Raised after setWorking, so accept() and the checks below compare against this sign-in's
    // value.
    const qint64 generation = ++generation_;

    auto reply = co_await api_.signIn(email.trimmed(), password);
    // A failed request and a failed accept share the one failure path below.
    Expected<void, ReelCloudError> outcome;
    if (reply)
        outcome = co_await accept(std::move(*reply), generation);
    else
        outcome = unexpected(reply.error());
    // Left untouched when overtaken: the later operation sets the message and clears working.
    if (generation_ != generation)
        co_return;
    // A lockout stores its retry time as seconds since the epoch under the address's key, the form
    // lockoutDeadline reads back; a retryAt 90250 ms after the epoch is stored as 90.25.
    if (!outcome) {
        // The engine says one thing for every failure; the reason is the identity
        // adapter's (lastSignInError), and a lockout has its own countdown.
        if (outcome.error().kind == ReelCloudError::Kind::lockout)
            defaults_.setDouble(key, static_cast<double>(outcome.error().retryAt.toMSecsSinceEpoch()) / 1000.0);
        setMessage(somethingWrongText());
        qCWarning(lcAccount) << "Sign-in failed:" << outcome.error().description();
        setWorking(false);
        co_return;
    }
    // Success clears any lockout entry for the address.
    defaults_.remove(key);
    setWorking(false);
}

QCoro::Task<Expected<void, ReelCloudError>> ReelCloudAccount::accept(ReelCloudAuthReply reply, qint64 generation)
{
    // An overtaken reply is dropped as a success, so the caller reports no error for it.
    if (generation_ != generation)
        co_return Expected<void, ReelCloudError>();
    // A reply without a usable session token or without a user id is rejected before anything is
    // stored.
    if (!isSessionToken(reply.token) || reply.user.id.isEmpty())
        co_return unexpected(ReelCloudError::failure(KELMAR_MESSAGE("Invalid account response.")));

    // The stored user and the stored token always belong to the same account: before a
    // token of another account is stored, the stored user is cleared.
    if (disk_.user && disk_.user->id != reply.user.id) {
        // The copy is written first and disk_ changes only after the write succeeded, so a failed
        // write leaves memory and file in step and stops before the new token is saved.
        ReelCloudDiskState cleared = disk_;
        cleared.user.reset();
        const QString file = file_;
        auto writtenWork = [file, cleared] { return ReelCloudIdentityFile::write(file, cleared); };
        auto writtenFuture = onWorker(std::move(writtenWork));
        auto written = std::move(*(co_await writtenFuture));
        if (!written)
            co_return unexpected(written.error());
        disk_.user.reset();
    }

    std::shared_ptr<ReelCloudTokenVault> vault = vault_;
    const QString token = reply.token;
    auto savedWork = [vault, token] { return vault->save(token); };
    auto savedFuture = onWorker(std::move(savedWork));
    auto saved = std::move(*(co_await savedFuture));
    std::optional<ReelCloudError::Kind> sessionOnly;
    // Any other kind of save failure ends the sign-in; the three kinds below let it go on with the
    // token held in memory only.
    if (!saved) {
        const ReelCloudError::Kind cause = saved.error().kind;
        if (cause != ReelCloudError::Kind::noSecretStore && cause != ReelCloudError::Kind::keyringPromptCancelled
            && cause != ReelCloudError::Kind::noDeviceIdentity)
            co_return unexpected(saved.error());
        // No keyring (or its prompt cancelled) or no machine identity: sign in for this run
        // only, and make sure no older session of another account stays behind to be
        // restored next time.
        qCInfo(lcAccount) << "The session is kept for this run only:" << saved.error().description();
        auto removedWork = [vault] { return vault->remove(); };
        auto removedFuture = onWorker(std::move(removedWork));
        auto removed = std::move(*(co_await removedFuture));
        if (!removed)
            co_return unexpected(removed.error());
        sessionOnly = cause;
    }
    // Checked again after the store awaits, before any state is published.
    if (generation_ != generation)
        co_return Expected<void, ReelCloudError>();

    attempt_.reset();
    token_ = reply.token;
    // A user seen before gets back the partition filed under their id; a new one gets a
    // default-constructed partition.
    partition_ = disk_.partitions.value(reply.user.id);
    // Reset first so that a sentence from an earlier session-only sign-in does not carry over when
    // this save succeeded.
    sessionOnlyMessage_.reset();
    if (sessionOnly == ReelCloudError::Kind::noSecretStore)
        sessionOnlyMessage_ = KELMAR_MESSAGE("Signed in for this session only: no keyring is available, so you will sign in again next time.");
    else if (sessionOnly == ReelCloudError::Kind::keyringPromptCancelled)
        sessionOnlyMessage_ = KELMAR_MESSAGE("Signed in for this session only: the keyring's prompt was cancelled, so you "
                                             "will sign in again next time.");
    else if (sessionOnly == ReelCloudError::Kind::noDeviceIdentity)
        sessionOnlyMessage_ = KELMAR_MESSAGE("Signed in for this session only: this computer has no machine identity "
                                             "(/etc/machine-id), so you will sign in again next time.");
    setUser(reply.user);
    setMessage(sessionOnlyMessage_.value_or(
        KELMAR_MESSAGE("Signed in. New downloads will sync metadata to your Kelmar account.")));
    // persist() writes the user just set; if that write fails its error is returned after the user
    // is already set.
    if (auto persisted = persist(); !persisted)
        co_return persisted;
    requestSync();
    co_return Expected<void, ReelCloudError>();
}

Expected<void, ReelCloudError> ReelCloudAccount::persist()
{
    // The current partition is filed under the user's id so the next sign-in of that account finds
    // it again; the stored user is replaced, by nothing when signed out.
    if (user_)
        disk_.partitions.insert(user_->id, partition_);
    disk_.user = user_;
    // A small file: written on the GUI thread, atomically.
    return ReelCloudIdentityFile::write(file_, disk_);
}

QCoro::Task<void> ReelCloudAccount::signOut()
{
    // Raised before the await so any sign-in or callback still running stops publishing.
    ++generation_;
    std::shared_ptr<ReelCloudTokenVault> vault = vault_;
    auto removedWork = [vault] { return vault->remove(); };
    auto removedFuture = onWorker(std::move(removedWork));
    auto removed = std::move(*(co_await removedFuture));
    if (!removed) {
        qCWarning(lcAccount) << "Signing out failed:" << removed.error().description();
        setMessage(removed.error().description());
        // Still signed in, but never left busy by a sign-in this sign-out overtook.
        setWorking(false);
        co_return;
    }
    // Raised again after the removal so that an operation begun during the await is overtaken too.
    ++generation_;
    const std::optional<QString> oldToken = token_;
    setWorking(false);
    attempt_.reset();
    (void)persist();
    // The first persist above still sees the user, so it files the current partition under that
    // user; the second writes the file after token, partition and user are cleared.
    token_.reset();
    partition_ = ReelCloudPartition{};
    setUser(std::nullopt);
    disk_.user.reset();
    (void)persist();
    setMessage(KELMAR_MESSAGE("Signed out. Local downloads are unchanged."));
    // The lambda gets the API and the token as parameters, not captures: a coroutine copies its
    // parameters into its frame, while captures would live in this temporary lambda object, gone
    // after the statement.
    if (oldToken) {
        // Revoked in the background; the outcome is never reported.
        [](ReelCloudAPI& api, QString token) -> QCoro::Task<void> { co_await api.revoke(token); }(api_, *oldToken);
    }
}

void ReelCloudAccount::setUser(std::optional<ReelCloudUser> user)
{
    // An equal user emits nothing.
    if (user_ == user)
        return;
    user_ = std::move(user);
    // Losing the user also drops the session-only sentence.
    if (!user_)
        sessionOnlyMessage_.reset();
    Q_EMIT userChanged();
}

void ReelCloudAccount::setWorking(bool working)
{
    if (working_ == working)
        return;
    working_ = working;
    Q_EMIT workingChanged();
}

void ReelCloudAccount::setMessage(const QString& message)
{
    // Always emits, even for the same text, and any new message ends the restore-failed state.
    message_ = message;
    restoreFailed_ = false;
    Q_EMIT messageChanged();
}

void ReelCloudAccount::setRestoring(bool restoring)
{
    if (restoring_ == restoring)
        return;
    restoring_ = restoring;
    Q_EMIT restoringChanged();
}

} // namespace kelmar

#include "moc_reel_cloud_account.cpp"
