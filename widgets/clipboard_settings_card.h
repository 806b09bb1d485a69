#pragma once

#include "platform/settings_registry.h"

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelmar {

class ClipboardSwitch;

// The titled box that groups the rows of one settings topic: a faint fill and outline in
// the text colour (3.5 % and 7 %) with rounded corners, the title in small semibold
// secondary text, and the rows 14 points apart below it.
class ClipboardSettingsCard final : public QWidget {
    Q_OBJECT

public:
    // The title is an English key, shown translated.
    explicit ClipboardSettingsCard(const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // A switch row: the label fills the width on the leading side, the switch keeps its
    // natural size on the trailing edge, so the switches of a card line up.
    ClipboardSwitch* addToggle(const QString& label, bool on);
    // The same, its switch bound to the setting (see bind()).
    ClipboardSwitch* addToggle(const QString& label, const Settings::BoolSetting& setting);

    QLabel* titleLabel() const { return title_; }

    // Builds an aligned switch row with its own switch (for rows outside a card).
    static QWidget* toggleRow(const QString& label, bool on, QWidget* parent, ClipboardSwitch** toggle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace kelmar
