#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kelmar {

class ClipboardModel;

// What the account views show of the Google Drive backup: connected or not, a running
// operation, its status line and the Google address, with the actions the Drive box
// runs. The Drive subsystem publishes into the shared instance; until it does, Drive
// reads as not connected and its buttons are disabled.
class ClipboardDriveSummary final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString pendingAccountEmail READ pendingAccountEmail NOTIFY changed)

public:
    struct State final {
        bool isConnected = false;
        bool isSyncing = false;
        QString status;
        QString accountEmail;
        // A signed-in Google account waiting for the user's "Back up to …?" answer.
        QString pendingAccountEmail;
        bool operator==(const State&) const = default;
    };

    // Empty entries leave their control disabled. The syncs work on the history model
    // the view was given.
    struct Actions final {
        std::function<void()> connect;
        std::function<void(ClipboardModel&)> syncNow;
        std::function<void(ClipboardModel&)> scheduleSync;
        std::function<void()> loadAccountIdentity;
        // The answers to "Back up to …?".
        std::function<void()> confirmAccount;
        std::function<void()> declineAccount;
        // The Drive backup settings screen for a history model, shown inside the
        // account view's "Google Drive backup options" group.
        std::function<QWidget*(ClipboardModel&, QWidget* parent)> makeBackupSettings;
    };

    static ClipboardDriveSummary& shared();

    explicit ClipboardDriveSummary(QObject* parent = nullptr) : QObject(parent) {}

    const State& state() const { return state_; }
    bool isConnected() const { return state_.isConnected; }
    bool isSyncing() const { return state_.isSyncing; }
    QString status() const { return state_.status; }
    QString accountEmail() const { return state_.accountEmail; }
    QString pendingAccountEmail() const { return state_.pendingAccountEmail; }
    const Actions& actions() const { return actions_; }

    void setState(State state);
    void setActions(Actions actions);

Q_SIGNALS:
    void changed();

private:
    State state_;
    Actions actions_;
};

} // namespace kelmar
