#pragma once

#include "account/reel_cloud_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelmar {

class ReelCloudAccount;

// The fixed-size sheet listing the devices the signed-in account has logged in on: the
// machine, platform and sign-in method, where from, when, and which one is this
// computer. It asks the account service once, when first shown; it never signs a device
// out. A failure shows as one line under the list, and the sheet stays open.
class ClipboardLoginDevicesSheet final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int sheetHeight = 360;

    ClipboardLoginDevicesSheet(ReelCloudAccount& account, std::function<void()> dismiss, QWidget* parent = nullptr);

    const QList<ReelLoginDevice>& devices() const { return devices_; }
    QString error() const { return error_; }
    bool loaded() const { return loaded_; }

    // The second line of a row: platform, a middle dot and the sign-in method.
    static QString platformLine(const ReelLoginDevice& device);
    // The login time in the system locale's short date and time.
    static QString loginTimeText(const ReelLoginDevice& device);

Q_SIGNALS:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load();
    void rebuildRows();
    void retranslate();

    QPointer<ReelCloudAccount> account_;
    std::function<void()> dismiss_;
    QList<ReelLoginDevice> devices_;
    QString error_;
    bool started_ = false;
    bool loaded_ = false;
    QFrame* divider_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* done_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace kelmar
