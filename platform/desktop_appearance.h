#pragma once

#include "platform/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <optional>

namespace kelmar {

// The desktop's light/dark preference and its animation setting, read from the XDG
// desktop portal (org.freedesktop.portal.Settings: "org.freedesktop.appearance"
// "color-scheme", and "org.gnome.desktop.interface" "enable-animations") and kept
// current through the portal's SettingChanged signal. Without an answer from the
// portal the light/dark scheme follows the application palette and animations count
// as enabled. Reads never block: the portal is asked asynchronously and the last
// known value is reported meanwhile.
class DesktopAppearance final : public QObject {
    Q_OBJECT

public:
    // Watches the portal on the given bus.
    explicit DesktopAppearance(QDBusConnection bus, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    // The process-wide instance on the session bus, created on first use.
    static DesktopAppearance& shared();

    ColorScheme colorScheme() const;
    // True when the desktop turned its animations off.
    bool reducesMotion() const;

    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

Q_SIGNALS:
    void colorSchemeChanged(kelmar::ColorScheme scheme);
    void reducesMotionChanged(bool reduces);

public Q_SLOTS:
    // The portal's SettingChanged signal (namespace, key, value). The bus delivers only
    // to public slots, and only the whole message for a variant argument.
    void settingChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestSetting(const QString& nameSpace, const QString& key);
    void applySetting(const QString& nameSpace, const QString& key, const QVariant& value);
    void setPortalScheme(std::optional<ColorScheme> scheme);
    void setReducesMotion(bool reduces);
    void paletteMayHaveChanged();
    ColorScheme paletteScheme() const;

    QDBusConnection bus_;
    std::optional<ColorScheme> portalScheme_; // none: no preference or no portal
    ColorScheme reportedScheme_ = ColorScheme::light;
    bool reducesMotion_ = false;
};

// Whether the desktop asks for reduced motion (its animations are switched off).
bool desktopReducesMotion();

} // namespace kelmar
