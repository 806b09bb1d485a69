#pragma once

#include "account-views/clipboard_drive_summary.h"
#include "account/reel_cloud_records.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>

namespace kelmar {

class ReelCloudAccount;

// The one-line button in the history window's footer: the account and backup state in
// a word and the account's e-mail address ("On this computer" when signed out). A click
// posts the show-account notification, on which the main window shows the account sheet.
class ClipboardAccountFooterButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int maximumWidth = 320;

    ClipboardAccountFooterButton(ReelCloudAccount& account, ClipboardDriveSummary& drive, QWidget* parent = nullptr);

    // The line shown; it is built from data and not translated.
    static QString title(const std::optional<ReelCloudUser>& user, const ClipboardDriveSummary::State& drive);
    // "checkmark.icloud" when signed in with Drive connected, else "lock.shield".
    static QString symbolName(const std::optional<ReelCloudUser>& user, const ClipboardDriveSummary::State& drive);

    QString title() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<ReelCloudAccount> account_;
    QPointer<ClipboardDriveSummary> drive_;
};

} // namespace kelmar
