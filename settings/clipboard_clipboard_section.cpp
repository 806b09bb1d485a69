/*
 * Builds the history part of the settings: the capture settings, an item-limit picker with a
 * custom field and Apply button, two switches and a storage table. Whether Custom is chosen, the
 * field's text and its error live in a ClipboardCustomLimitState owned by the caller. choosePreset
 * and applyCustomLimit update that state and the stored maximumItems, then refresh redraws the
 * picker, field, error and row titles from both. Byte sizes come from an asynchronous measurement
 * that reruns 250 ms after the last history change. A counter lets only the latest measurement
 * write its results.
 */
#include "settings/clipboard_clipboard_section.h"

#include "appearance/clipboard_color_alpha.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_popup_direction.h"
#include "appearance/clipboard_state_colors.h"
#include "history/clipboard_model.h"
#include "platform/message_format.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_capture_settings.h"
#include "history/clipboard_storage_usage.h"
#include "widgets/clipboard_item_limit.h"
#include "widgets/clipboard_kind_view.h"
#include "widgets/clipboard_setting_binding.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "settings/clipboard_settings_view.h"
#include "widgets/clipboard_switch.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <array>
#include <cstddef>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// Item data of the Custom… entry; presets carry their item count as data, so this relies on no
// preset being 0.
constexpr int customTag = 0;
// Kept untranslated; refresh localises it through ClipboardL10n::message when it is shown.
const QString limitError = KELMAR_MESSAGE("Enter a whole number from 50 to 5000.");

} // namespace

ClipboardClipboardSection::ClipboardClipboardSection(ClipboardModel& model, ClipboardCustomLimitState& customLimit,
                                                     QWidget* parent)
    : QWidget(parent), model_(model), customLimit_(customLimit)
{
    setObjectName(QStringLiteral("clipboard-clipboard-section"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    capture_ = new ClipboardCaptureSettings(model_, this);
    layout->addWidget(capture_);

    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto* pickerLabel = ClipboardSettingsStyle::label(ClipboardL10n::string("Items to keep"), TextStyle::body, false, pickerRow);
    pickerLayout->addWidget(pickerLabel);
    limitPicker_ = new QComboBox(pickerRow);
    keepPopupDirectionInStep(*limitPicker_);
    limitPicker_->setAccessibleName(pickerLabel->text());
    // A preset's data is its count, so findData(limit) finds its entry; the Custom entry comes
    // last with customTag.
    for (const int option : ClipboardItemLimit::options)
        limitPicker_->addItem(ClipboardL10n::format("%lld items", option), option);
    limitPicker_->addItem(ClipboardL10n::string("Custom…"), customTag);
    // activated fires only on a user's choice, not when refresh sets the index, so choosing and
    // redrawing do not feed each other.
    connect(limitPicker_, &QComboBox::activated, this, &ClipboardClipboardSection::choosePreset);
    pickerLayout->addWidget(limitPicker_);
    pickerLayout->addStretch(1);
    layout->addWidget(pickerRow);

    customRow_ = new QWidget(this);
    auto* customLayout = new QHBoxLayout(customRow_);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customField_ = new QLineEdit(customRow_);
    customField_->setObjectName(QStringLiteral("clipboard-custom-limit"));
    customField_->setPlaceholderText(ClipboardL10n::string("50–5000 items"));
    customField_->setAccessibleName(ClipboardL10n::string("Items to keep"));
    customField_->setFixedWidth(150);
    // textEdited fires only on typing, so the text refresh sets is not copied back; typed text is
    // kept in the shared state before it is applied.
    connect(customField_, &QLineEdit::textEdited, this, [this](const QString& text) { customLimit_.text = text; });
    // Enter and the Apply button both apply the field.
    connect(customField_, &QLineEdit::returnPressed, this, &ClipboardClipboardSection::applyCustomLimit);
    customLayout->addWidget(customField_);
    apply_ = new QPushButton(ClipboardL10n::string("Apply"), customRow_);
    connect(apply_, &QPushButton::clicked, this, &ClipboardClipboardSection::applyCustomLimit);
    customLayout->addWidget(apply_);
    customLayout->addStretch(1);
    layout->addWidget(customRow_);

    error_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, false, this);
    error_->setObjectName(QStringLiteral("clipboard-custom-limit-error"));
    layout->addWidget(error_);

    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("When the limit is reached, the oldest unpinned copies are removed."), TextStyle::caption, true,
        this));
    ClipboardSwitch* expiry = nullptr;
    layout->addWidget(ClipboardSettingsCard::toggleRow(ClipboardL10n::string("Automatically delete copies after 30 days"),
                                                       false, this, &expiry));
    expiry_ = expiry;
    bind(expiry_, Settings::deleteAfter30Days);
    layout->addWidget(
        ClipboardSettingsStyle::label(ClipboardL10n::string("Pinned items are kept past 30 days."), TextStyle::caption, true, this));
    ClipboardSwitch* keepPinned = nullptr;
    layout->addWidget(ClipboardSettingsCard::toggleRow(ClipboardL10n::string("Keep pinned items when using Clear All"),
                                                       false, this, &keepPinned));
    keepPinned_ = keepPinned;
    bind(keepPinned_, Settings::preservePinnedOnClearAll);
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Turn this off if Clear All should also delete pinned items."), TextStyle::caption, true, this));

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 90);"));
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);

    layout->addWidget(
        ClipboardSettingsStyle::label(ClipboardL10n::string("Storage on this computer"), TextStyle::headline, false, this));
    auto* storage = new QWidget(this);
    auto* grid = new QGridLayout(storage);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // The total, a row for each kind that has one, and the index.
    for (const ClipboardKind kind : allClipboardKinds)
        if (!kindView(kind).storageRowTitle.isEmpty())
            storageRowKinds_.push_back(kind);
    // With two titled kinds this makes four rows: the total at 0, the kinds at 1 and 2, the index
    // at 3; refresh and measureStorage fill them in this order.
    const int rows = static_cast<int>(storageRowKinds_.size()) + 2;
    for (int row = 0; row < rows; ++row) {
        auto* label = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, storage);
        // Values show an ellipsis until the first measurement completes.
        auto* value = ClipboardSettingsStyle::label(QStringLiteral("…"), TextStyle::body, false, storage);
        // The object name carries the row number, e.g. clipboard-storage-value-0 for the total.
        value->setObjectName(QStringLiteral("clipboard-storage-value-%1").arg(row));
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        storageLabels_.append(label);
        storageValues_.append(value);
    }
    grid->setColumnStretch(0, 1);
    layout->addWidget(storage);
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string(
            "Includes saved clipboard files and the history index. Temporary image previews and memory caches are excluded."),
        TextStyle::caption, true, this));
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string(
            "Supported: plain text, rich text, and images. Video and other copied files are not stored by this version."),
        TextStyle::caption, true, this));

    // A burst of history changes is measured once.
    remeasure_ = new QTimer(this);
    remeasure_->setSingleShot(true);
    remeasure_->setInterval(250);
    connect(remeasure_, &QTimer::timeout, this, &ClipboardClipboardSection::measureStorage);
    // Counts in the row titles change at once; byte sizes wait for the timer, which each change
    // restarts, so they are measured 250 ms after the last change of a burst.
    connect(&model_, &ClipboardModel::itemsChanged, this, [this] {
        refresh();
        remeasure_->start();
    });
    // A limit written from anywhere else also redraws the picker and field.
    Settings::onChange(UserDefaults::standard(), Settings::maximumItems, this, [this] { refresh(); });
    refresh();
    // The first measurement runs at once rather than after the timer.
    measureStorage();
}

void ClipboardClipboardSection::choosePreset(int index)
{
    // For a preset the tag is its item count, e.g. 500 for "500 items".
    const int tag = limitPicker_->itemData(index).toInt();
    if (tag == customTag) {
        // Choosing Custom writes no setting: the field is filled with the current limit for
        // editing.
        customLimit_.selected = true;
        customLimit_.text = QString::number(Settings::read(UserDefaults::standard(), Settings::maximumItems));
    } else {
        customLimit_.selected = false;
        // The preset is stored at once, and clearing selected lets refresh hide the custom row.
        Settings::write(UserDefaults::standard(), Settings::maximumItems, tag);
        customLimit_.text = QString::number(tag);
    }
    // An earlier error from the custom field is dropped on every choice.
    customLimit_.error.clear();
    refresh();
}

void ClipboardClipboardSection::applyCustomLimit()
{
    // The field's current text is taken, so a value refresh put there is applied too, not only
    // typed text.
    customLimit_.text = customField_->text();
    // When parseCustom gives nothing, the stored limit stays as it was and the error is shown
    // under the field.
    if (const auto limit = ClipboardItemLimit::parseCustom(customLimit_.text)) {
        Settings::write(UserDefaults::standard(), Settings::maximumItems, *limit);
        customLimit_.error.clear();
    } else {
        customLimit_.error = limitError;
    }
    refresh();
}

void ClipboardClipboardSection::refresh()
{
    const auto limit = static_cast<int>(Settings::read(UserDefaults::standard(), Settings::maximumItems));
    const bool preset = ClipboardItemLimit::isOption(limit);
    {
        // Blocked so setting the index from code emits nothing.
        const QSignalBlocker blocker(limitPicker_);
        // Custom is shown when the user chose it or when the stored limit matches no preset;
        // otherwise the tag is the limit and findData finds its preset.
        const int tag = customLimit_.selected || !preset ? customTag : limit;
        limitPicker_->setCurrentIndex(limitPicker_->findData(tag));
    }
    customRow_->setVisible(customLimit_.selected || !preset);
    // Set only when different, since setText would move the cursor and drop a selection while the
    // user edits.
    if (customField_->text() != customLimit_.text)
        customField_->setText(customLimit_.text);
    error_->setText(ClipboardL10n::message(customLimit_.error));
    error_->setVisible(!customLimit_.error.isEmpty());
    QPalette errorColors = error_->palette();
    // A red that keeps 4.5:1 on light and on dark surfaces.
    const bool darkSurface = palette().color(QPalette::Window).lightnessF() < 0.5;
    setEnabledColor(errorColors, QPalette::WindowText, darkSurface ? QColor(0xFF, 0x7B, 0x7B) : QColor(0xC6, 0x28, 0x28));
    error_->setPalette(errorColors);
    // The kinds' rows count their items; others count in the total only.
    std::array<qint64, clipboardKindCount> counts{};
    // Every record counts once under its kind, including kinds that have no row.
    for (const ClipboardRecord& record : model_.items())
        ++counts[kindIndex(record.kind)];
    // Titles are set on every refresh because the counts inside them change; byte values are left
    // to measureStorage.
    storageLabels_.constFirst()->setText(ClipboardL10n::string("Total used"));
    for (std::size_t row = 0; row < storageRowKinds_.size(); ++row) {
        const ClipboardKind kind = storageRowKinds_[row];
        // The offset of 1 skips the total row.
        storageLabels_[static_cast<qsizetype>(row) + 1]->setText(
            ClipboardL10n::format(kindView(kind).storageRowTitle, counts[kindIndex(kind)]));
    }
    storageLabels_.constLast()->setText(ClipboardL10n::string("History index"));
}

void ClipboardClipboardSection::measureStorage()
{
    // Each call takes a new number; a task whose number is no longer the latest drops its result,
    // so a slower, older measurement cannot overwrite a newer one.
    const quint64 measurement = ++measurement_;
    // The QPointer turns null if the section is destroyed while the task waits, and the task then
    // returns without touching it.
    QPointer<ClipboardClipboardSection> self(this);
    // The inputs are parameters, not captures, because the coroutine frame keeps its parameters
    // alive after the lambda object is gone; the model must still outlive the load.
    auto task = [](QPointer<ClipboardClipboardSection> self, const ClipboardModel* model,
                   quint64 measurement) -> QCoro::Task<> {
        const ClipboardStorageUsage usage = co_await model->loadStorageUsage();
        if (!self || self->measurement_ != measurement)
            co_return;
        // The total adds all five byte counts, including other bytes, which have no row of their
        // own.
        QList<qint64> values{usage.textBytes + usage.richTextBytes + usage.imageBytes + usage.indexBytes +
                             usage.otherBytes};
        // Values are appended in row order, so values has as many entries as storageValues_:
        // total, one per titled kind, then the index.
        for (const ClipboardKind kind : self->storageRowKinds_)
            values.append(usage.bytes(kindTraits(kind).storageGroup));
        values.append(usage.indexBytes);
        for (qsizetype row = 0; row < values.size(); ++row)
            self->storageValues_[row]->setText(ClipboardItemLimit::formattedBytes(values[row]));
        // measured_ and the signal report that real sizes have replaced the placeholders.
        self->measured_ = true;
        Q_EMIT self->storageMeasuredChanged();
    };
    // The task is started with this widget as its context; the completion callback does nothing.
    QCoro::connect(task(self, &model_, measurement), this, [] {});
}

} // namespace kelmar

#include "moc_clipboard_clipboard_section.cpp"
