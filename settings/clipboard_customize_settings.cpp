/*
 * Assembles the Appearance page: native appearance pills, theme pills, the custom theme creator,
 * an Advanced section of per-colour overrides, buttons that save, restore and reset the
 * appearance, and a line for their outcome. Each control writes its setting to the standard user
 * defaults as the user changes it. refresh reads the settings back whenever the theme settings
 * change and sets the mode picker and switches under signal blockers, so showing a stored value
 * does not write it again. The override rows come from the static colorRows table. colorFields_
 * and colorSwitches_ hold one entry per row in that table's order, which refresh relies on to pair
 * them by index.
 */
#include "settings/clipboard_customize_settings.h"

#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_popup_direction.h"
#include "appearance/clipboard_saved_appearance.h"
#include "platform/settings_registry.h"
#include "platform/localized_text.h"
#include "platform/message_format.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_custom_theme_creator.h"
#include "settings/clipboard_hex_field.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"
#include "settings/clipboard_theme_pills.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// The row's stored colour, or the row's own starting colour while nothing is stored. Read
// by name rather than through the registry on purpose: these rows start from colours of
// their own, not from the theme's fallbacks.
QString storedColor(const ClipboardCustomizeSettings::ColorRow& row)
{
    return UserDefaults::standard().stringValue(Settings::key(*row.color), QString::fromLatin1(row.fallback));
}

} // namespace

// The table is built once, on the first call. Its order is the order of the rows on the page and
// the index that pairs each row with its field and switch. Each entry holds a title, a switch
// title, the colour setting, the fallback hex and the setting that turns the override on.
const QList<ClipboardCustomizeSettings::ColorRow>& ClipboardCustomizeSettings::colorRows()
{
    // The fallbacks belong to the rows: what a row shows while its key holds nothing.
    static const QList<ColorRow> rows{
        {KELMAR_TEXT("Background"), KELMAR_TEXT("Customize background"), &Settings::themeBackground, "0D0F12", &Settings::themeUseBackground},
        {KELMAR_TEXT("Tray popup background"), KELMAR_TEXT("Customize tray popup background"), &Settings::themeMenuBackground,
         "14171C", &Settings::themeUseMenuBackground},
        {KELMAR_TEXT("Primary text"), KELMAR_TEXT("Customize primary text"), &Settings::themeText, "F5F5F7", &Settings::themeUseText},
        {KELMAR_TEXT("Buttons and accent"), KELMAR_TEXT("Customize buttons and accent"), &Settings::themeAccent, "A1A1AA", &Settings::themeUseAccent},
        {KELMAR_TEXT("Tray popup accent"), KELMAR_TEXT("Customize tray popup accent"), &Settings::themeMenuAccent, "A1A1AA",
         &Settings::themeUseMenuAccent},
        {KELMAR_TEXT("Surface / Sidebar"), KELMAR_TEXT("Customize surface / sidebar"), &Settings::themeCards, "14171C", &Settings::themeUseCards},
        {KELMAR_TEXT("Card borders"), KELMAR_TEXT("Customize card borders"), &Settings::themeBorders, "34363C", &Settings::themeUseBorders},
    };
    return rows;
}

ClipboardCustomizeSettings::ClipboardCustomizeSettings(ClipboardModel&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipboard-customize-settings"));
    setMaximumWidth(760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* heading = ClipboardSettingsStyle::label(ClipboardL10n::string("Appearance"), TextStyle::headline, false, this);
    heading->setFont(ClipboardSettingsStyle::font(heading, 14, QFont::DemiBold));
    layout->addWidget(heading);
    nativePills_ = new ClipboardNativeAppearancePills(this);
    layout->addWidget(nativePills_);
    themePills_ = new ClipboardThemePills(this);
    layout->addWidget(themePills_);
    creator_ = new ClipboardCustomThemeCreator(this);
    layout->addWidget(creator_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 90);"));
    layout->addWidget(divider);
    // Must run before the refresh at the end of this constructor: refresh indexes colorFields_ and
    // colorSwitches_, which buildAdvanced fills.
    layout->addWidget(buildAdvanced());

    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->setSpacing(12);
    auto* yourDefault = ClipboardSettingsStyle::label(ClipboardL10n::string("Your default"), TextStyle::body, false, this);
    yourDefault->setFont(ClipboardSettingsStyle::font(yourDefault, 12, QFont::Medium));
    yourDefault->setWordWrap(false);
    defaultsRow->addWidget(yourDefault);
    defaultsRow->addStretch(1);
    save_ = new QPushButton(ClipboardL10n::string("Save Current"), this);
    restore_ = new QPushButton(ClipboardL10n::string("Restore Saved"), this);
    defaultsRow->addWidget(save_);
    defaultsRow->addWidget(restore_);
    layout->addLayout(defaultsRow);
    connect(save_, &QPushButton::clicked, this, [this] {
        ClipboardSavedAppearance::save(UserDefaults::standard());
        setPresetMessage(KELMAR_MESSAGE("Current appearance saved."));
    });
    connect(restore_, &QPushButton::clicked, this, [this] {
        // restore returns false when nothing was saved, and the message line then says so instead
        // of reporting a restore.
        setPresetMessage(ClipboardSavedAppearance::restore(UserDefaults::standard()) ? KELMAR_MESSAGE("Saved appearance restored.")
                                                                       : KELMAR_MESSAGE("No saved default yet."));
    });

    presetLabel_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, this);
    presetLabel_->setObjectName(QStringLiteral("clipboard-preset-message"));
    presetLabel_->hide();
    layout->addWidget(presetLabel_);

    reset_ = new QPushButton(ClipboardL10n::string("Reset Appearance"), this);
    reset_->setFont(ClipboardSettingsStyle::font(reset_, 11));
    ClipboardSettingsStyle::makeLink(reset_);
    connect(reset_, &QPushButton::clicked, this, [this] {
        ClipboardSavedAppearance::reset(UserDefaults::standard());
        setPresetMessage(KELMAR_MESSAGE("Appearance reset. Your custom themes are kept."));
    });
    layout->addWidget(reset_, 0, Qt::AlignLeading);

    // Any change under the theme settings runs refresh, including writes made by this page's own
    // controls. The blockers in refresh keep those writes from echoing back.
    Settings::onChange(UserDefaults::standard(), Settings::theme, this, [this] { refresh(); });
    refresh();
}

QWidget* ClipboardCustomizeSettings::buildAdvanced()
{
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    disclosure_ = new QToolButton(group);
    disclosure_->setObjectName(QStringLiteral("clipboard-advanced-overrides"));
    disclosure_->setText(ClipboardL10n::string("Advanced Custom Color Overrides"));
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);
    disclosure_->setAutoRaise(true);
    disclosure_->setCheckable(true);
    disclosure_->setFont(ClipboardSettingsStyle::font(disclosure_, 12, QFont::Medium));
    // The disclosure's check state drives the section; setAdvanced updates the arrow and shows or
    // hides the override rows.
    connect(disclosure_, &QToolButton::toggled, this, &ClipboardCustomizeSettings::setAdvanced);
    column->addWidget(disclosure_, 0, Qt::AlignLeading);

    advancedContent_ = new QWidget(group);
    auto* content = new QVBoxLayout(advancedContent_);
    content->setContentsMargins(0, 16, 0, 0);
    content->setSpacing(14);
    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = ClipboardSettingsStyle::label(ClipboardL10n::string("Appearance"), TextStyle::body, false, advancedContent_);
    pickerLabel->setFont(ClipboardSettingsStyle::font(pickerLabel, 12));
    pickerRow->addWidget(pickerLabel, 1);
    modePicker_ = new QComboBox(advancedContent_);
    keepPopupDirectionInStep(*modePicker_);
    modePicker_->setAccessibleName(pickerLabel->text());
    // The item data is the stored mode string, which differs from the shown title (Theme is stored
    // as Curated). refresh looks items up by this data.
    modePicker_->addItem(ClipboardL10n::string("Theme"), QStringLiteral("Curated"));
    modePicker_->addItem(ClipboardL10n::string("Legacy automatic theme"), QStringLiteral("System"));
    modePicker_->addItem(ClipboardL10n::string("Black & Green"), QStringLiteral("Black & Green"));
    modePicker_->addItem(ClipboardL10n::string("Custom"), QStringLiteral("Custom"));
    // activated fires only on a user's choice, not on setCurrentIndex from refresh, so only real
    // picks write themeMode.
    connect(modePicker_, &QComboBox::activated, this, [this](int index) {
        Settings::write(UserDefaults::standard(), Settings::themeMode, modePicker_->itemData(index).toString());
    });
    pickerRow->addWidget(modePicker_);
    content->addLayout(pickerRow);
    content->addWidget(ClipboardSettingsStyle::label(ClipboardL10n::string("Choose Custom to apply individual color overrides."),
                                                     TextStyle::caption, true, advancedContent_));
    for (const ColorRow& row : colorRows()) {
        auto* block = new QWidget(advancedContent_);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(6);
        const QString title = ClipboardL10n::string(row.title);
        ClipboardSwitch* toggle = nullptr;
        // toggleRow hands its switch back through the last argument. The connect below and
        // colorSwitches_ both need that pointer set.
        blockLayout->addWidget(ClipboardSettingsCard::toggleRow(ClipboardL10n::string(row.switchTitle),
                                                                Settings::read(UserDefaults::standard(), *row.useColor),
                                                                block, &toggle));
        connect(toggle, &ClipboardSwitch::toggled, this,
                [setting = row.useColor](bool on) { Settings::write(UserDefaults::standard(), *setting, on); });
        auto* field = new ClipboardHexField(title, storedColor(row), false, block);
        connect(field, &ClipboardHexField::hexEdited, this,
                [setting = row.color](const QString& hex) { Settings::write(UserDefaults::standard(), *setting, hex); });
        blockLayout->addWidget(field);
        content->addWidget(block);
        colorFields_.append(field);
        colorSwitches_.append(toggle);
    }
    column->addWidget(advancedContent_);
    // The section starts collapsed, matching the disclosure's initial unchecked state and right
    // arrow.
    advancedContent_->setVisible(false);
    return group;
}

void ClipboardCustomizeSettings::setAdvanced(bool open)
{
    advanced_ = open;
    {
        // Blocked so that setting the check state from code does not emit toggled and re-enter
        // this method. When the click itself calls it, the state already matches.
        const QSignalBlocker blocker(disclosure_);
        disclosure_->setChecked(open);
    }
    disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    advancedContent_->setVisible(open);
}

void ClipboardCustomizeSettings::setPresetMessage(const QString& message)
{
    presetMessage_ = message;
    presetLabel_->setText(ClipboardL10n::message(message));
    // An empty message hides the line instead of leaving an empty gap.
    presetLabel_->setVisible(!message.isEmpty());
}

void ClipboardCustomizeSettings::refresh()
{
    const QString mode = Settings::read(UserDefaults::standard(), Settings::themeMode);
    {
        const QSignalBlocker blocker(modePicker_);
        // A stored mode with no matching item gives findData -1, which leaves the picker with no
        // selection.
        modePicker_->setCurrentIndex(modePicker_->findData(mode));
    }
    // Index i of colorRows matches index i of both lists, because buildAdvanced appended them in
    // the same loop order.
    for (qsizetype index = 0; index < colorRows().size(); ++index) {
        const ColorRow& row = colorRows().at(index);
        colorFields_[index]->setHex(storedColor(row));
        // Scoped to one iteration. Without it, setChecked would emit toggled and write the value
        // just read back into the settings.
        const QSignalBlocker blocker(colorSwitches_[index]);
        colorSwitches_[index]->setChecked(Settings::read(UserDefaults::standard(), *row.useColor));
    }
}

} // namespace kelmar

#include "moc_clipboard_customize_settings.cpp"
