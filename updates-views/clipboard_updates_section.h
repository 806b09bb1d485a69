#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "settings/clipboard_settings_services.h"

#include <optional>

class QLabel;

class QProgressBar;
class QPushButton;

namespace kelmar {

class ClipboardSwitch;
class ToolStore;

// The "Updates" section of the Settings sheet: the running version, the automatic-check
// switch, a manual check, the download of a newer verified release, the confirmation
// before it is installed, the service's status line and the last install failure in red.
// Everything shown follows the update service's published properties; every action is
// one call into the service, and its work runs on even when the sheet closes.
class ClipboardUpdatesSection final : public QWidget {
    Q_OBJECT

public:
    // `installError` is the install failure shown and recorded, kept by the Settings content
    // beyond this section; none gives the section its own.
    explicit ClipboardUpdatesSection(ToolStore& store, QWidget* parent = nullptr,
                                     ClipboardUpdateInstallError installError = nullptr);

    // The install confirmation while it is shown; nothing otherwise.
    QMessageBox* installConfirmation() const { return confirmation_; }
    const std::optional<QString>& updateInstallError() const { return *updateInstallError_; }
    // Shows the English text of a failed install, in red, until the Settings sheet is shown anew.
    void setInstallError(const QString& englishText);

private:
    void refresh();
    void showInstallConfirmation();
    void startCheck();
    void startDownloadThenConfirm();
    void startInstall();

    ToolStore& store_;
    ClipboardSwitch* automatic_ = nullptr;
    QPushButton* check_ = nullptr;
    QWidget* checking_ = nullptr;
    QLabel* available_ = nullptr;
    QPushButton* installPending_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* installAvailable_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* error_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    ClipboardUpdateInstallError updateInstallError_;
};

} // namespace kelmar
