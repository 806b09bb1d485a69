#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <atomic>

namespace kelmar::testing {

// A stand-in for the desktop's Secret Service on the session bus (create a
// PrivateSessionBus first), for what a test machine cannot make the real one do: it holds
// one item, the history's key, locked, and unlocking it brings up a prompt that the user
// never answers, or cancels; or it holds no keyring at all, and storing an item brings up
// the prompt for a new keyring's password. Any other item is not found. It speaks the protocol as libsecret uses it (a plain session, SearchItems,
// Unlock and the prompt's Completed signal), from the thread that created it: the code
// under test calls it from another thread or another process.
class FakeSecretService final : public QDBusVirtualObject {
public:
    enum class Prompt {
        neverAnswered, // the prompt stays up: Completed never comes
        cancelled,     // the user cancels it: Completed says dismissed
    };

    enum class Keyring {
        locked, // holds the history's key, locked: a lookup asks to unlock it
        none,   // holds nothing, and no keyring is made yet: storing asks to make one
    };

    explicit FakeSecretService(Prompt prompt, Keyring keyring = Keyring::locked);
    ~FakeSecretService() override;

    // What the service holds from now on.
    void setKeyring(Keyring keyring) { keyring_ = keyring; }
    // False when there is no session bus or the service's name is taken.
    bool isRegistered() const { return registered_; }
    QString failure() const { return failure_; }
    // How many prompts were brought up (the Prompt call of a prompt object). Any thread.
    int promptsShown() const { return promptsShown_.load(); }
    // The methods called so far, as "Interface.Method".
    QStringList calls() const { return calls_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection connection_;
    Prompt prompt_;
    Keyring keyring_;
    // What the prompt up now was asked for: an unlock or a new keyring (its result differs).
    bool promptMakesKeyring_ = false;
    bool registered_ = false;
    QString failure_;
    std::atomic<int> promptsShown_{0};
    QStringList calls_;
};

} // namespace kelmar::testing
