#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace kelmar {

class ClipboardAccountService;
class ReelCloudAccount;

// The translated notice that the signed-in account is kept for this session only; empty
// while signed out or kept for later sessions. It tells the account's state rather than
// an action's outcome: every screen that shows the account signed in shows it, each time
// it is shown, for as long as it holds.
QString sessionOnlyNotice(const ReelCloudAccount* account);
// A text (a tooltip, an accessible description) followed by that notice on a line of its
// own, when there is one.
QString withSessionOnlyNotice(const QString& text, const ReelCloudAccount* account);

// What of the account's shared status texts one screen shows. The service's browser
// message and the engine's message belong to the whole program, but a screen shows only
// the texts written since it was last shown anew: the outcome of an action taken on one
// screen does not come back on another later as if it were new. The one exception is a
// failed start-up restore, which tells the state of the account rather than an action's
// outcome: every screen shows it until another text replaces it.
class ClipboardAccountStatusScope final : public QObject {
    Q_OBJECT

public:
    explicit ClipboardAccountStatusScope(ClipboardAccountService& service, QObject* parent = nullptr);

    // The screen is shown anew: what was said before is no longer its news.
    void begin();
    // The service's browser message when written since begin(), else empty.
    QString browserMessage() const;
    // The engine's message when written since begin() (or telling a failed restore), else empty.
    QString engineMessage() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<ClipboardAccountService> service_;
    bool browserMessageIsNew_ = false;
    bool engineMessageIsNew_ = false;
};

} // namespace kelmar
