#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kelmar {

namespace Settings {
struct BoolSetting;
struct StringSetting;
} // namespace Settings

class ClipboardCustomThemeCreator;
class ClipboardHexField;
class ClipboardModel;
class ClipboardNativeAppearancePills;
class ClipboardSwitch;
class ClipboardThemePills;

// The "Customize" section: the native looks, the curated and user themes, the theme
// creator, the advanced per-colour overrides, and saving, restoring or resetting the
// whole appearance. Every control writes its "clipboard.theme." default at once; the
// section keeps only whether the advanced group is open and the last status text.
class ClipboardCustomizeSettings final : public QWidget {
    Q_OBJECT

public:
    // One colour override row: its title and its switch's title (English keys, shown
    // translated), its colour setting with the colour the row shows while nothing is
    // stored, and its switch setting.
    struct ColorRow {
        QString title;
        QString switchTitle;
        const Settings::StringSetting* color;
        const char* fallback;
        const Settings::BoolSetting* useColor;
    };
    static const QList<ColorRow>& colorRows();

    explicit ClipboardCustomizeSettings(ClipboardModel& model, QWidget* parent = nullptr);

    bool advanced() const { return advanced_; }
    void setAdvanced(bool open);
    QString presetMessage() const { return presetMessage_; }

    ClipboardNativeAppearancePills* nativePills() const { return nativePills_; }
    ClipboardThemePills* themePills() const { return themePills_; }
    ClipboardCustomThemeCreator* creator() const { return creator_; }
    QComboBox* modePicker() const { return modePicker_; }
    QList<ClipboardHexField*> colorFields() const { return colorFields_; }
    QList<ClipboardSwitch*> colorSwitches() const { return colorSwitches_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* presetMessageLabel() const { return presetLabel_; }

private:
    QWidget* buildAdvanced();
    void setPresetMessage(const QString& message);
    void refresh();

    bool advanced_ = false;
    QString presetMessage_;
    ClipboardNativeAppearancePills* nativePills_ = nullptr;
    ClipboardThemePills* themePills_ = nullptr;
    ClipboardCustomThemeCreator* creator_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QWidget* advancedContent_ = nullptr;
    QComboBox* modePicker_ = nullptr;
    QList<ClipboardHexField*> colorFields_;
    QList<ClipboardSwitch*> colorSwitches_;
    QPushButton* save_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* presetLabel_ = nullptr;
};

} // namespace kelmar
