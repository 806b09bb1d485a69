/*
 * Shows the app's update state from ToolStore and lets the user check, download, install or
 * discard updates. The constructor builds all widgets once. refresh then derives every visibility,
 * enabled state and text from the store and from the shared install-error slot, and it runs again
 * on each store change signal, so no update state is kept in the widgets. An install goes through
 * startDownloadThenConfirm, or straight to showInstallConfirmation when an archive is already
 * pending, and then on to startInstall. The coroutines there hold a QPointer to the section and a
 * pointer to the store, so they can finish after the section is gone. The install-error slot is
 * shared with whoever built the section, so a failure recorded late still appears in the next
 * section built with the same slot.
 */
#include "updates-views/clipboard_updates_section.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_settings_card.h"
#include "settings/clipboard_settings_sections.h"
#include "platform/log_categories.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"
#include "widgets/clipboard_wrapping_text.h"
#include "updates/tool_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// The red of a failure line, made readable over the section's background.
QColor failureRed(const QWidget* widget)
{
    // A window lightness below 0.5 counts as dark. Dark backgrounds get the lighter red and light
    // backgrounds the deeper one.
    const QColor background = widget->palette().color(QPalette::Window);
    const bool dark = background.lightnessF() < 0.5;
    return dark ? QColor(0xFF, 0x6B, 0x60) : QColor(0xC4, 0x1E, 0x14);
}

QPushButton* button(const QString& title, const char* name, QWidget* parent)
{
    auto* push = new QPushButton(title, parent);
    push->setObjectName(QString::fromLatin1(name));
    push->setFont(ClipboardSettingsStyle::font(push, 12));
    // Screen readers get the same text as the visible title.
    push->setAccessibleName(title);
    return push;
}

// A row that keeps its buttons at their natural width on the leading side.
QWidget* buttonRow(QWidget* parent, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : buttons) {
        // The buttons are reparented into the row, so the row owns them.
        widget->setParent(row);
        layout->addWidget(widget);
    }
    // The stretch after the buttons takes the spare width, so the buttons keep their natural size
    // on the leading side.
    layout->addStretch(1);
    return row;
}

} // namespace

ClipboardUpdatesSection::ClipboardUpdatesSection(ToolStore& store, QWidget* parent, ClipboardUpdateInstallError installError)
    : QWidget(parent), store_(store),
      updateInstallError_(installError ? std::move(installError) : std::make_shared<std::optional<QString>>())
{
    setObjectName(QStringLiteral("clipboard-updates"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* version = ClipboardSettingsStyle::label(
        ClipboardL10n::format("Version %@", ClipboardSettingsSections::marketingVersion()), TextStyle::body, false, this);
    version->setObjectName(QStringLiteral("clipboard-updates-version"));
    layout->addWidget(version);

    // toggleRow fills automatic_ through its last argument, so automatic_ can only be used after
    // this call.
    layout->addWidget(ClipboardSettingsCard::toggleRow(ClipboardL10n::string("Automatic update checks"),
                                                       store_.automaticAppUpdatesEnabled(), this, &automatic_));
    automatic_->setObjectName(QStringLiteral("clipboard-updates-automatic"));
    // Only a change made here to on checks; showing the section does not.
    connect(automatic_, &ClipboardSwitch::toggled, this, [this](bool on) {
        store_.setAutomaticAppUpdatesEnabled(on);
        if (on)
            (void)store_.checkForAppUpdateIfDue();
    });

    check_ = button(ClipboardL10n::string("Check for Updates"), "clipboard-updates-check", this);
    connect(check_, &QPushButton::clicked, this, &ClipboardUpdatesSection::startCheck);
    layout->addWidget(buttonRow(this, {check_}));

    // This row holds the spinner and its text, and refresh shows it only while a check runs.
    checking_ = new QWidget(this);
    checking_->setObjectName(QStringLiteral("clipboard-updates-checking"));
    auto* checkingLayout = new QHBoxLayout(checking_);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    checkingLayout->setSpacing(8);
    auto* spinner = new QProgressBar(checking_);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedWidth(80);
    checkingLayout->addWidget(spinner);
    checkingLayout->addWidget(
        ClipboardSettingsStyle::label(ClipboardL10n::string("Checking for updates…"), TextStyle::body, false, checking_), 1);
    layout->addWidget(checking_);

    available_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    available_->setObjectName(QStringLiteral("clipboard-updates-available"));
    layout->addWidget(available_);
    installPending_ = button(ClipboardL10n::string("Install Update"), "clipboard-updates-install-pending", this);
    ClipboardSettingsStyle::makeProminent(installPending_);
    connect(installPending_, &QPushButton::clicked, this, &ClipboardUpdatesSection::showInstallConfirmation);
    discard_ = button(ClipboardL10n::string("Discard Download"), "clipboard-updates-discard", this);
    connect(discard_, &QPushButton::clicked, this, [this] { store_.discardDownloadedAppUpdate(); });
    installAvailable_ = button(ClipboardL10n::string("Install Update"), "clipboard-updates-install-available", this);
    // This button appears when no archive is pending: it downloads first and asks for confirmation
    // afterwards.
    connect(installAvailable_, &QPushButton::clicked, this, &ClipboardUpdatesSection::startDownloadThenConfirm);
    layout->addWidget(buttonRow(this, {installPending_, discard_, installAvailable_}));

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("clipboard-updates-progress"));
    // refresh scales the store's progress fraction by 1000: 0.375 becomes 375 of 1000.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);

    message_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    message_->setObjectName(QStringLiteral("clipboard-updates-message"));
    layout->addWidget(message_);
    error_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    error_->setObjectName(QStringLiteral("clipboard-updates-error"));
    layout->addWidget(error_);

    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Updates retain this app’s saved history and settings. Only verified releases from the "
                              "official source can be installed."),
        TextStyle::caption, true, this));

    // Any of these changes redraws the whole section, because refresh recomputes everything.
    for (auto signal : {&ToolStore::isCheckingAppUpdateChanged, &ToolStore::isDownloadingAppUpdateChanged,
                        &ToolStore::availableAppUpdateChanged, &ToolStore::pendingAppUpdateChanged,
                        &ToolStore::appUpdateProgressChanged, &ToolStore::appUpdateMessageChanged,
                        &ToolStore::automaticAppUpdatesEnabledChanged})
        connect(&store_, signal, this, &ClipboardUpdatesSection::refresh);
    // The first refresh shows the current state before any signal arrives.
    refresh();
}

void ClipboardUpdatesSection::refresh()
{
    const bool checking = store_.isCheckingAppUpdate();
    const bool downloading = store_.isDownloadingAppUpdate();
    const auto& available = store_.availableAppUpdate();
    const bool pending = store_.pendingAppUpdate().has_value();

    if (automatic_->isChecked() != store_.automaticAppUpdatesEnabled()) {
        // Blocking signals keeps this sync from firing the toggled handler, which would write the
        // setting back to the store and might start a check.
        const QSignalBlocker quiet(automatic_);
        automatic_->setChecked(store_.automaticAppUpdatesEnabled());
    }
    check_->setEnabled(!checking && !downloading);
    checking_->setVisible(checking);
    available_->setVisible(available.has_value());
    if (available)
        ClipboardWrappingText::setText(*available_, ClipboardL10n::format("Version %@ is available", available->version));
    // An available update with a downloaded archive offers Install and Discard. Without an archive
    // only the downloading Install button shows, so the two Install buttons never appear together.
    installPending_->setVisible(available && pending);
    discard_->setVisible(available && pending);
    installAvailable_->setVisible(available && !pending);
    installAvailable_->setEnabled(!downloading);
    progress_->setVisible(downloading);
    progress_->setValue(static_cast<int>(store_.appUpdateProgress() * 1000));
    const auto& message = store_.appUpdateMessage();
    message_->setVisible(message.has_value());
    // The text is set even when there is no message, so an old message does not come back the next
    // time the label is shown.
    ClipboardWrappingText::setText(*message_, message ? ClipboardL10n::message(*message) : QString());
    const std::optional<QString>& installError = *updateInstallError_;
    error_->setVisible(installError.has_value());
    // The red is picked on every refresh, so it follows the background the section has at that
    // moment.
    if (installError) {
        ClipboardWrappingText::setText(*error_, ClipboardL10n::message(*installError));
        QPalette palette = error_->palette();
        setEnabledColor(palette, QPalette::WindowText, failureRed(this));
        error_->setPalette(palette);
    }
}

void ClipboardUpdatesSection::startCheck()
{
    (void)store_.checkForAppUpdate();
}

void ClipboardUpdatesSection::startDownloadThenConfirm()
{
    // The download runs to its end even when the section goes; only then is the
    // confirmation shown, and only when the archive was verified.
    QPointer<ClipboardUpdatesSection> section(this);
    ToolStore* store = &store_;
    // The pointers are passed as parameters, not captures, so they live in the coroutine frame
    // after this function returns.
    [](QPointer<ClipboardUpdatesSection> section, ToolStore* store) -> QCoro::Task<void> {
        co_await store->downloadAppUpdate();
        // The section may be gone after the await. A download that left no pending archive shows
        // no dialog.
        if (section && store->pendingAppUpdate())
            section->showInstallConfirmation();
    }(section, store);
}

void ClipboardUpdatesSection::showInstallConfirmation()
{
    // While confirmation_ is set, another request returns here, so repeated clicks open no second
    // dialog.
    if (confirmation_)
        return;
    auto* confirmation = new QMessageBox(this);
    confirmation->setObjectName(QStringLiteral("clipboard-updates-confirmation"));
    confirmation->setIcon(QMessageBox::Question);
    // A dialog is a window of its own: it is dressed in the theme like every window.
    new ClipboardAppearanceModifier(confirmation);
    confirmation->setText(ClipboardL10n::string("Install the verified update and restart the app?"));
    QPushButton* install = confirmation->addButton(ClipboardL10n::string("Install Update"), QMessageBox::AcceptRole);
    QPushButton* cancel = confirmation->addButton(ClipboardL10n::string("Cancel"), QMessageBox::RejectRole);
    confirmation->setDefaultButton(install);
    confirmation->setEscapeButton(cancel);
    // The dialog deletes itself once it is closed.
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    // Only the Install button starts the install; Cancel and Escape just close the dialog.
    connect(confirmation, &QMessageBox::buttonClicked, this, [this, install](QAbstractButton* clicked) {
        if (clicked == install)
            startInstall();
    });
    confirmation_ = confirmation;
    // open() shows the dialog window-modal and returns at once; the answer arrives through
    // buttonClicked.
    confirmation->open();
}

void ClipboardUpdatesSection::startInstall()
{
    QPointer<ClipboardUpdatesSection> section(this);
    ToolStore* store = &store_;
    // The failure is recorded even when the section was left meanwhile: the next one shows it.
    [](QPointer<ClipboardUpdatesSection> section, ToolStore* store, ClipboardUpdateInstallError error) -> QCoro::Task<void> {
        const Expected<void, ToolStoreError> installed = co_await store->installDownloadedAppUpdate();
        if (installed)
            co_return;
        qCWarning(lcUpdatesViews) << "The update could not be installed:" << installed.error().description();
        // A live section records the error and redraws. Otherwise the shared slot is written
        // directly, and the next section built with it shows the error on its first refresh.
        if (section)
            section->setInstallError(installed.error().description());
        else
            *error = installed.error().description();
    }(section, store, updateInstallError_);
}

void ClipboardUpdatesSection::setInstallError(const QString& englishText)
{
    *updateInstallError_ = englishText;
    refresh();
}

} // namespace kelmar

#include "moc_clipboard_updates_section.cpp"
