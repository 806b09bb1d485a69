#pragma once

#include "appearance/clipboard_motion_curve.h"
#include "settings/clipboard_settings_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QListWidget;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelmar {

class ClipboardModel;
class ClipboardTransitions;

// The view state of the Clipboard section's custom item limit; it lives as long as the
// settings content, so switching sections keeps it and a new sheet starts afresh.
struct ClipboardCustomLimitState final {
    QString text;
    QString error; // English; empty when there is none
    bool selected = false;
};

// Everything inside the Settings sheet: the sidebar of the eight sections and the detail
// column with the chosen section's heading and content. The chosen section belongs to the
// host: the view shows the section it is given and reports the user's choice through
// `setSection`, then shows that one. A change of section moves on a spring (response
// 0.3 s, damping 0.85): the sidebar's highlight fades from the old row to the new one and
// the detail column cross-fades; with reduced motion both change at once.
class ClipboardSettingsView final : public QWidget {
    Q_OBJECT

public:
    ClipboardSettingsView(ClipboardModel& model, const QString& section, std::function<void(const QString&)> setSection,
                          QWidget* parent = nullptr);

    QString section() const { return section_; }
    // Shows a section (any name; an unknown one selects no sidebar row).
    void setSection(const QString& section);

    QListWidget* sidebar() const { return sidebar_; }
    QLabel* heading() const { return heading_; }
    QWidget* content() const { return content_; }
    QWidget* detailColumn() const { return detail_; }
    ClipboardCustomLimitState& customLimit() { return customLimit_; }
    const ClipboardUpdateInstallError& updateInstallError() const { return updateInstallError_; }

    static constexpr int sidebarWidth = 200;
    static ClipboardMotionCurve sectionSpring();
    // The sidebar highlight's motion (for tests).
    const ClipboardTransitions& highlightMotion() const { return *highlight_; }

Q_SIGNALS:
    void sectionChanged(const QString& previous, const QString& current);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSidebar();
    void retranslateSidebar();
    void showContent();
    QWidget* makeContent(const QString& section);
    void applyLanguage();

    ClipboardModel& model_;
    QString section_;
    std::function<void(const QString&)> setSection_;
    ClipboardCustomLimitState customLimit_;
    ClipboardUpdateInstallError updateInstallError_ = std::make_shared<std::optional<QString>>();
    QString languageCode_;

    ClipboardTransitions* highlight_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QLabel* heading_ = nullptr;
    QPointer<QWidget> content_;
};

} // namespace kelmar
