#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kelmar {

class ClipboardAmbientGlow;
class ClipboardAppearanceModifier;
class ClipboardModel;
class ClipboardSettingsView;

// The frame of the in-window Settings panel: a 740 × 540 rounded card with a title bar
// ("Settings" and Done) above the settings content, dressed in the stored theme. Done and
// Escape close it through `close`; the shared colour chooser never outlives the colour
// settings: it is closed when the sheet closes or goes away and when the user leaves the
// Customize section.
class ClipboardSettingsSheet final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 740;
    static constexpr int sheetHeight = 540;
    static constexpr int titleBarHeight = 48;
    static constexpr double cornerRadius = 16;

    // `section` is the chosen section kept by the host, `setSection` reports a new choice
    // and `close` asks the host to stop showing the sheet.
    ClipboardSettingsSheet(ClipboardModel& model, const QString& section, std::function<void(const QString&)> setSection,
                           std::function<void()> close, QWidget* parent = nullptr);
    ~ClipboardSettingsSheet() override;

    ClipboardSettingsView* content() const { return content_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* titleLabel() const { return title_; }
    ClipboardAppearanceModifier* appearanceModifier() const { return modifier_; }

    // Done and Escape: closes the colour chooser, then asks the host to close.
    void finish();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sectionChanged(const QString& previous, const QString& current);
    void retranslate();

    std::function<void()> close_;
    ClipboardAppearanceModifier* modifier_ = nullptr;
    QWidget* titleBar_ = nullptr;
    ClipboardAmbientGlow* glow_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* done_ = nullptr;
    ClipboardSettingsView* content_ = nullptr;
};

} // namespace kelmar
