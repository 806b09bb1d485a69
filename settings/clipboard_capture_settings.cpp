/*
 * Lays out two settings cards. The first holds switches and a picker for what is saved and in
 * which order. The second holds the screenshot source: a default-folder switch, the folder's kind
 * and path, a missing-folder note and buttons to choose or reset the folder. Folder changes go
 * through the model's capture object; the widget stores no folder itself. refresh re-reads the
 * folder state and redraws the second card at construction, after the default switch is clicked
 * and whenever the capture object reports a new folder path.
 */
#include "settings/clipboard_capture_settings.h"

#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_popup_direction.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_screenshot_preferences.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_setting_binding.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_wrapping_text.h"
#include "widgets/clipboard_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

using ClipboardSettingsStyle::TextStyle;

ClipboardCaptureSettings::ClipboardCaptureSettings(ClipboardModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("clipboard-capture-settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* capture = new ClipboardSettingsCard(KELMAR_TEXT("Capture & History"), this);
    savesText_ = capture->addToggle(ClipboardL10n::string("Save plain text"), Settings::saveText);
    savesRichText_ = capture->addToggle(ClipboardL10n::string("Save rich text"), Settings::saveRichText);
    savesImages_ = capture->addToggle(ClipboardL10n::string("Save images"), Settings::saveImages);

    auto* orderRow = new QWidget(capture);
    auto* orderLayout = new QHBoxLayout(orderRow);
    orderLayout->setContentsMargins(0, 0, 0, 0);
    auto* orderLabel = ClipboardSettingsStyle::label(ClipboardL10n::string("History order"), TextStyle::body, false, orderRow);
    orderLabel->setFont(ClipboardSettingsStyle::font(orderLabel, 12));
    orderLayout->addWidget(orderLabel, 1);
    order_ = new QComboBox(orderRow);
    keepPopupDirectionInStep(*order_);
    order_->setFont(ClipboardSettingsStyle::font(order_, 12));
    order_->setAccessibleName(orderLabel->text());
    // The item data holds the model's own order names, so the picker's value is one of them and
    // never the translated text.
    order_->addItem(ClipboardL10n::string("Newest first"), QString::fromLatin1(ClipboardModel::newestFirst));
    order_->addItem(ClipboardL10n::string("Oldest first"), QString::fromLatin1(ClipboardModel::oldestFirst));
    bind(order_, Settings::sortOrder);
    orderLayout->addWidget(order_);
    capture->addRow(orderRow);
    layout->addWidget(capture);

    auto* source = new ClipboardSettingsCard(KELMAR_TEXT("Screenshot Capture Source"), this);
    screenshots_ = source->addToggle(ClipboardL10n::string("Automatically copy screenshots"),
                                     Settings::automaticallyCopiesScreenshots);
    // Unlike the other switches this one has no settings key: its clicks go to the handler below
    // and refresh sets its state.
    defaultFolder_ = source->addToggle(ClipboardL10n::string("Use the Default Screenshot Folder"), true);
    // Turning it on drops the custom folder; turning it off opens the folder chooser, passing the
    // switch.
    connect(defaultFolder_, &ClipboardSwitch::clicked, this, [this](bool on) {
        if (on)
            model_.capture().setScreenshotFolder(std::nullopt);
        else
            model_.capture().chooseScreenshotFolder(defaultFolder_);
        // Cancelling the chooser leaves the default in use: the switch shows what is.
        refresh();
    });

    auto* block = new QWidget(source);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(5);
    folderKind_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, false, block);
    folderKind_->setFont(ClipboardSettingsStyle::font(folderKind_, 11, QFont::Medium));
    blockLayout->addWidget(folderKind_);
    folderPath_ = ClipboardSettingsStyle::label(QString(), TextStyle::mono, true, block);
    folderPath_->setObjectName(QStringLiteral("clipboard-screenshot-folder-path"));
    // Selectable so the path can be copied from the card.
    folderPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A path is a left-to-right text whatever the interface direction.
    folderPath_->setLayoutDirection(Qt::LeftToRight);
    blockLayout->addWidget(folderPath_);
    // The note's text is fixed here; refresh only shows or hides it.
    folderMissing_ = ClipboardSettingsStyle::label(ClipboardL10n::string(ClipboardCapture::missingScreenshotFolderNote()),
                                                   TextStyle::caption, true, block);
    folderMissing_->setObjectName(QStringLiteral("clipboard-screenshot-folder-missing"));
    blockLayout->addWidget(folderMissing_);
    source->addRow(block);

    auto* buttons = new QWidget(source);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QPushButton(ClipboardL10n::string("Choose Folder…"), buttons);
    choose->setFont(ClipboardSettingsStyle::font(choose, 12));
    // choose is captured so the chooser is handed the button that opened it.
    connect(choose, &QPushButton::clicked, this, [this, choose] { model_.capture().chooseScreenshotFolder(choose); });
    buttonLayout->addWidget(choose);
    resetFolder_ = new QPushButton(ClipboardL10n::string("Reset to Default"), buttons);
    resetFolder_->setFont(ClipboardSettingsStyle::font(resetFolder_, 12));
    // Same as turning the default switch on: no custom folder is kept.
    connect(resetFolder_, &QPushButton::clicked, this, [this] { model_.capture().setScreenshotFolder(std::nullopt); });
    buttonLayout->addWidget(resetFolder_);
    buttonLayout->addStretch(1);
    source->addRow(buttons);
    source->addRow(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Watches new screenshots in this folder without changing where your screenshot tool saves "
                              "them. Existing images are not imported."),
        TextStyle::caption, true, source));
    layout->addWidget(source);

    // Any folder change the capture object reports is redrawn, whichever control or code made it.
    connect(&model_.capture(), &ClipboardCapture::screenshotFolderPathChanged, this, &ClipboardCaptureSettings::refresh);
    refresh();
}

void ClipboardCaptureSettings::refresh()
{
    // The switch's signals are blocked while refresh sets its state, so nothing reacts to the
    // change made here.
    const QSignalBlocker quiet(defaultFolder_);
    // An empty custom path means the default folder is in use; the switch, the kind label and the
    // reset button all follow this one value.
    const bool usesDefault = model_.capture().screenshotFolderPath().isEmpty();
    defaultFolder_->setChecked(usesDefault);
    folderKind_->setText(usesDefault ? ClipboardL10n::string("System Default") : ClipboardL10n::string("Custom Folder"));
    // The shown path is read from the stored preferences afresh on every refresh, not kept by the
    // widget.
    const QString path = ClipboardScreenshotPreferences::directory(UserDefaults::standard());
    // A long folder name wraps anywhere rather than widening the card; what is copied,
    // selected or read out is the path as it is.
    ClipboardWrappingText::setText(*folderPath_, path);
    // Escaped inside markup, so a path that looks like markup is shown as it is.
    folderPath_->setToolTip(QStringLiteral("<span>%1</span>").arg(path.toHtmlEscaped()));
    // Reset does something only when a custom folder is set.
    resetFolder_->setEnabled(!usesDefault);
    // The note shows only when the capture object reports the folder missing, and that is checked
    // only when refresh runs.
    folderMissing_->setVisible(model_.capture().screenshotFolderIsMissing());
}

} // namespace kelmar

#include "moc_clipboard_capture_settings.cpp"
