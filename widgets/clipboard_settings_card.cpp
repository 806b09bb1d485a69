/*
 * Builds a settings group: a translated caption title sits at the top of a vertical layout with
 * 15-point margins, and rows are appended below it in the order they are added. A toggle row pairs
 * a stretching label with a switch that also takes the label as its accessible name. The bound
 * variant creates the switch unchecked and lets bind set it from the stored setting. paintEvent
 * draws the rounded fill and hairline outline behind the children.
 */
#include "widgets/clipboard_settings_card.h"

#include "appearance/clipboard_color_alpha.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_setting_binding.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelmar {

ClipboardSettingsCard::ClipboardSettingsCard(const QString& title, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(14);
    title_ = ClipboardSettingsStyle::label(ClipboardL10n::string(title), ClipboardSettingsStyle::TextStyle::caption, true,
                                           this);
    title_->setFont(ClipboardSettingsStyle::font(title_, 12, QFont::DemiBold));
    layout->addWidget(title_);
    // The layout is kept so that addRow can append below the title.
    rows_ = layout;
}

void ClipboardSettingsCard::addRow(QWidget* row)
{
    // Reparenting makes the card own the row even when it was built with another parent.
    row->setParent(this);
    rows_->addWidget(row);
}

ClipboardSwitch* ClipboardSettingsCard::addToggle(const QString& label, bool on)
{
    ClipboardSwitch* toggle = nullptr;
    addRow(toggleRow(label, on, this, &toggle));
    return toggle;
}

ClipboardSwitch* ClipboardSettingsCard::addToggle(const QString& label, const Settings::BoolSetting& setting)
{
    // bind replaces this unchecked state with the stored value straight away.
    ClipboardSwitch* toggle = addToggle(label, false);
    bind(toggle, setting);
    return toggle;
}

QWidget* ClipboardSettingsCard::toggleRow(const QString& label, bool on, QWidget* parent, ClipboardSwitch** toggle)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* text = ClipboardSettingsStyle::label(label, ClipboardSettingsStyle::TextStyle::body, false, row);
    text->setFont(ClipboardSettingsStyle::font(text, 12));
    // A stretch of 1 lets the label take all free width, which pushes each switch to the trailing
    // edge.
    layout->addWidget(text, 1);
    auto* control = new ClipboardSwitch(row);
    control->setChecked(on);
    control->setAccessibleName(label);
    // The buddy lets the label's mnemonic move focus to the switch.
    text->setBuddy(control);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    // A caller with no use for the switch may pass null.
    if (toggle)
        *toggle = control;
    return row;
}

void ClipboardSettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    QPainterPath shape;
    // The quarter-point inset keeps the 0.5-wide pen, which is centred on the path, inside the
    // widget's rect.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    shape.addRoundedRect(area, 12, 12);
    painter.fillPath(shape, withAlpha(text, 0.035));
    painter.setPen(QPen(withAlpha(text, 0.07), 0.5));
    painter.drawPath(shape);
}

} // namespace kelmar

#include "moc_clipboard_settings_card.cpp"
