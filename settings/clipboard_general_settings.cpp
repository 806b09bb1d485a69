/*
 * Builds the "General" settings section as a column of three cards: start-up and window,
 * monitoring and feedback, and permissions. Each control starts from its stored default or live
 * state and writes back as soon as the user changes it. The model's message signal and the
 * photo-access signal keep the monitoring switch and the permissions card in step with capture.
 * Launch at login is applied asynchronously through the settings services. Only the newest
 * request's answer reaches the status label, and the first time the section is shown it applies
 * once so the current state is visible.
 */
#include "settings/clipboard_general_settings.h"

#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_notification_center.h"
#include "appearance/clipboard_popup_direction.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_settings_card.h"
#include "settings/clipboard_settings_services.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// A picker row: the label on the leading side, the menu on the trailing side.
QWidget* pickerRow(const QString& label, QComboBox* picker, QWidget* parent)
{
    // The label gets stretch factor 1, so it takes all spare width and pushes the picker to the
    // trailing edge. The buddy link lets the label's mnemonic focus the picker. The picker is
    // reparented into the row and takes the label text as its accessible name.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* text = ClipboardSettingsStyle::label(label, TextStyle::body, false, row);
    text->setFont(ClipboardSettingsStyle::font(text, 12));
    text->setBuddy(picker);
    layout->addWidget(text, 1);
    picker->setParent(row);
    picker->setAccessibleName(label);
    picker->setFont(ClipboardSettingsStyle::font(picker, 12));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(picker, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The order here matters. permissionsCard_ must be assigned before refreshPhotoAccess runs,
// because that method shows or hides it. Both refresh calls come last, after every widget they
// touch exists.
ClipboardGeneralSettings::ClipboardGeneralSettings(ClipboardModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("clipboard-general-settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildStartupCard());
    layout->addWidget(buildMonitoringCard());
    // Kept in a member because refreshPhotoAccess hides or shows the whole card, not just its
    // button.
    permissionsCard_ = buildPermissionsCard();
    layout->addWidget(permissionsCard_);

    // Every model message re-reads the capture state into the monitoring switch. Photo-access
    // changes update the permissions card.
    connect(&model_, &ClipboardModel::messageChanged, this, &ClipboardGeneralSettings::refreshMonitoring);
    connect(&model_.capture().photoAccess(), &ClipboardPhotoAccess::hasIPhonePhotoAccessChanged, this, &ClipboardGeneralSettings::refreshPhotoAccess);
    refreshMonitoring();
    refreshPhotoAccess();
}

QWidget* ClipboardGeneralSettings::buildStartupCard()
{
    auto* card = new ClipboardSettingsCard(KELMAR_TEXT("Startup & Window"), this);

    // Created without a parent; pickerRow reparents it into its row.
    language_ = new QComboBox;
    keepPopupDirectionInStep(*language_);
    const QString stored = ClipboardLanguage::storedCode();
    // Each item's data is the language's raw value. The item whose raw value equals the stored
    // code becomes current, so a stored code matching the second language leaves index 1 selected.
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        language_->addItem(language.nativeName(), language.rawValue());
        if (language.rawValue() == stored)
            language_->setCurrentIndex(language_->count() - 1);
    }
    // A stored code that names no known language leaves nothing selected (index -1), so the picker
    // does not silently show the first language.
    if (!ClipboardLanguage::fromRawValue(stored))
        language_->setCurrentIndex(-1);
    // QComboBox::activated fires only on user choice, never on setCurrentIndex, so the initial
    // selection above writes nothing back.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        Settings::write(UserDefaults::standard(), Settings::language, language_->itemData(index).toString());
    });
    card->addRow(pickerRow(ClipboardL10n::string("Language"), language_, card));

    launchAtLogin_ =
        card->addToggle(ClipboardL10n::string("Open automatically at login"), Settings::read(UserDefaults::standard(), Settings::launchAtLogin));
    // Hidden until setLaunchStatus gives it non-empty text.
    launchStatusLabel_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, card);
    launchStatusLabel_->setObjectName(QStringLiteral("clipboard-launch-status"));
    launchStatusLabel_->hide();
    card->addRow(launchStatusLabel_);
    if (!ClipboardSettingsServices::services().applyLaunchPreferences) {
        // Without the launch-at-login service the switch cannot do anything: it says so.
        launchAtLogin_->setEnabled(false);
        setLaunchStatus(KELMAR_MESSAGE("Launch at login is not available in this build."));
    }
    // The default is written before the apply step starts, so anything that step reads from it
    // sees the switch's new state.
    connect(launchAtLogin_, &ClipboardSwitch::toggled, this, [this](bool on) {
        Settings::write(UserDefaults::standard(), Settings::launchAtLogin, on);
        applyLaunchPreferences();
    });

    showInDock_ = card->addToggle(ClipboardL10n::string("Show in the taskbar when the window is open"),
                                  Settings::read(UserDefaults::standard(), Settings::showInDock));
    // Besides storing the default, posts a named notification so the window shell can react to the
    // taskbar choice straight away.
    connect(showInDock_, &ClipboardSwitch::toggled, this, [](bool on) {
        Settings::write(UserDefaults::standard(), Settings::showInDock, on);
        ClipboardNotificationCenter::shared().post(
            QString::fromLatin1(ClipboardNotificationCenter::dockPreferenceChangedName));
    });

    allowFullScreen_ =
        card->addToggle(ClipboardL10n::string("Allow Full Screen"), Settings::read(UserDefaults::standard(), Settings::allowFullScreen));
    connect(allowFullScreen_, &ClipboardSwitch::toggled, this,
            [](bool on) { Settings::write(UserDefaults::standard(), Settings::allowFullScreen, on); });

    // The item data holds the stored choice strings, and the shown texts are translated, so
    // reading and writing go through the data and not the text.
    copyActivation_ = new QComboBox;
    keepPopupDirectionInStep(*copyActivation_);
    copyActivation_->addItem(ClipboardL10n::string("Double-click to copy"),
                             QString::fromLatin1(Settings::copyActivationChoices[0]));
    copyActivation_->addItem(ClipboardL10n::string("Single-click to copy"),
                             QString::fromLatin1(Settings::copyActivationChoices[1]));
    const QString activation = Settings::read(UserDefaults::standard(), Settings::dockCopyActivation);
    // If the stored value is neither choice, findData returns -1 and no item is selected.
    copyActivation_->setCurrentIndex(copyActivation_->findData(activation));
    connect(copyActivation_, &QComboBox::activated, this, [this](int index) {
        Settings::write(UserDefaults::standard(), Settings::dockCopyActivation, copyActivation_->itemData(index).toString());
    });
    card->addRow(pickerRow(ClipboardL10n::string("Tray popup action"), copyActivation_, card));
    return card;
}

QWidget* ClipboardGeneralSettings::buildMonitoringCard()
{
    auto* card = new ClipboardSettingsCard(KELMAR_TEXT("Monitoring & Feedback"), this);
    // Starts from what capture is doing right now, not from a stored default.
    monitorNow_ = card->addToggle(ClipboardL10n::string("Monitor clipboard now"), model_.capture().isMonitoring());
    connect(monitorNow_, &ClipboardSwitch::clicked, this, [this](bool on) {
        if (on)
            model_.startMonitoring();
        else
            model_.stopMonitoring();
        // The switch shows what capture does, which may differ from what was asked.
        refreshMonitoring();
    });
    // This switch only stores the default; nothing in this section starts capture from it.
    monitorAtLaunch_ = card->addToggle(ClipboardL10n::string("Start monitoring when the app opens"),
                                       Settings::read(UserDefaults::standard(), Settings::monitorAtLaunch));
    connect(monitorAtLaunch_, &ClipboardSwitch::toggled, this,
            [](bool on) { Settings::write(UserDefaults::standard(), Settings::monitorAtLaunch, on); });
    copySound_ = card->addToggle(ClipboardL10n::string("Play a sound when content is copied"),
                                 Settings::read(UserDefaults::standard(), Settings::copySound));
    connect(copySound_, &ClipboardSwitch::toggled, this,
            [](bool on) { Settings::write(UserDefaults::standard(), Settings::copySound, on); });
    return card;
}

QWidget* ClipboardGeneralSettings::buildPermissionsCard()
{
    auto* card = new ClipboardSettingsCard(KELMAR_TEXT("Permissions"), this);
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    // The symbol is tinted with the window-text palette role, so it follows the light or dark
    // surface.
    ClipboardThemedSymbol::setPixmap(*icon, QStringLiteral("iphone.and.arrow.forward"), 16,
                                     ClipboardThemedSymbol::role(QPalette::WindowText));
    layout->addWidget(icon);
    auto* title = ClipboardSettingsStyle::label(ClipboardL10n::string("iPhone Photo Access"), TextStyle::body, false, row);
    title->setFont(ClipboardSettingsStyle::font(title, 12));
    layout->addWidget(title, 1);
    // Left without text here; refreshPhotoAccess sets "Allow" or "Review" once the card is built.
    photoAccess_ = new QPushButton(row);
    photoAccess_->setFont(ClipboardSettingsStyle::font(photoAccess_, 12));
    // The outcome of the request comes back through hasIPhonePhotoAccessChanged, which the
    // constructor connects to refreshPhotoAccess.
    connect(photoAccess_, &QPushButton::clicked, this, [this] { model_.capture().photoAccess().requestIPhonePhotoAccess(photoAccess_); });
    layout->addWidget(photoAccess_);
    card->addRow(row);
    card->addRow(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Access is saved for future launches. You may be asked again if you revoke permission."),
        TextStyle::caption, true, card));
    return card;
}

// appeared_ limits this to the first show of this widget, so hiding and showing the section again
// does not re-apply.
void ClipboardGeneralSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    // Each new section shows the current state of launch at login.
    if (ClipboardSettingsServices::services().applyLaunchPreferences)
        applyLaunchPreferences();
}

// Each call takes a new number from launchRequest_. For example, switching on issues request 1 and
// switching off at once issues request 2. If the answer to 1 arrives after request 2 was issued,
// launchRequest_ is 2, so that answer is dropped.
void ClipboardGeneralSettings::applyLaunchPreferences()
{
    const auto& apply = ClipboardSettingsServices::services().applyLaunchPreferences;
    if (!apply)
        return;
    const quint64 request = ++launchRequest_;
    // The coroutine can resume after this widget is destroyed; the QPointer then reads null and
    // the status is not set.
    QPointer<ClipboardGeneralSettings> self(this);
    // self and request are coroutine parameters rather than lambda captures. Parameters are copied
    // into the coroutine frame, while captures would dangle once the temporary lambda object is
    // gone.
    auto task = [](QPointer<ClipboardGeneralSettings> self, quint64 request) -> QCoro::Task<> {
        const QString status = co_await ClipboardSettingsServices::services().applyLaunchPreferences();
        // Only the answer to the latest request is shown, and only while the section exists.
        if (self && self->launchRequest_ == request)
            self->setLaunchStatus(status);
    };
    // The completion callback is empty because the coroutine sets the status itself.
    QCoro::connect(task(self, request), this, [] {});
}

// Stores the English text for the launchStatus property and shows its translation in the label. An
// empty status hides the label, and every call emits launchStatusChanged.
void ClipboardGeneralSettings::setLaunchStatus(const QString& status)
{
    launchStatus_ = status;
    launchStatusLabel_->setText(ClipboardL10n::message(status));
    launchStatusLabel_->setVisible(!status.isEmpty());
    Q_EMIT launchStatusChanged();
}

// Signals are blocked so setting the switch from the model's state does not reach the start/stop
// handler again.
void ClipboardGeneralSettings::refreshMonitoring()
{
    const QSignalBlocker blocker(monitorNow_);
    monitorNow_->setChecked(model_.capture().isMonitoring());
}

// The button's text switches between "Allow Access…" and "Review Access…" depending on whether
// access is already held.
void ClipboardGeneralSettings::refreshPhotoAccess()
{
    // Where the phone's photo folder does not exist there is nothing to allow (access
    // given earlier can still be reviewed).
    permissionsCard_->setVisible(model_.capture().photoAccess().hasIPhonePhotoAccess() || ClipboardPhotoAccess::sharedPasteboardFolderExists());
    photoAccess_->setText(model_.capture().photoAccess().hasIPhonePhotoAccess() ? ClipboardL10n::string("Review Access…")
                                                        : ClipboardL10n::string("Allow Access…"));
}

} // namespace kelmar

#include "moc_clipboard_general_settings.cpp"
