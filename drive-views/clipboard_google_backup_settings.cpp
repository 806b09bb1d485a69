/*
 * Builds the Google Drive backup settings screen and keeps it in step with the drive service and
 * the stored settings. Signals from the connection, activity, files and browser parts only
 * schedule a queued refresh, so a burst of changes is drawn in one pass. refresh() then reloads
 * the preview records when flagged and updates the account box, the action row, the status line
 * and the backup list. The limit, pinned-only and duplicates choices are written straight to
 * UserDefaults, and refreshLimitPicker and refreshCount read them back after each change. Deleting
 * goes through one confirmation box that holds the pending backup or record until it closes.
 */
#include "drive-views/clipboard_google_backup_settings.h"

#include "appearance/clipboard_search_field_escape.h"
#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_popup_direction.h"
#include "appearance/clipboard_state_colors.h"
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_records_view.h"
#include "drive-views/clipboard_backup_screen_rules.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "drive-views/clipboard_drive_backup_list_model.h"
#include "drive-views/clipboard_drive_backup_rows_view.h"
#include "drive/clipboard_drive_backup_sets.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar {
namespace {

namespace Rules = ClipboardBackupScreenRules;
using ClipboardSettingsStyle::TextStyle;

QLabel* text(const QString& value, TextStyle style, bool secondary, QWidget* parent)
{
    return ClipboardSettingsStyle::label(value, style, secondary, parent);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    // The divider uses the text colour at 15% opacity, so it stays faint on both light and dark
    // palettes.
    color.setAlphaF(0.15);
    setEnabledColor(palette, QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

QPushButton* button(const QString& title, const char* name, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    result->setObjectName(QLatin1String(name));
    // Not auto-default, so the button does not become the default button that Return presses when
    // the screen sits in a dialog.
    result->setAutoDefault(false);
    return result;
}

// A labelled value row: the label on the leading side, the value after it.
QLabel* valueRow(QVBoxLayout* layout, const QString& label, QWidget* parent, const char* name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* title = text(label, TextStyle::body, false, parent);
    title->setWordWrap(false);
    row->addWidget(title);
    QLabel* value = text(QString(), TextStyle::body, true, parent);
    value->setObjectName(QLatin1String(name));
    value->setWordWrap(false);
    // The stretch factor gives the value label the row's spare width after its label.
    row->addWidget(value, 1);
    layout->addLayout(row);
    return value;
}

} // namespace

ClipboardGoogleBackupSettings::ClipboardGoogleBackupSettings(ClipboardModel& model, QWidget* parent)
    : ClipboardGoogleBackupSettings(model, ClipboardGoogleDriveSync::shared(), parent)
{
}

ClipboardGoogleBackupSettings::ClipboardGoogleBackupSettings(ClipboardModel& model, ClipboardGoogleDriveSync& drive,
                                                             QWidget* parent)
    : QWidget(parent), model_(model), drive_(&drive)
{
    setObjectName(QStringLiteral("clipboard-google-backup-settings"));
    build();
    // Connects every listed signal of one part to scheduleRefresh through a fold expression over
    // the signal pack.
    const auto refreshOn = [this](auto* part, auto... signals) {
        (connect(part, signals, this, &ClipboardGoogleBackupSettings::scheduleRefresh), ...);
    };
    refreshOn(&drive.connection(), &ClipboardDriveConnection::isConnectedChanged,
              &ClipboardDriveConnection::accountEmailChanged, &ClipboardDriveConnection::backupStorageBytesChanged);
    refreshOn(&drive.activity(), &ClipboardDriveActivity::isSyncingChanged, &ClipboardDriveActivity::statusChanged);
    refreshOn(&drive.files(), &ClipboardDriveBackupFiles::deltaStorageBytesChanged,
              &ClipboardDriveBackupFiles::backupsChanged);
    refreshOn(&drive.browser(), &ClipboardDriveBackupBrowser::selectedBackupChanged);
    // New preview records also set recordsChanged_, so the next refresh copies them into the
    // records model; the other signals leave that model untouched.
    connect(&drive.browser(), &ClipboardDriveBackupBrowser::previewRecordsChanged, this, [this] {
        recordsChanged_ = true;
        scheduleRefresh();
    });
    // History changes affect only the next-backup count, so they skip the full refresh.
    connect(&model_, &ClipboardModel::itemsChanged, this, &ClipboardGoogleBackupSettings::refreshCount);
    const auto limitChanged = [this] {
        refreshLimitPicker();
        refreshCount();
    };
    // The limit and pinned-only settings can change outside this screen; either one re-selects the
    // picker and recounts.
    Settings::onChange(UserDefaults::standard(), Settings::cloudLimit, this, limitChanged);
    Settings::onChange(UserDefaults::standard(), Settings::cloudPinnedOnly, this, limitChanged);
    // The first refresh runs at once with recordsChanged_ set, so the widgets and the records
    // model are filled before the screen is first shown.
    recordsChanged_ = true;
    refresh();
    refreshCount();
}

ClipboardGoogleBackupSettings::~ClipboardGoogleBackupSettings() = default;

int ClipboardGoogleBackupSettings::limit() const
{
    // The stored limit setting, narrowed to int.
    return static_cast<int>(Settings::read(UserDefaults::standard(), Settings::cloudLimit));
}

QString ClipboardGoogleBackupSettings::duplicates() const
{
    return Settings::read(UserDefaults::standard(), Settings::cloudDuplicates);
}

bool ClipboardGoogleBackupSettings::pinnedOnly() const
{
    // Read through the upload policy built from the settings, the same rule the backup uploads by.
    return uploadPolicy().pinnedOnly;
}

ClipboardDriveUploadPolicy ClipboardGoogleBackupSettings::uploadPolicy() const
{
    return ClipboardDriveUploadPolicy::fromSettings(UserDefaults::standard());
}

void ClipboardGoogleBackupSettings::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(text(ClipboardL10n::string("Google Drive backup and sync"), TextStyle::headline, false, this));
    layout->addWidget(buildAccountBox());
    layout->addWidget(text(ClipboardL10n::string("Connect the same Google account after reinstalling or on another computer "
                                                 "to view and restore your saved text, rich text, and photos. Disconnecting "
                                                 "keeps your local history and Google backups."),
                           TextStyle::caption, true, this));
    layout->addWidget(divider(this));
    layout->addWidget(buildOptions());
    layout->addWidget(buildHistory());
}

QWidget* ClipboardGoogleBackupSettings::buildAccountBox()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    addAccount_ = button(ClipboardL10n::string("Add Google Account"), "clipboard-backup-add-account", box);
    ClipboardSettingsStyle::makeProminent(addAccount_);
    // Adding an account and switching accounts both start the same connection flow, given the
    // history model.
    connect(addAccount_, &QPushButton::clicked, this, [this] {
        if (drive_)
            drive_->connection().connectAccount(&model_);
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addAccount_);
    addRow->addStretch(1);
    layout->addLayout(addRow);

    connectedBox_ = new QWidget(box);
    auto* connected = new QVBoxLayout(connectedBox_);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(8);
    accountEmail_ = valueRow(connected, ClipboardL10n::string("Connected account"), connectedBox_, "clipboard-backup-email");
    accountEmail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storageUsed_ = valueRow(connected, ClipboardL10n::string("Google Drive storage used"), connectedBox_,
                            "clipboard-backup-storage-used");
    backupFiles_ = valueRow(connected, ClipboardL10n::string("Kelmar backup files"), connectedBox_,
                            "clipboard-backup-file-bytes");
    connected->addWidget(text(ClipboardL10n::string("Deleting a Kelmar backup moves it to Google Drive Trash. Google’s "
                                                    "account storage may continue counting trashed files until you empty "
                                                    "Drive Trash."),
                              TextStyle::caption, true, connectedBox_));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* details = button(ClipboardL10n::string("Refresh Account Details"), "clipboard-backup-refresh-account",
                                  connectedBox_);
    // The result of the load is discarded; the screen follows through the connection's change
    // signals.
    connect(details, &QPushButton::clicked, this, [this] {
        if (drive_)
            (void)drive_->connection().loadAccountIdentity();
    });
    QPushButton* switchAccount = button(ClipboardL10n::string("Switch Google Account"), "clipboard-backup-switch-account",
                                        connectedBox_);
    connect(switchAccount, &QPushButton::clicked, this, [this] {
        if (drive_)
            drive_->connection().connectAccount(&model_);
    });
    QPushButton* disconnect = button(ClipboardL10n::string("Disconnect"), "clipboard-backup-disconnect", connectedBox_);
    connect(disconnect, &QPushButton::clicked, this, [this] {
        if (drive_)
            drive_->connection().disconnect();
    });
    // Kept together so refreshAccount can disable all three while a sync runs.
    accountButtons_ = {details, switchAccount, disconnect};
    for (QPushButton* each : std::as_const(accountButtons_))
        buttons->addWidget(each);
    buttons->addStretch(1);
    connected->addLayout(buttons);
    layout->addWidget(connectedBox_);
    return box;
}

QWidget* ClipboardGoogleBackupSettings::buildOptions()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(text(ClipboardL10n::string("Backup options"), TextStyle::headline, false, box));

    // toggleRow stores the switch it creates in pinnedOnly_, which is then named and connected.
    layout->addWidget(ClipboardSettingsCard::toggleRow(ClipboardL10n::string("Back up pinned items only"), pinnedOnly(), box,
                                                       &pinnedOnly_));
    pinnedOnly_->setObjectName(QStringLiteral("clipboard-backup-pinned-only"));
    // A toggle stores the setting, asks for a sync under the new rule and recounts at once.
    connect(pinnedOnly_, &ClipboardSwitch::toggled, this, [this](bool on) {
        Settings::write(UserDefaults::standard(), Settings::cloudPinnedOnly, on);
        if (drive_)
            drive_->round().scheduleSync(model_);
        refreshCount();
    });
    layout->addWidget(text(ClipboardL10n::string("Applies to new uploads and dated backups. Existing Google backups stay "
                                                 "until you delete them. Unpinning an item does not delete its cloud backup."),
                           TextStyle::caption, true, box));

    auto* limitRow = new QHBoxLayout;
    limitRow->setSpacing(8);
    limitRow->addWidget(text(ClipboardL10n::string("Items per backup"), TextStyle::body, false, box));
    limitPicker_ = new QComboBox(box);
    keepPopupDirectionInStep(*limitPicker_);
    limitPicker_->setObjectName(QStringLiteral("clipboard-backup-limit"));
    limitPicker_->setAccessibleName(ClipboardL10n::string("Items per backup"));
    // Each preset's item data is its number, and Custom carries customTag (-1), so findData can
    // locate an entry from the value that pickerSelection returns.
    for (int preset : Rules::limits)
        limitPicker_->addItem(ClipboardL10n::format("%lld", preset), preset);
    limitPicker_->addItem(ClipboardL10n::string("Custom"), Rules::customTag);
    limitPicker_->setMaximumWidth(400);
    // activated fires only on a user's choice, not when refreshLimitPicker sets the index, so
    // refreshing never writes the setting back.
    connect(limitPicker_, &QComboBox::activated, this, [this](int index) { chooseLimit(limitPicker_->itemData(index).toInt()); });
    limitRow->addWidget(limitPicker_);
    limitRow->addStretch(1);
    layout->addLayout(limitRow);

    auto* customRow = new QHBoxLayout;
    customRow->setSpacing(8);
    // Starts from the stored limit; showEvent reloads it on every show.
    customLimit_ = new QLineEdit(QString::number(limit()), box);
    customLimit_->setObjectName(QStringLiteral("clipboard-backup-custom-limit"));
    customLimit_->setPlaceholderText(ClipboardL10n::string("Custom item count (1–5000)"));
    customLimit_->setAccessibleName(ClipboardL10n::string("Custom item count (1–5000)"));
    customLimit_->setFixedWidth(230);
    customRow->addWidget(customLimit_);
    applyCustom_ = button(ClipboardL10n::string("Apply Custom Limit"), "clipboard-backup-apply-limit", box);
    connect(applyCustom_, &QPushButton::clicked, this, &ClipboardGoogleBackupSettings::applyCustomLimit);
    customRow->addWidget(applyCustom_);
    customRow->addStretch(1);
    layout->addLayout(customRow);

    limitErrorLabel_ = text(QString(), TextStyle::caption, false, box);
    limitErrorLabel_->setObjectName(QStringLiteral("clipboard-backup-limit-error"));
    QPalette red = limitErrorLabel_->palette();
    // The error colour is taken from the palette at build time: a lighter red on dark bases
    // (lightness under 128) and a darker red on light ones.
    setEnabledColor(red, QPalette::WindowText, palette().color(QPalette::Base).lightness() < 128 ? QColor(0xFF, 0x6B, 0x6B)
                                                                                          : QColor(0xC4, 0x1E, 0x1E));
    limitErrorLabel_->setPalette(red);
    limitErrorLabel_->hide();
    layout->addWidget(limitErrorLabel_);

    auto* countLayout = new QVBoxLayout;
    countLayout->setContentsMargins(0, 0, 0, 0);
    nextCount_ = valueRow(countLayout, ClipboardL10n::string("Items included in next backup"), box,
                          "clipboard-backup-next-count");
    layout->addLayout(countLayout);
    noPinned_ = text(ClipboardL10n::string("No pinned items yet. Pin an item in your history to include it in future backups."),
                     TextStyle::caption, true, box);
    noPinned_->setObjectName(QStringLiteral("clipboard-backup-no-pinned"));
    layout->addWidget(noPinned_);

    auto* duplicatesRow = new QHBoxLayout;
    duplicatesRow->setSpacing(8);
    QLabel* duplicatesLabel = text(ClipboardL10n::string("Identical text or photos"), TextStyle::body, false, box);
    // A short label beside its picker stays on one line: wrapped, the row gave it less
    // than its width in Arabic and cut the end of its first line.
    duplicatesLabel->setWordWrap(false);
    duplicatesRow->addWidget(duplicatesLabel);
    duplicatesPicker_ = new QComboBox(box);
    keepPopupDirectionInStep(*duplicatesPicker_);
    duplicatesPicker_->setObjectName(QStringLiteral("clipboard-backup-duplicates"));
    duplicatesPicker_->setAccessibleName(ClipboardL10n::string("Identical text or photos"));
    duplicatesPicker_->addItem(ClipboardL10n::string("Skip identical items"), skipIdentical);
    duplicatesPicker_->addItem(ClipboardL10n::string("Keep separate copies"), keepSeparate);
    duplicatesPicker_->setMaximumWidth(500);
    // A stored value matching neither entry makes findData give -1, which falls back to the first
    // entry, skipping identical items.
    duplicatesPicker_->setCurrentIndex(std::max(0, duplicatesPicker_->findData(duplicates())));
    // Stores the chosen entry's data string as the duplicates setting.
    connect(duplicatesPicker_, &QComboBox::activated, this, [this](int index) {
        Settings::write(UserDefaults::standard(), Settings::cloudDuplicates, duplicatesPicker_->itemData(index).toString());
    });
    duplicatesRow->addWidget(duplicatesPicker_);
    duplicatesRow->addStretch(1);
    layout->addLayout(duplicatesRow);
    layout->addWidget(text(ClipboardL10n::string("Matching uses the complete saved content. Keeping separate copies preserves "
                                                 "different clipboard entries with the same content; repeated syncs update an "
                                                 "existing entry rather than creating a new copy every time."),
                           TextStyle::caption, true, box));

    actionRow_ = new QWidget(box);
    auto* actions = new QHBoxLayout(actionRow_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    syncNow_ = button(ClipboardL10n::string("Sync Now"), "clipboard-backup-sync-now", actionRow_);
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        if (drive_)
            (void)drive_->round().syncNow(model_);
    });
    saveSnapshot_ = button(ClipboardL10n::string("Save Dated Backup"), "clipboard-backup-save-snapshot", actionRow_);
    connect(saveSnapshot_, &QPushButton::clicked, this, [this] {
        if (drive_)
            (void)drive_->browser().saveSnapshot(model_);
    });
    busy_ = new QProgressBar(actionRow_);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator; refresh shows it only
    // while a sync runs.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(60, 6);
    actions->addWidget(syncNow_);
    actions->addWidget(saveSnapshot_);
    actions->addWidget(busy_);
    actions->addStretch(1);
    layout->addWidget(actionRow_);

    statusLine_ = text(QString(), TextStyle::body, true, box);
    statusLine_->setObjectName(QStringLiteral("clipboard-backup-status"));
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statusLine_);
    // Selects the entry for the stored limit once the picker and the custom field both exist.
    refreshLimitPicker();
    return box;
}

QWidget* ClipboardGoogleBackupSettings::buildHistory()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(divider(box));

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    historySymbol_ = new QLabel(box);
    header->addWidget(historySymbol_);
    header->addWidget(text(ClipboardL10n::string("Backup History"), TextStyle::headline, false, box));
    header->addStretch(1);
    refreshBackups_ = button(ClipboardL10n::string("Refresh Backups"), "clipboard-backup-refresh", box);
    connect(refreshBackups_, &QPushButton::clicked, this, [this] {
        if (drive_)
            (void)drive_->browser().refreshBackups();
    });
    header->addWidget(refreshBackups_);
    layout->addLayout(header);
    layout->addWidget(text(ClipboardL10n::string("Dated backups are created with Save Dated Backup. Current synced history "
                                                 "contains the existing backup from earlier versions; old overwritten versions "
                                                 "cannot be reconstructed."),
                           TextStyle::caption, true, box));
    emptyBackups_ = text(QString(), TextStyle::body, true, box);
    emptyBackups_->setObjectName(QStringLiteral("clipboard-backup-empty"));
    layout->addWidget(emptyBackups_);

    backups_ = new ClipboardDriveBackupListModel(this);
    rows_ = new ClipboardDriveBackupRowsView(*backups_, box);
    // Deleting needs no running sync; viewing is allowed during a sync only for a backup with a
    // cached copy, and with no drive both are disabled.
    rows_->setEnabledTest([this](int row, ClipboardDriveBackupRowsView::Part part) {
        if (!drive_)
            return false;
        if (part == ClipboardDriveBackupRowsView::Part::trash)
            return !drive_->activity().isSyncing();
        return !drive_->activity().isSyncing() || drive_->files().hasCachedBackup(backups_->backupAt(row));
    });
    connect(rows_, &ClipboardDriveBackupRowsView::viewItemsRequested, this, [this](int row) {
        if (drive_)
            (void)drive_->browser().openBackup(backups_->backupAt(row));
    });
    connect(rows_, &ClipboardDriveBackupRowsView::deleteRequested, this, &ClipboardGoogleBackupSettings::askToDeleteBackup);
    layout->addWidget(rows_);

    opened_ = new QWidget(box);
    opened_->setObjectName(QStringLiteral("clipboard-backup-opened"));
    auto* opened = new QVBoxLayout(opened_);
    opened->setContentsMargins(0, 0, 0, 0);
    opened->setSpacing(12);
    opened->addWidget(divider(opened_));
    auto* openedHeader = new QHBoxLayout;
    openedHeader->setSpacing(8);
    openedTitle_ = text(QString(), TextStyle::headline, false, opened_);
    openedTitle_->setObjectName(QStringLiteral("clipboard-backup-opened-title"));
    openedHeader->addWidget(openedTitle_, 1);
    openedCount_ = text(QString(), TextStyle::body, true, opened_);
    openedCount_->setObjectName(QStringLiteral("clipboard-backup-opened-count"));
    openedCount_->setWordWrap(false);
    openedHeader->addWidget(openedCount_);
    restoreAll_ = button(ClipboardL10n::string("Restore All"), "clipboard-backup-restore-all", opened_);
    // Restores every preview record of the opened backup, including those the search currently
    // hides.
    connect(restoreAll_, &QPushButton::clicked, this, [this] {
        if (drive_)
            restore(drive_->browser().previewRecords());
    });
    openedHeader->addWidget(restoreAll_);
    opened->addLayout(openedHeader);
    search_ = new QLineEdit(opened_);
    search_->setObjectName(QStringLiteral("clipboard-backup-search"));
    clearSearchOnEscape(*search_);
    search_->setPlaceholderText(ClipboardL10n::string("Search backed-up items"));
    search_->setAccessibleName(ClipboardL10n::string("Search backed-up items"));
    search_->setClearButtonEnabled(true);
    opened->addWidget(search_);
    opened->addWidget(text(ClipboardL10n::string("Deleting from current synced history also removes that item from this "
                                                 "computer. Deleting from a dated backup changes only that backup."),
                           TextStyle::caption, true, opened_));
    records_ = new ClipboardBackupRecordsModel(this);
    cards_ = new ClipboardBackupRecordsView(*records_, ClipboardBackupThumbnails::shared(), opened_);
    // The search text goes straight to the records model, which filters the cards.
    connect(search_, &QLineEdit::textChanged, records_, &ClipboardBackupRecordsModel::setSearch);
    // Finds the record by id among the model's records; an id no longer present restores nothing.
    connect(cards_, &ClipboardBackupRecordsView::restoreRequested, this, [this](const QUuid& id) {
        for (const CloudClipboardRecord& record : records_->records())
            if (record.id == id) {
                restore({record});
                return;
            }
    });
    connect(cards_, &ClipboardBackupRecordsView::deleteRequested, this, &ClipboardGoogleBackupSettings::askToDeleteRecord);
    opened->addWidget(cards_);
    layout->addWidget(opened_);
    return box;
}

void ClipboardGoogleBackupSettings::chooseLimit(int tag)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (tag == Rules::customTag) {
        // Custom stores the count in the custom field, or customFallback when that text is no
        // valid count; e.g. "abc" stores 250.
        Settings::write(defaults, Settings::cloudLimit, Rules::limitForCustomChoice(customLimit_->text()));
    } else {
        Settings::write(defaults, Settings::cloudLimit, tag);
        // A preset also copies its number into the custom field, so a later switch to Custom
        // starts from it.
        customLimit_->setText(QString::number(tag));
    }
    // Re-selects from the stored value, so a custom count that equals a preset, e.g. 500, shows
    // that preset rather than Custom.
    refreshLimitPicker();
    refreshCount();
}

void ClipboardGoogleBackupSettings::applyCustomLimit()
{
    // Only a count from 1 to 5000 is stored; otherwise the stored limit stays as it was and the
    // error is shown. E.g. "0" and "12.5" fail, while "+300" stores 300.
    if (const auto count = Rules::customCount(customLimit_->text())) {
        Settings::write(UserDefaults::standard(), Settings::cloudLimit, *count);
        limitError_.clear();
    } else {
        limitError_ = KELMAR_MESSAGE("Enter a whole number from 1 to 5000.");
    }
    // The label is hidden whenever the error is empty, so a later valid apply removes the message.
    limitErrorLabel_->setText(ClipboardL10n::message(limitError_));
    limitErrorLabel_->setVisible(!limitError_.isEmpty());
    refreshLimitPicker();
    refreshCount();
}

qsizetype ClipboardGoogleBackupSettings::eligibleCount() const
{
    // Counted by the rule the backup itself uploads by, before its item limit.
    return uploadPolicy().qualifyingCount(model_.items());
}

QString ClipboardGoogleBackupSettings::nextBackupCountText() const
{
    return Rules::nextBackupCount(limit(), eligibleCount());
}

std::vector<CloudClipboardRecord> ClipboardGoogleBackupSettings::filteredRecords() const
{
    return records_->filteredRecords();
}

void ClipboardGoogleBackupSettings::refreshLimitPicker()
{
    // pickerSelection gives either a preset value or customTag, and the picker holds both kinds of
    // entry.
    const int index = limitPicker_->findData(Rules::pickerSelection(limit()));
    limitPicker_->setCurrentIndex(index);
}

void ClipboardGoogleBackupSettings::refreshCount()
{
    const bool pinned = pinnedOnly();
    const qsizetype eligible = eligibleCount();
    // E.g. a limit of 200 with 350 eligible items shows "200 / 350", and with 120 eligible it
    // shows "120 / 120".
    nextCount_->setText(Rules::nextBackupCount(limit(), eligible));
    // The no-pinned hint appears only when pinned-only is on and no item qualifies.
    noPinned_->setVisible(pinned && eligible == 0);
    // Brings the switch in line with the stored setting under a signal blocker, so its toggled
    // handler neither writes the setting back nor schedules a sync.
    if (pinnedOnly_->isChecked() != pinned) {
        const QSignalBlocker quiet(pinnedOnly_);
        pinnedOnly_->setChecked(pinned);
    }
}

void ClipboardGoogleBackupSettings::refreshAccount()
{
    const bool connected = drive_->connection().isConnected();
    const bool busy = drive_->activity().isSyncing();
    addAccount_->setVisible(!connected);
    addAccount_->setEnabled(!busy);
    connectedBox_->setVisible(connected);
    // An empty email shows the loading text until the account identity arrives.
    ClipboardWrappingText::setText(*accountEmail_, drive_->connection().accountEmail().isEmpty() ? ClipboardL10n::string("Loading account…")
                                                                                   : drive_->connection().accountEmail());
    storageUsed_->setText(Rules::byteCount(drive_->connection().backupStorageBytes()));
    // Counts the delta files plus every backup in the full file list, not only the rows shown.
    backupFiles_->setText(Rules::byteCount(Rules::kelmarBackupFileBytes(drive_->files().deltaStorageBytes(), drive_->files().backups())));
    for (QPushButton* each : std::as_const(accountButtons_))
        each->setEnabled(!busy);
}

void ClipboardGoogleBackupSettings::refreshBackups()
{
    const bool connected = drive_->connection().isConnected();
    const bool busy = drive_->activity().isSyncing();
    refreshBackups_->setEnabled(connected && !busy);
    // One row per backup, however many files it has while a newer one stands beside it.
    backups_->setBackups(ClipboardDriveBackupSets::shownBackups(drive_->files().backups()));
    // Repaints even when setBackups saw no change, because the row buttons' enabled state depends
    // on whether a sync is running.
    rows_->viewport()->update();
    // The empty message follows the full file list, not the grouped rows.
    emptyBackups_->setVisible(drive_->files().backups().isEmpty());
    emptyBackups_->setText(connected ? ClipboardL10n::string("No backups loaded. Choose Refresh Backups to check Google Drive.")
                                     : ClipboardL10n::string("Connect Google to see your backups."));
    const auto& selected = drive_->browser().selectedBackup();
    opened_->setVisible(selected.has_value());
    if (selected)
        ClipboardWrappingText::setText(*openedTitle_, Rules::backupTitle(selected->name));
    // Counts all preview records, before the search filter applies.
    openedCount_->setText(ClipboardL10n::format("%lld items", static_cast<qint64>(drive_->browser().previewRecords().size())));
    restoreAll_->setEnabled(!busy && !drive_->browser().previewRecords().empty());
    // Card actions are off while a sync runs, just like Restore All.
    cards_->setCardsEnabled(!busy);
}

void ClipboardGoogleBackupSettings::scheduleRefresh()
{
    // One operation changes several published fields at once; the screen follows them
    // in one pass once the operation's step is done.
    if (refreshPending_)
        return;
    // refresh clears the flag first, so a change that arrives during a pass schedules another one.
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &ClipboardGoogleBackupSettings::refresh, Qt::QueuedConnection);
}

void ClipboardGoogleBackupSettings::refresh()
{
    refreshPending_ = false;
    if (!drive_)
        return;
    // The records model is replaced only when the preview records changed, so other refreshes keep
    // the cards as they are.
    if (recordsChanged_) {
        recordsChanged_ = false;
        records_->setRecords(drive_->browser().previewRecords());
    }
    refreshAccount();
    const bool busy = drive_->activity().isSyncing();
    // Sync Now and Save Dated Backup need a connected account and no running sync.
    actionRow_->setEnabled(drive_->connection().isConnected() && !busy);
    busy_->setVisible(busy);
    ClipboardWrappingText::setText(*statusLine_, ClipboardL10n::message(drive_->activity().status()));
    refreshBackups();
}

void ClipboardGoogleBackupSettings::restore(std::vector<CloudClipboardRecord> records)
{
    if (drive_)
        (void)drive_->browser().restoreRecords(std::move(records), model_);
}

void ClipboardGoogleBackupSettings::confirm(const QString& title, const QString& message, const QString& action,
                                            std::function<void()> onConfirm, std::function<void()> onEnd)
{
    // An earlier box that is still referenced is scheduled for deletion before the new one is
    // made.
    if (confirmation_)
        confirmation_->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(message);
    box->setObjectName(QStringLiteral("clipboard-backup-confirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* cancel = box->addButton(ClipboardL10n::string("Cancel"), QMessageBox::RejectRole);
    QPushButton* destructive = box->addButton(action, QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("clipboard-backup-confirm"));
    // Cancel is both the default and the escape button, so Return or Escape leaves the data alone.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [box, destructive, onConfirm = std::move(onConfirm), onEnd = std::move(onEnd)] {
        // The pending value is taken before it is cleared.
        if (box->clickedButton() == destructive)
            onConfirm();
        // onEnd runs on every close, after onConfirm, so the pending backup or record is cleared
        // whichever button ended the box.
        onEnd();
    });
    confirmation_ = box;
    // open() shows the box window-modal and returns at once; the work happens in the finished
    // handler.
    box->open();
}

void ClipboardGoogleBackupSettings::askToDeleteBackup(int row)
{
    // The backup is copied now, so a list reset while the box is open does not change what gets
    // deleted.
    pendingFile_ = backups_->backupAt(row);
    confirm(ClipboardL10n::string("Delete backup from Google Drive?"),
            ClipboardL10n::string("This removes the selected cloud backup. Local clipboard history is kept. Deleting current "
                                  "synced history also pauses automatic sync so it is not immediately recreated."),
            ClipboardL10n::string("Move to Google Drive Trash"),
            [this] {
                if (drive_ && pendingFile_)
                    (void)drive_->deletion().deleteBackup(*pendingFile_);
            },
            [this] { pendingFile_.reset(); });
}

void ClipboardGoogleBackupSettings::askToDeleteRecord(const QUuid& id)
{
    // Takes the record with this id, the last one when ids repeat; an unknown id leaves nothing
    // pending and nothing is asked.
    for (const CloudClipboardRecord& record : records_->records())
        if (record.id == id)
            pendingRecord_ = record;
    if (!pendingRecord_)
        return;
    confirm(ClipboardL10n::string("Delete backed-up item?"),
            ClipboardL10n::string("The item will be removed from the selected Google Drive backup. For current synced "
                                  "history, the same entry is also removed from this computer."),
            ClipboardL10n::string("Delete from This Backup"),
            [this] {
                if (drive_ && pendingRecord_)
                    (void)drive_->deletion().deleteCloudRecord(*pendingRecord_, model_);
            },
            [this] { pendingRecord_.reset(); });
}

void ClipboardGoogleBackupSettings::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Redraws the history icon in the text colour when the palette or style changes; the pointer
    // check covers events that arrive while it is still null.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && historySymbol_)
        historySymbol_->setPixmap(ClipboardIcon::pixmap(QStringLiteral("clock.arrow.circlepath"),
                                                        palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
}

void ClipboardGoogleBackupSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing also draws the icon for the current palette and device pixel ratio.
    historySymbol_->setPixmap(ClipboardIcon::pixmap(QStringLiteral("clock.arrow.circlepath"), palette().color(QPalette::WindowText),
                                                    16, devicePixelRatioF()));
    // Each show resets the custom field to the stored limit, dropping any text that was not
    // applied.
    customLimit_->setText(QString::number(limit()));
    refresh();
    // While connected, each show asks Google Drive for the backup list again.
    if (drive_ && drive_->connection().isConnected())
        (void)drive_->browser().refreshBackups();
}

} // namespace kelmar

#include "moc_clipboard_google_backup_settings.cpp"
