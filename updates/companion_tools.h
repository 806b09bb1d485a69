#pragma once

#include "updates/installed_tool_record.h"
#include "updates/tool_catalog.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kelmar {

class UserDefaults;

// The companion-tools half of the update service: the vendor's tools catalog, the
// standalone applications installed into ~/Applications, and the records and package
// journals of the bundles in the service's Tools folder. It lives on the GUI thread;
// each operation reports only through its published properties and never throws.
class CompanionTools final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString catalogError READ catalogErrorText NOTIFY catalogErrorChanged)
    Q_PROPERTY(bool isInstallingStandalone READ isInstallingStandalone NOTIFY isInstallingStandaloneChanged)
    Q_PROPERTY(QString standaloneInstallMessage READ standaloneInstallMessageText NOTIFY standaloneInstallMessageChanged)

public:
    static constexpr const char* catalogFileName = "tools-catalog.json";
    static constexpr const char* recordsFileName = "installed-tools.json";
    static constexpr const char* toolsFolderName = "Tools";

    // What the service learns from outside itself, so tests can stand in for it.
    struct Environment {
        UserDefaults* defaults = nullptr; // the release host setting
        QString storageFolder;            // the update service's folder
        QString applicationsFolder;       // where standalone applications go: ~/Applications
        QString systemApplicationsFolder = QStringLiteral("/Applications");
        QString temporaryFolder;          // private; holds the staging folders
        std::function<QString()> appVersion;
        std::function<QString()> systemVersion;
        std::function<QString()> architecture;
        // The signing team of the running application; nothing when it has none.
        std::function<std::optional<QString>()> hostDeveloperTeamID;
        std::function<double()> secondsSince1970;
    };
    static Environment systemEnvironment(const QString& storageFolder);

    explicit CompanionTools(Environment environment, QObject* parent = nullptr);
    ~CompanionTools() override;

    // The start-up steps, in order: recovery of interrupted package swaps in the Tools
    // folder (problems become the install message), loading the records, and rebuilding
    // them from the bundles on disk. The folder work runs on pool threads.
    QCoro::Task<void> startUp();

    // Downloads and checks the tools catalog; a second call while one runs returns at once.
    QCoro::Task<void> refreshCatalog();
    // Installs one of the vendor's standalone applications into ~/Applications; a second
    // call while one runs returns at once.
    QCoro::Task<void> installStandaloneApplication(QString applicationID);

    const std::vector<CatalogTool>& tools() const { return tools_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& catalogError() const { return catalogError_; }
    QString catalogErrorText() const { return catalogError_.value_or(QString()); }
    const QMap<QString, InstalledToolRecord>& installed() const { return installed_; }
    bool isInstallingStandalone() const { return isInstallingStandalone_; }
    const std::optional<QString>& standaloneInstallMessage() const { return standaloneInstallMessage_; }
    QString standaloneInstallMessageText() const { return standaloneInstallMessage_.value_or(QString()); }

    // Installs a staged module archive of the catalog into the Tools folder through the
    // journaled package swap, recording it; on a failure the previous record is put back.
    // Returns the outcome text. Nothing in the program downloads modules yet.
    Expected<QString, ToolStoreError> installArchive(const QString& archivePath, const CatalogTool& tool);

    // The records of installed-tools.json; empty when it cannot be read.
    QMap<QString, InstalledToolRecord> loadInstalledRecords() const;
    // Adds or refreshes a record for every trusted bundle in the Tools folder; never
    // removes one. Writes the file only when a record changed.
    QCoro::Task<void> reconcileInstalledRecordsFromDisk();

Q_SIGNALS:
    void toolsChanged();
    void isLoadingChanged();
    void catalogErrorChanged();
    void installedChanged();
    void isInstallingStandaloneChanged();
    void standaloneInstallMessageChanged();

private:
    QString toolsFolder() const;
    Expected<void, QString> saveInstalledRecords() const;
    bool publishCachedCatalog();
    void setTools(std::vector<CatalogTool> tools);
    void setLoading(bool loading);
    void setCatalogError(std::optional<QString> error);
    void setInstallingStandalone(bool installing);
    void setStandaloneInstallMessage(std::optional<QString> message);

    Environment environment_;
    QNetworkAccessManager* network_ = nullptr;
    std::vector<CatalogTool> tools_;
    bool isLoading_ = false;
    std::optional<QString> catalogError_;
    QMap<QString, InstalledToolRecord> installed_;
    bool isInstallingStandalone_ = false;
    std::optional<QString> standaloneInstallMessage_;
};

} // namespace kelmar
