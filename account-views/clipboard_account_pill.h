#pragma once

#include "account/reel_cloud_records.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

namespace kelmar {

class ReelCloudAccount;

// The capsule button in the main window's header: signed in, the account's initial in
// a tinted circle, its name on one line and a green "Connected" dot; signed out, a
// person symbol and "Sign In". Every click runs the open action.
class ClipboardAccountPill final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int pillHeight = 28;
    static constexpr int maximumWidth = 210;

    ClipboardAccountPill(ReelCloudAccount& account, std::function<void()> open, QWidget* parent = nullptr);

    // The name shown: the user's name when not empty, else the e-mail address.
    static QString displayName(const ReelCloudUser& user);
    // The first user-perceived character of the name, upper-cased; empty for an empty name.
    static QString initial(const QString& name);

    // The text beside the symbol or initial.
    QString title() const;
    // The title as it shows: whole, or (a long name) its start and "…".
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The room the title has.
    int titleWidth() const;

    QPointer<ReelCloudAccount> account_;
    std::optional<ReelCloudUser> user_;
};

} // namespace kelmar
