#pragma once

#include "appearance/clipboard_native_appearance.h"

#include <QString>
#include <QWidget>

class QToolButton;

namespace kelmar {

// The header's three-way switch between the native looks (follow the desktop, light,
// dark). It writes "clipboard.theme.mode" and highlights the stored native look; under
// a curated or custom theme no button is highlighted.
class ClipboardHeaderAppearanceSwitcher final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardHeaderAppearanceSwitcher(QWidget* parent = nullptr);

    // The highlighted mode; may run ahead of the stored one for one turn of the event loop.
    const QString& selectedMode() const { return selectedMode_; }
    // Highlights the look at once and stores it on the next turn of the event loop;
    // nothing when it is already highlighted.
    void select(ClipboardNativeAppearance appearance);

    QToolButton* button(ClipboardNativeAppearance appearance) const;
    // The tooltip of each look, shown as it stands in every interface language.
    static QString tooltip(ClipboardNativeAppearance appearance);
    static QString symbol(ClipboardNativeAppearance appearance);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void storedModeChanged();
    void refreshButtons();

    QString selectedMode_;
    QToolButton* buttons_[3] = {};
};

} // namespace kelmar
