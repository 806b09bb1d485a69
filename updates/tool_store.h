#pragma once

#include "platform/settings_registry.h"
#include "updates/app_release_catalog.h"
#include "updates/app_release_record.h"
#include "updates/companion_tools.h"
#include "platform/expected.h"
#include "updates/host_update_flow_state.h"
#include "updates/host_update_startup.h"
#include "updates/tool_store_error.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kelmar {

class UserDefaults;

// The update service: learns about newer releases of the application from the vendor's
// release catalog, at most once a day on its own or whenever the user asks. Created on
// first use, on the GUI thread; the shared instance is kept until the process ends.
// Every outcome is a published status text; nothing here throws.

// A downloaded and verified update waiting for the user's confirmation.
struct PendingAppUpdate final {
    AppReleaseDocument release;
    QString archive; // path of the verified archive in the private temporary folder

    bool operator==(const PendingAppUpdate&) const = default;
};
class ToolStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appUpdateMessage READ appUpdateMessageText NOTIFY appUpdateMessageChanged)
    Q_PROPERTY(bool isCheckingAppUpdate READ isCheckingAppUpdate NOTIFY isCheckingAppUpdateChanged)
    Q_PROPERTY(bool isDownloadingAppUpdate READ isDownloadingAppUpdate NOTIFY isDownloadingAppUpdateChanged)
    Q_PROPERTY(double appUpdateProgress READ appUpdateProgress NOTIFY appUpdateProgressChanged)
    Q_PROPERTY(bool automaticAppUpdatesEnabled READ automaticAppUpdatesEnabled WRITE setAutomaticAppUpdatesEnabled NOTIFY
                   automaticAppUpdatesEnabledChanged)

public:
    static constexpr double automaticCheckInterval = 86'400; // seconds
    static constexpr std::size_t historyLimit = 50;

    // What the service learns from outside itself, so tests can stand in for it.
    struct Environment {
        UserDefaults* defaults = nullptr;
        std::function<RunningApplication()> runningApplication;
        std::function<double()> secondsSince1970;
        // The running application folder; nothing (or no function) outside one.
        std::function<std::optional<QString>()> bundlePath;
        // The service's storage folder (receipt, tool records, "Tools", "ToolStaging").
        QString storageFolder;
        HostUpdateRecoveryLimits recoveryLimits;
        // Starts the update installer detached from this process; its process number, or
        // the English reason it could not start.
        std::function<Expected<qint64, QString>(const QString& program, const QStringList& arguments)> startInstaller;
        // This process's number, which the update installer is given to end it.
        std::function<qint64()> processId;
        // Asks the application to end the ordinary way (no complete quit): the shell closes
        // its windows and stays in the tray until the update installer ends the process.
        std::function<void()> requestTermination;
        // The companion tools and their start-up steps (package-journal recovery and
        // installed records); left out, the service has none.
        std::optional<CompanionTools::Environment> companionTools;
    };
    // The running program's bundle, system and clock, with the standard defaults.
    static Environment systemEnvironment();
    // How the shared service asks the application to end; set once by the program.
    static void setApplicationTerminationRequest(std::function<void()> request);

    explicit ToolStore(Environment environment, QObject* parent = nullptr);
    ~ToolStore() override;

    static ToolStore& shared();

    // The start-up steps that follow construction, in this order: recovery of an
    // interrupted update through the update installer, the update receipt, then the
    // companion tools' steps. File and process work runs on pool threads, so the GUI
    // thread never waits for it; each step publishes its result before the next starts.
    // Runs once; a later call waits for that run to end.
    QCoro::Task<void> finishStartUp();
    bool hasFinishedStartUp() const { return startUp_ == StartUp::finished; }

    // "host-update-receipt.json" in the storage folder.
    QString receiptPath() const;
    const QString& storageFolder() const { return environment_.storageFolder; }

    // Runs the release check when automatic updates are on and the last finished check
    // is at least a day old (or never happened).
    QCoro::Task<void> checkForAppUpdateIfDue();
    // Fetches and judges the release catalog; a second call while one runs returns at once.
    QCoro::Task<void> checkForAppUpdate();
    // Downloads and verifies the offered release; returns at once when nothing is offered
    // or a download runs.
    QCoro::Task<void> downloadAppUpdate();
    // Deletes a pending archive and forgets the offered release; a state waiting for
    // confirmation becomes idle. The status line stays.
    void discardDownloadedAppUpdate();
    // Checks the pending update once more on this side (on a pool thread), writes the
    // update receipt, starts the update installer inside the running bundle and asks the
    // application to end. A refusal changes nothing and leaves the update pending; a
    // failed start of the installer removes the receipt and sets the failed state.
    QCoro::Task<Expected<void, ToolStoreError>> installDownloadedAppUpdate();

    // The tools catalog, standalone installs and installed tool records; nothing when the
    // environment had none.
    CompanionTools* companionTools() const { return companionTools_; }

    const std::optional<QString>& appUpdateMessage() const { return appUpdateMessage_; }
    QString appUpdateMessageText() const { return appUpdateMessage_.value_or(QString()); }
    const HostUpdateFlowState& hostUpdateState() const { return hostUpdateState_; }
    bool isCheckingAppUpdate() const { return isCheckingAppUpdate_; }
    const std::optional<AppReleaseDocument>& availableAppUpdate() const { return availableAppUpdate_; }
    bool isDownloadingAppUpdate() const { return isDownloadingAppUpdate_; }
    double appUpdateProgress() const { return appUpdateProgress_; }
    const std::optional<PendingAppUpdate>& pendingAppUpdate() const { return pendingAppUpdate_; }
    const std::vector<AppReleaseRecord>& appReleaseHistory() const { return appReleaseHistory_; }
    bool automaticAppUpdatesEnabled() const { return automaticAppUpdatesEnabled_; }
    // Publishes the value and always stores it, also when it did not change.
    void setAutomaticAppUpdatesEnabled(bool enabled);

Q_SIGNALS:
    void appUpdateMessageChanged();
    void hostUpdateStateChanged();
    void isCheckingAppUpdateChanged();
    void availableAppUpdateChanged();
    void appReleaseHistoryChanged();
    void isDownloadingAppUpdateChanged();
    void appUpdateProgressChanged();
    void pendingAppUpdateChanged();
    void automaticAppUpdatesEnabledChanged();
    void startUpFinished();

private:
    enum class StartUp { notStarted, running, finished };
    // The start-up steps of the update flow (their order is the service's start-up order).
    QCoro::Task<void> recoverInterruptedHostUpdateIfNeeded();
    QCoro::Task<void> reconcileHostUpdateReceipt();
    void publish(const HostUpdateStartUpResult& result);
    std::optional<QString> runningBundlePath() const;

    enum class CheckOutcome { sourceFailure, notConfigured, noRelease, untrusted, incomplete, newer, current };

    void finishCheck(CheckOutcome outcome, const std::optional<AppReleaseDocument>& release,
                     const RunningApplication& running);
    void recordAppUpdateCheck(const QString& result, const RunningApplication& running);
    void setAppUpdateMessage(std::optional<QString> message);
    void setHostUpdateState(HostUpdateFlowState state);
    void setCheckingAppUpdate(bool checking);
    void setAvailableAppUpdate(std::optional<AppReleaseDocument> release);
    void setDownloadingAppUpdate(bool downloading);
    void setAppUpdateProgress(double progress);
    void setPendingAppUpdate(std::optional<PendingAppUpdate> pending);

    Environment environment_;
    QNetworkAccessManager* network_ = nullptr;

    std::optional<QString> appUpdateMessage_;
    HostUpdateFlowState hostUpdateState_;
    std::vector<AppReleaseRecord> appReleaseHistory_;
    bool isCheckingAppUpdate_ = false;
    std::optional<AppReleaseDocument> availableAppUpdate_;
    bool automaticAppUpdatesEnabled_ = false;
    bool isDownloadingAppUpdate_ = false;
    double appUpdateProgress_ = 0;
    std::optional<PendingAppUpdate> pendingAppUpdate_;
    StartUp startUp_ = StartUp::notStarted;
    CompanionTools* companionTools_ = nullptr;
};

} // namespace kelmar
