/*
 * Builds the Settings card: a fixed-size widget with a title bar (title, accent glow, Done
 * button), a one-pixel divider and a ClipboardSettingsView filling the rest. Language changes
 * retranslate the title and Done text and reset the layout direction. Appearance changes recolour
 * the glow. Closing goes through `finish`, reached from Done or a bare Escape, which dismisses the
 * shared colour panel before calling the host's close callback. The panel is also dismissed on
 * hide, on destruction and when the view reports leaving Customize. `paintEvent` lays translucent
 * layers over the backdrop, measuring the sidebar inside the view.
 */
#include "settings/clipboard_settings_sheet.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_color_panel.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_settings_style.h"
#include "settings/clipboard_settings_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

ClipboardSettingsSheet::ClipboardSettingsSheet(ClipboardModel& model, const QString& section,
                                               std::function<void(const QString&)> setSection, std::function<void()> close,
                                               QWidget* parent)
    : QWidget(parent), close_(std::move(close))
{
    setObjectName(QStringLiteral("clipboard-settings-sheet"));
    setAccessibleName(ClipboardL10n::string("Settings"));
    // The fixed size matches the constants used below for the glow's geometry and the painted
    // layers.
    setFixedSize(sheetWidth, sheetHeight);
    setFocusPolicy(Qt::StrongFocus);
    ClipboardAppearanceModifier::Options options;
    options.cornerRadius = cornerRadius;
    // The modifier gets the same corner radius that `paintEvent` uses for its clip, so the painted
    // layers follow the backdrop's corners.
    modifier_ = new ClipboardAppearanceModifier(this, options);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleBar_ = new QWidget(this);
    titleBar_->setObjectName(QStringLiteral("clipboard-settings-title-bar"));
    titleBar_->setFixedHeight(titleBarHeight);
    // The glow is not in the title row's layout, so its geometry is set by hand; `lower()` keeps
    // it under the title and Done button.
    glow_ = new ClipboardAmbientGlow(palette().color(QPalette::Highlight), palette().color(QPalette::Highlight), titleBar_);
    glow_->setGeometry(0, 0, sheetWidth, titleBarHeight);
    glow_->lower();
    auto* titleRow = new QHBoxLayout(titleBar_);
    titleRow->setContentsMargins(16, 0, 16, 0);
    title_ = ClipboardSettingsStyle::label(QString(), ClipboardSettingsStyle::TextStyle::headline, false, titleBar_);
    title_->setWordWrap(false);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    done_ = new QPushButton(titleBar_);
    done_->setObjectName(QStringLiteral("clipboard-settings-done"));
    // As the default button, Done also responds to Return while the focus is inside the sheet.
    done_->setDefault(true);
    done_->setFont(ClipboardSettingsStyle::font(done_, 12, QFont::DemiBold));
    ClipboardSettingsStyle::makeProminent(done_);
    connect(done_, &QPushButton::clicked, this, &ClipboardSettingsSheet::finish);
    titleRow->addWidget(done_);
    layout->addWidget(titleBar_);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("clipboard-settings-divider"));
    layout->addWidget(divider);

    // The host's setter moves into the view; the sheet keeps no copy of it.
    content_ = new ClipboardSettingsView(model, section, std::move(setSection), this);
    connect(content_, &ClipboardSettingsView::sectionChanged, this, &ClipboardSettingsSheet::sectionChanged);
    layout->addWidget(content_, 1);

    // The title bar follows the interface language like the content.
    setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] { retranslate(); });
    // The glow takes the new accent for both of its colours, and `update()` repaints the layers
    // that use the palette.
    connect(modifier_, &ClipboardAppearanceModifier::appearanceChanged, this, [this] {
        const QColor accent = palette().color(QPalette::Highlight);
        glow_->setColors(accent, accent);
        update();
    });
    // Setting the first texts through `retranslate` gives the constructor and language changes one
    // path.
    retranslate();
}

ClipboardSettingsSheet::~ClipboardSettingsSheet()
{
    // Dismissed here as well, because the sheet can be destroyed without `finish` or a hide event.
    ClipboardColorPanel::dismiss();
}

void ClipboardSettingsSheet::retranslate()
{
    setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    title_->setText(ClipboardL10n::string("Settings"));
    done_->setText(ClipboardL10n::string("Done"));
}

void ClipboardSettingsSheet::finish()
{
    // The panel is dismissed before `close_` runs, so it is gone even if the host destroys the
    // sheet inside the callback; an empty callback is allowed.
    ClipboardColorPanel::dismiss();
    if (close_)
        close_();
}

void ClipboardSettingsSheet::sectionChanged(const QString& previous, const QString& current)
{
    // Only leaving Customize for another section closes the panel; choosing Customize again does
    // not.
    if (previous == QLatin1String("Customize") && current != previous)
        ClipboardColorPanel::dismiss();
}

void ClipboardSettingsSheet::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape closes; Shift+Escape, for example, goes on to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipboardSettingsSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Escape reaches the sheet only while the keyboard focus is inside it; the section
    // list takes it first, so the arrow keys walk through the sections.
    if (!focusWidget())
        content_->sidebar()->setFocus(Qt::OtherFocusReason);
}

void ClipboardSettingsSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ClipboardColorPanel::dismiss();
}

void ClipboardSettingsSheet::paintEvent(QPaintEvent*)
{
    // The theme's backdrop is already painted (rounded) by the appearance modifier; on it
    // lie a thin material behind the title bar and the sidebar, the divider and the edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by a quarter pixel so the half-pixel outline drawn on the same path stays inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.35);
    painter.fillRect(QRectF(0, 0, width(), titleBarHeight), material);
    // The sidebar's geometry is in the view's coordinates; translating by the view's position puts
    // it in the sheet's.
    const QRect sidebar = content_->sidebar()->geometry().translated(content_->pos());
    // The material runs from the sidebar's top to the bottom of the sheet, below the sidebar's
    // last row too.
    painter.fillRect(QRectF(sidebar.left(), sidebar.top(), sidebar.width(), height() - sidebar.top()), material);
    painter.fillRect(QRectF(0, titleBarHeight, width(), 1), withAlpha(primary, 0.12));
    // In right-to-left layout the sidebar sits on the right, so the edge lies on its left side.
    // Otherwise it lies just past its right side: a sidebar at x 0 with width 200 has `right()`
    // 199, which puts the edge at 200.
    const qreal edge = layoutDirection() == Qt::RightToLeft ? sidebar.left() : sidebar.right() + 1;
    painter.fillRect(QRectF(edge, titleBarHeight + 1, 0.5, height()), withAlpha(primary, 0.08));
    // Clipping is turned off so the outline's stroke is not cut along the rounded edge.
    painter.setClipping(false);
    painter.setPen(QPen(withAlpha(primary, 0.10), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace kelmar

#include "moc_clipboard_settings_sheet.cpp"
