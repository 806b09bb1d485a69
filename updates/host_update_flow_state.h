#pragma once

#include <QString>

#include <optional>

namespace kelmar {

// Where the application's own update stands. The states carry what their status line
// needs; two states are equal when their kind and every carried value are equal.
struct HostUpdateFlowState final {
    enum class Kind {
        updateAvailable,
        downloading,
        awaitingConfirmation,
        installing,
        succeeded,
        rolledBack,
        failed,
        recoveryRequired,
        idle,
        checking,
        upToDate,
        recovering,
    };

    Kind kind = Kind::idle;
    QString version;      // updateAvailable, awaitingConfirmation, installing, succeeded, rolledBack
    QString build;        // updateAvailable, awaitingConfirmation, installing, succeeded
    double progress = 0;  // downloading, 0 to 1
    QString message;      // failed, recoveryRequired

    static HostUpdateFlowState updateAvailable(QString version, QString build);
    static HostUpdateFlowState downloading(double progress);
    static HostUpdateFlowState awaitingConfirmation(QString version, QString build);
    static HostUpdateFlowState installing(QString version, QString build);
    static HostUpdateFlowState succeeded(QString version, QString build);
    static HostUpdateFlowState rolledBack(QString version);
    static HostUpdateFlowState failed(QString message);
    static HostUpdateFlowState recoveryRequired(QString message);
    static HostUpdateFlowState idle() { return {}; }
    static HostUpdateFlowState checking() { return of(Kind::checking); }
    static HostUpdateFlowState upToDate() { return of(Kind::upToDate); }
    static HostUpdateFlowState recovering() { return of(Kind::recovering); }

    // The English status line of the state; nothing for idle. No line shows the build.
    std::optional<QString> userMessage() const;

    bool operator==(const HostUpdateFlowState&) const = default;

private:
    static HostUpdateFlowState of(Kind kind)
    {
        HostUpdateFlowState state;
        state.kind = kind;
        return state;
    }
};

} // namespace kelmar
