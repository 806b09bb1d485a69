/*
 * Each bind overload sets its control from the stored setting and writes the user's changes back
 * only when they differ from what is stored. It also subscribes through Settings::onChange, so a
 * value stored elsewhere moves the control.
 */
#include "widgets/clipboard_setting_binding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QSpinBox>

namespace kelmar {

// Only a change is stored: following a stored value moves the control, whose own change
// signal then finds nothing to write, and nothing is written until the user changes
// something.

void bind(QAbstractButton* button, const Settings::BoolSetting& setting, UserDefaults& defaults)
{
    button->setCheckable(true);
    button->setChecked(Settings::read(defaults, setting));
    // The QPointer skips writes once the defaults object is gone. With the button as context, the
    // connection ends when the button is destroyed.
    QObject::connect(button, &QAbstractButton::toggled, button, [store = QPointer(&defaults), setting](bool on) {
        if (store && Settings::read(*store, setting) != on)
            Settings::write(*store, setting, on);
    });
    Settings::onChange(defaults, setting, button, [button](bool on) { button->setChecked(on); });
}

void bind(QComboBox* choice, const Settings::StringSetting& setting, UserDefaults& defaults)
{
    // findData gives -1 for a value no item carries, which leaves no item selected.
    const auto show = [choice](const QString& value) { choice->setCurrentIndex(choice->findData(value)); };
    show(Settings::read(defaults, setting));
    // activated fires only for the user's choices and not for setCurrentIndex, so show never
    // writes back.
    QObject::connect(choice, &QComboBox::activated, choice, [choice, store = QPointer(&defaults), setting](int index) {
        const QString value = choice->itemData(index).toString();
        if (store && Settings::read(*store, setting) != value)
            Settings::write(*store, setting, value);
    });
    Settings::onChange(defaults, setting, choice, show);
}

void bind(QSpinBox* stepper, const Settings::IntegerSetting& setting, UserDefaults& defaults)
{
    // The setting's bounds are narrowed to int for the spin box.
    stepper->setRange(static_cast<int>(setting.minimum), static_cast<int>(setting.maximum));
    stepper->setValue(static_cast<int>(Settings::read(defaults, setting)));
    // valueChanged also fires when onChange calls setValue; the comparison keeps that from writing
    // the value back.
    QObject::connect(stepper, &QSpinBox::valueChanged, stepper, [store = QPointer(&defaults), setting](int value) {
        if (store && Settings::read(*store, setting) != value)
            Settings::write(*store, setting, value);
    });
    Settings::onChange(defaults, setting, stepper,
                       [stepper](qint64 value) { stepper->setValue(static_cast<int>(value)); });
}

} // namespace kelmar
