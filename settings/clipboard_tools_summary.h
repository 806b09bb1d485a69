#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelmar {

// What the Add Tools section shows of the companion-tools service: the outcome of the
// last catalog refresh, whether a standalone application is being installed and the
// outcome of the last install (English texts, localised when shown), with the actions
// its buttons start. The updates subsystem publishes into the shared instance; until it
// does, the buttons are disabled.
class ClipboardToolsSummary final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString catalogError READ catalogErrorText NOTIFY changed)
    Q_PROPERTY(bool isInstallingStandalone READ isInstallingStandalone NOTIFY changed)
    Q_PROPERTY(QString standaloneInstallMessage READ standaloneInstallMessageText NOTIFY changed)

public:
    struct State final {
        std::optional<QString> catalogError;
        bool isInstallingStandalone = false;
        std::optional<QString> standaloneInstallMessage;
        bool operator==(const State&) const = default;
    };

    // Empty entries leave their buttons disabled. Each starts its work and returns at once.
    struct Actions final {
        std::function<void()> refreshCatalog;
        std::function<void(const QString& applicationID)> installStandaloneApplication;
    };

    static ClipboardToolsSummary& shared();

    explicit ClipboardToolsSummary(QObject* parent = nullptr) : QObject(parent) {}

    const State& state() const { return state_; }
    QString catalogErrorText() const { return state_.catalogError.value_or(QString()); }
    bool isInstallingStandalone() const { return state_.isInstallingStandalone; }
    QString standaloneInstallMessageText() const { return state_.standaloneInstallMessage.value_or(QString()); }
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
