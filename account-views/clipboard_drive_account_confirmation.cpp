/*
 * Builds the account-confirmation prompt: a bold question label above two buttons whose clicks run
 * the summary's confirmAccount and declineAccount actions. The widget keeps the summary through a
 * guarded pointer and calls refresh on each of its changed signals. refresh sets the visibility,
 * the question text, the screen-reader descriptions and whether each button is enabled, all from
 * the pending e-mail and the actions.
 */
#include "account-views/clipboard_drive_account_confirmation.h"

#include "account-views/clipboard_drive_summary.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

ClipboardDriveAccountConfirmation::ClipboardDriveAccountConfirmation(ClipboardDriveSummary& drive, QWidget* parent)
    : QWidget(parent), drive_(&drive)
{
    setObjectName(QStringLiteral("clipboard-drive-confirm-account"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    question_ = ClipboardSettingsStyle::label(QString(), ClipboardSettingsStyle::TextStyle::body, false, this);
    question_->setObjectName(QStringLiteral("clipboard-drive-confirm-question"));
    // The e-mail is placed into the question, so plain text keeps any markup characters in an
    // address from being rendered.
    question_->setTextFormat(Qt::PlainText);
    QFont font = question_->font();
    font.setWeight(QFont::DemiBold);
    question_->setFont(font);
    layout->addWidget(question_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    confirm_ = new QPushButton(ClipboardL10n::string("Back Up"), this);
    confirm_->setObjectName(QStringLiteral("clipboard-drive-confirm"));
    // Neither answer becomes a dialog's default button, so pressing Return elsewhere cannot
    // confirm or decline an account.
    confirm_->setAutoDefault(false);
    ClipboardSettingsStyle::makeProminent(confirm_);
    decline_ = new QPushButton(ClipboardL10n::string("Not This Account"), this);
    decline_->setObjectName(QStringLiteral("clipboard-drive-decline"));
    decline_->setAutoDefault(false);
    buttons->addWidget(confirm_);
    buttons->addWidget(decline_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // `drive_` becomes null if the summary is deleted, and an empty action means nothing to run,
    // so both are checked on each click.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().confirmAccount)
            drive_->actions().confirmAccount();
    });
    connect(decline_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().declineAccount)
            drive_->actions().declineAccount();
    });
    // refresh runs after every change and once at once, so the prompt is correct from the start.
    connect(&drive, &ClipboardDriveSummary::changed, this, &ClipboardDriveAccountConfirmation::refresh);
    refresh();
}

void ClipboardDriveAccountConfirmation::refresh()
{
    const QString email = drive_ ? drive_->pendingAccountEmail() : QString();
    // An empty e-mail, including the one used when the summary is gone, hides the whole prompt;
    // the early return leaves the previous text in place.
    setVisible(!email.isEmpty());
    if (email.isEmpty())
        return;
    const QString text = ClipboardL10n::format("Back up to %@?", email);
    ClipboardWrappingText::setText(*question_, text);
    // Each answer says which account it is about to a screen reader.
    confirm_->setAccessibleDescription(text);
    decline_->setAccessibleDescription(text);
    // Each answer is enabled only while its action is set, e.g. a summary that has state but no
    // actions yet shows two disabled buttons.
    confirm_->setEnabled(static_cast<bool>(drive_->actions().confirmAccount));
    decline_->setEnabled(static_cast<bool>(drive_->actions().declineAccount));
}

} // namespace kelmar

#include "moc_clipboard_drive_account_confirmation.cpp"
