#pragma once

#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardAccountService;
class ClipboardDriveSummary;
class ClipboardKelmarAccountSettings;
class ClipboardModel;

// The fixed-size in-window sheet that hosts the account and cloud-sync screen under a
// header ("Kelmar Account & Cloud Sync" and Done; Escape does what Done does).
class ClipboardAccountSheet final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 660;
    static constexpr int sheetHeight = 620;

    ClipboardAccountSheet(ClipboardModel& model, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ClipboardAccountSheet(ClipboardModel& model, ClipboardAccountService& service, ClipboardDriveSummary& drive,
                          std::function<void()> onDismiss, QWidget* parent = nullptr);

    ClipboardKelmarAccountSettings* settings() const { return settings_; }
    QPushButton* doneButton() const { return done_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dismiss();

    std::function<void()> onDismiss_;
    ClipboardKelmarAccountSettings* settings_ = nullptr;
    QPushButton* done_ = nullptr;
    QFrame* divider_ = nullptr;
};

} // namespace kelmar
