/*
 * Draws the header's row of native-look buttons and keeps its highlight in step with the stored
 * theme mode. The constructor makes one SwitcherButton per case of allCases, files it in buttons_
 * by the case's value, then listens for changes of the stored mode. A click goes to select, which
 * highlights at once and writes the mode on a later turn of the event loop; that write comes back
 * through storedModeChanged, which then finds nothing to change. refreshButtons sets each button's
 * checked state and icon, and paintEvent draws the pill and the checked button's highlight from
 * those states.
 */
#include "widgets/clipboard_header_appearance_switcher.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "platform/log_categories.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace kelmar {
namespace {

// A stored value that matches no native look's raw value leaves every button unchecked, since
// refreshButtons compares raw values.
QString storedMode()
{
    return Settings::read(UserDefaults::standard(), Settings::themeMode);
}

// One look's button: its symbol only; the switcher paints the highlight behind it.
class SwitcherButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void changeEvent(QEvent* event) override
    {
        QToolButton::changeEvent(event);
        // The switcher paints the chosen button's highlight.
        if (event->type() == QEvent::EnabledChange && parentWidget())
            parentWidget()->update();
    }

    // The hover wash goes on unchecked buttons only, because a checked one already has the
    // switcher's highlight behind it. Its radius is half the width: 11.5 on the 23-wide button.
    // The icon is centred with integer division, so a 13×13 icon on 23×24 sits at (5, 5).
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!isEnabled())
            painter.setOpacity(disabledControlOpacity);
        if (underMouse() && !isChecked()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.06));
            painter.drawRoundedRect(QRectF(rect()), width() / 2.0, width() / 2.0);
        }
        const QSize size = iconSize();
        icon().paint(&painter, QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        if (showsClipboardFocus(*this))
            paintClipboardFocusRing(painter, *this, QRectF(rect()), width() / 2.0);
    }
};

} // namespace

// selectedMode_ starts as the stored mode, so the first refreshButtons already highlights it.
ClipboardHeaderAppearanceSwitcher::ClipboardHeaderAppearanceSwitcher(QWidget* parent)
    : QWidget(parent), selectedMode_(storedMode())
{
    setObjectName(QStringLiteral("clipboard-header-appearance-switcher"));
    setAccessibleName(ClipboardL10n::string("Appearance"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    for (ClipboardNativeAppearance appearance : ClipboardNativeAppearance::allCases()) {
        auto* button = new SwitcherButton(this);
        button->setAttribute(Qt::WA_Hover);
        button->setObjectName(appearance.rawValue());
        button->setAutoRaise(true);
        button->setFixedSize(23, 24);
        button->setIconSize(QSize(13, 13));
        button->setToolTip(tooltip(appearance));
        button->setAccessibleName(tooltip(appearance));
        button->setCheckable(true);
        // Tab can reach the button, but a click does not move the focus to it.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, [this, appearance] { select(appearance); });
        layout->addWidget(button);
        buttons_[appearance.value()] = button;
    }
    refreshButtons();
    // Every later write of the stored mode reaches storedModeChanged, including the deferred write
    // that select makes.
    Settings::onChange(UserDefaults::standard(), Settings::themeMode, this, [this] { storedModeChanged(); });
}

QString ClipboardHeaderAppearanceSwitcher::tooltip(ClipboardNativeAppearance appearance)
{
    switch (appearance.value()) {
    case ClipboardNativeAppearance::system:
        return ClipboardL10n::string("Desktop System");
    case ClipboardNativeAppearance::light:
        return ClipboardL10n::string("Desktop Light");
    case ClipboardNativeAppearance::dark:
        return ClipboardL10n::string("Desktop Dark");
    }
    return {};
}

QString ClipboardHeaderAppearanceSwitcher::symbol(ClipboardNativeAppearance appearance)
{
    switch (appearance.value()) {
    case ClipboardNativeAppearance::system:
        return QStringLiteral("circle.lefthalf.filled");
    case ClipboardNativeAppearance::light:
        return QStringLiteral("sun.max.fill");
    case ClipboardNativeAppearance::dark:
        return QStringLiteral("moon.fill");
    }
    return {};
}

QToolButton* ClipboardHeaderAppearanceSwitcher::button(ClipboardNativeAppearance appearance) const
{
    return buttons_[appearance.value()];
}

void ClipboardHeaderAppearanceSwitcher::select(ClipboardNativeAppearance appearance)
{
    const QString mode = appearance.rawValue();
    if (selectedMode_ == mode) {
        refreshButtons(); // a click on the highlighted button must not uncheck it
        return;
    }
    selectedMode_ = mode;
    refreshButtons();
    qCInfo(lcWidgets).noquote() << "The appearance was set to" << mode << "from the window's header.";
    // The buttons are already checked when the write reaches the settings' listeners. The switcher
    // is the timer's context, so the write is dropped if the switcher is deleted first; mode is
    // captured by value.
    QTimer::singleShot(0, this, [mode] {
        Settings::write(UserDefaults::standard(), Settings::themeMode, mode);
    });
}

// The echo of select's own write finds the mode already selected and returns here, so only a
// change made elsewhere refreshes the buttons.
void ClipboardHeaderAppearanceSwitcher::storedModeChanged()
{
    const QString mode = storedMode();
    if (mode == selectedMode_)
        return;
    selectedMode_ = mode;
    refreshButtons();
}

// The icons are tinted from the palette's WindowText, so a new palette needs them built again.
bool ClipboardHeaderAppearanceSwitcher::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshButtons();
    return QWidget::event(event);
}

// Each icon is rebuilt at 72% of the text colour, and each button's checked state comes from
// comparing selectedMode_ with its look's raw value.
void ClipboardHeaderAppearanceSwitcher::refreshButtons()
{
    const QColor foreground = withAlpha(palette().color(QPalette::WindowText), 0.72);
    for (ClipboardNativeAppearance appearance : ClipboardNativeAppearance::allCases()) {
        QToolButton* button = buttons_[appearance.value()];
        const bool selected = selectedMode_ == appearance.rawValue();
        button->setChecked(selected);
        button->setIcon(ClipboardIcon::icon(symbol(appearance), foreground));
    }
    update();
}

// The outer rectangle is inset a quarter pixel on each side so the half-pixel pen stays inside the
// widget. A radius of half its height makes the ends round. The highlight fills the checked
// button's geometry, in this widget's coordinates, with a radius of half the button's width.
void ClipboardHeaderAppearanceSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QRectF outer = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(withAlpha(primary, 0.08), 0.5));
    painter.setBrush(withAlpha(primary, 0.045));
    painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    for (QToolButton* button : buttons_) {
        if (!button->isChecked())
            continue;
        const QRectF highlight = QRectF(button->geometry());
        // A disabled checked button's highlight is dimmed with the same opacity the button paints
        // itself with.
        painter.setOpacity(button->isEnabled() ? 1.0 : disabledControlOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::Highlight), 0.20));
        painter.drawRoundedRect(highlight, highlight.width() / 2, highlight.width() / 2);
    }
}

} // namespace kelmar

#include "moc_clipboard_header_appearance_switcher.cpp"
