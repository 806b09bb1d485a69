#pragma once

#include "platform/settings_registry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardModel;
class ClipboardSwitch;

// The "General" section: start-up and window preferences, the interface language, a live
// monitoring switch and the phone-photo permission. Every control writes its user default
// the moment it changes; the launch-at-login switch also applies the preference through
// the settings services and shows the returned status, the taskbar switch tells the
// application shell, and the monitoring switch starts or stops capture.
class ClipboardGeneralSettings final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString launchStatus READ launchStatus NOTIFY launchStatusChanged)

public:

    explicit ClipboardGeneralSettings(ClipboardModel& model, QWidget* parent = nullptr);

    // The English status of the last launch-at-login application; empty before the first.
    QString launchStatus() const { return launchStatus_; }

    QComboBox* languagePicker() const { return language_; }
    ClipboardSwitch* launchAtLoginSwitch() const { return launchAtLogin_; }
    QLabel* launchStatusLabel() const { return launchStatusLabel_; }
    ClipboardSwitch* showInDockSwitch() const { return showInDock_; }
    ClipboardSwitch* allowFullScreenSwitch() const { return allowFullScreen_; }
    QComboBox* copyActivationPicker() const { return copyActivation_; }
    ClipboardSwitch* monitorNowSwitch() const { return monitorNow_; }
    ClipboardSwitch* monitorAtLaunchSwitch() const { return monitorAtLaunch_; }
    ClipboardSwitch* copySoundSwitch() const { return copySound_; }
    QPushButton* photoAccessButton() const { return photoAccess_; }
    QWidget* permissionsCard() const { return permissionsCard_; }

Q_SIGNALS:
    void launchStatusChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildStartupCard();
    QWidget* buildMonitoringCard();
    QWidget* buildPermissionsCard();
    void applyLaunchPreferences();
    void setLaunchStatus(const QString& status);
    void refreshMonitoring();
    void refreshPhotoAccess();

    ClipboardModel& model_;
    QString launchStatus_;
    quint64 launchRequest_ = 0;
    bool appeared_ = false;

    QComboBox* language_ = nullptr;
    ClipboardSwitch* launchAtLogin_ = nullptr;
    QLabel* launchStatusLabel_ = nullptr;
    ClipboardSwitch* showInDock_ = nullptr;
    ClipboardSwitch* allowFullScreen_ = nullptr;
    QComboBox* copyActivation_ = nullptr;
    ClipboardSwitch* monitorNow_ = nullptr;
    ClipboardSwitch* monitorAtLaunch_ = nullptr;
    ClipboardSwitch* copySound_ = nullptr;
    QWidget* permissionsCard_ = nullptr;
    QPushButton* photoAccess_ = nullptr;
};

} // namespace kelmar
