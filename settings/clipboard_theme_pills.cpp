/*
 * Builds the theme choosers of the settings: ClipboardPill is a selectable, word-wrapping pill
 * whose fill, border and check mark blend between rest and selected as a ClipboardAnimation moves
 * selection_. ClipboardNativeAppearancePills shows one pill per desktop appearance, and
 * ClipboardThemePills shows the curated themes in two columns, the user's saved themes with delete
 * buttons, and two apply switches. Clicks only write settings; the change handlers then call
 * refresh, which reads the stored values back and selects the matching pills. A click on a curated
 * pill sets pillChosen_ around its writes, and refresh then animates with curatedSpring; otherwise
 * the selection jumps.
 */
#include "settings/clipboard_theme_pills.h"

#include "widgets/clipboard_header_appearance_switcher.h"
#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_hex_color.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_label_lines.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_native_appearance.h"
#include "appearance/clipboard_saved_theme.h"
#include "appearance/clipboard_spring_button_style.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_setting_binding.h"
#include "widgets/clipboard_tab_order.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// Inner margin of every pill; dotSize is the diameter of each colour dot.
constexpr int padding = 9;
constexpr int dotSize = 7;

// Reads a string setting from the standard user defaults.
QString stored(const Settings::StringSetting& setting)
{
    return Settings::read(UserDefaults::standard(), setting);
}

QColor accentInEffect(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

} // namespace

ClipboardPill::ClipboardPill(const QString& label, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look))
{
    setText(label);
    setAccessibleName(label);
    // Checkable, so that screen readers hear which pill is selected.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(ClipboardSettingsStyle::font(this, 11, QFont::Medium));
    // Height-for-width lets a label that wraps make its pill taller.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ClipboardSpringButtonStyle::attach(this);
    motion_ = new ClipboardAnimation(this);
    motion_->jumpTo(0.0);
    motion_->endWhenHidden(this);
    // Each animated selection value is stored and repainted, so the colours blend over the motion.
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toDouble();
        update();
    });
}

void ClipboardPill::setSelected(bool selected, const std::optional<ClipboardMotionCurve>& curve)
{
    // A repeated selection returns early, so refresh can call this for every pill without
    // restarting motion.
    if (selected == selected_)
        return;
    selected_ = selected;
    // Keeps the checked state equal to the selection, so assistive tools report the same pill.
    setChecked(selected);
    // With no curve the change is immediate; the standard curve is passed only to fill the
    // argument. Reduced motion and hidden pills also jump.
    const bool still = !curve || ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    motion_->moveTo(selected ? 1.0 : 0.0, curve.value_or(ClipboardMotionCurve::standard()), still);
    update();
}

bool ClipboardPill::isMoving() const
{
    return motion_->state() == QAbstractAnimation::Running;
}

void ClipboardPill::setLook(Look look)
{
    look_ = std::move(look);
    update();
}

QRect ClipboardPill::labelRect(int width) const
{
    // The leading edge adds the symbol (13 + 6) and the dots (n·7 + (n−1)·2 + 7); two dots without
    // a symbol give 9 + 14 + 2 + 7 = 32, the same x that paintEvent reaches. The trailing 26
    // reserves the check mark, and a width of 200 leaves 142 for the label.
    int leading = padding;
    if (look_.symbol)
        leading += 13 + 6;
    if (!look_.dots.isEmpty())
        leading += static_cast<int>(look_.dots.size()) * dotSize + (static_cast<int>(look_.dots.size()) - 1) * 2 + 7;
    const int trailing = padding + 13 + 4;
    // The label is never narrower than 10 px; the height is 0 because only the horizontal extent
    // is used.
    return QRect(leading, padding, std::max(10, width - leading - trailing), 0);
}

QStringList ClipboardPill::labelLines(int width) const
{
    // Three lines at most: no label of the thirty languages needs them at the narrowest
    // Settings sheet; a longer name of the user's own is cut at the third.
    return ClipboardLabelLines::wrap(text(), font(), labelRect(width).width(), 3);
}

int ClipboardPill::heightForWidth(int width) const
{
    // The wrapped lines' height is rounded up, with 9 px of padding above and below, and is at
    // least 18; one 14-pixel line gives 32.
    const qreal lines = ClipboardLabelLines::height(labelLines(width), font());
    return std::max(18, static_cast<int>(std::ceil(lines)) + 2 * padding);
}

void ClipboardPill::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Wrapping and heights depend on the font, so a font change asks the layout to measure again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

QSize ClipboardPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width for the label on one line: leading + text advance + 9 + 17. Without a symbol or dots,
    // that is the advance plus 35.
    const int width = labelRect(0).left() + metrics.horizontalAdvance(text()) + padding + 17;
    return {width, heightForWidth(width)};
}

QSize ClipboardPill::minimumSizeHint() const
{
    return {60, heightForWidth(60)};
}

void ClipboardPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledControlOpacity);
    ClipboardSpringButtonStyle::applyScale(painter, this, QRectF(rect()));
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    // The value is clamped so the colour mix and the check opacity stay within 0..1 if the
    // animation's value leaves that range.
    const double shown = std::clamp(selection_, 0.0, 1.0);
    painter.fillPath(shape, mixedColor(look_.fill, look_.selectedFill, shown));
    painter.setPen(QPen(mixedColor(look_.border, look_.selectedBorder, shown), 0.75));
    painter.drawPath(shape);

    // Laid out left to right, then mirrored for right-to-left interfaces.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    auto place = [&](const QRectF& r) {
        // Mirrors around the vertical centre line: in a 200-pixel pill, a 13-pixel rect at x 9
        // moves to x 178.
        return rightToLeft ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    double x = padding;
    const double middle = height() / 2.0;
    if (look_.symbol) {
        painter.drawPixmap(place(QRectF(x, middle - 6.5, 13, 13)).toRect(),
                           ClipboardIcon::pixmap(*look_.symbol, text, 13, devicePixelRatioF()));
        x += 13 + 6;
    }
    for (const QColor& dot : look_.dots) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(place(QRectF(x, middle - dotSize / 2.0, dotSize, dotSize)));
        x += dotSize + 2;
    }
    // Adds the gap after the dots; together with the per-dot step, this matches the leading width
    // that labelRect reserves.
    if (!look_.dots.isEmpty())
        x += 5;
    const QRect label = labelRect(width());
    painter.setPen(text);
    painter.setFont(font());
    const Qt::Alignment leading = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const QStringList lines = labelLines();
    // The lines centred together in the pill's height, each as tall as its fonts.
    double top = (height() - ClipboardLabelLines::height(lines, font())) / 2.0;
    for (const QString& line : lines) {
        const double lineHeight = ClipboardLabelLines::height({line}, font());
        painter.drawText(place(QRectF(label.left(), top, label.width(), lineHeight)),
                         Qt::AlignVCenter | leading | Qt::AlignAbsolute, line);
        top += lineHeight;
    }
    // The check mark fades in with the selection value and is skipped entirely at rest.
    if (shown > 0) {
        // An invalid check colour falls back to the text colour.
        const QColor check = look_.check.isValid() ? look_.check : text;
        painter.save();
        painter.setOpacity(painter.opacity() * shown);
        painter.drawPixmap(place(QRectF(width() - padding - 13, middle - 6.5, 13, 13)).toRect(),
                           ClipboardIcon::pixmap(QStringLiteral("checkmark.circle.fill"), check, 13, devicePixelRatioF()));
        painter.restore();
    }
    // The focus ring is drawn last so it lies over everything else.
    if (showsClipboardFocus(*this))
        paintClipboardFocusRing(painter, *this, QRectF(rect()), 8);
}

ClipboardNativeAppearancePills::ClipboardNativeAppearancePills(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = ClipboardSettingsStyle::label(ClipboardL10n::string("Desktop Appearance"), TextStyle::caption, true, this);
    caption->setFont(ClipboardSettingsStyle::font(caption, 11, QFont::DemiBold));
    column->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const ClipboardNativeAppearance appearance : ClipboardNativeAppearance::allCases()) {
        auto* pill = new ClipboardPill(ClipboardHeaderAppearanceSwitcher::tooltip(appearance), {}, this);
        // The appearance's raw value is kept on the pill; refresh compares it with the stored mode
        // and turns it back into a symbol.
        pill->setProperty("mode", appearance.rawValue());
        // A click only stores the mode; the highlight changes when the settings change runs
        // refresh.
        connect(pill, &ClipboardPill::clicked, this, [appearance] {
            Settings::write(UserDefaults::standard(), Settings::themeMode, appearance.rawValue());
        });
        row->addWidget(pill, 1);
        pills_.append(pill);
    }
    column->addLayout(row);
    column->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string(
            "System follows your desktop’s Light or Dark setting using native window, sidebar, and accent colors."),
        TextStyle::caption, true, this));
    Settings::onChange(UserDefaults::standard(), Settings::theme, this, [this] { refresh(); });
    refresh();
}

void ClipboardNativeAppearancePills::refresh()
{
    const QString mode = stored(Settings::themeMode);
    const QColor accent = accentInEffect(this);
    const QColor text = palette().color(QPalette::WindowText);
    for (ClipboardPill* pill : pills_) {
        const QString pillMode = pill->property("mode").toString();
        ClipboardPill::Look look;
        // The dereference relies on the mode property, which was set from an allCases value's
        // rawValue.
        look.symbol = ClipboardHeaderAppearanceSwitcher::symbol(*ClipboardNativeAppearance::fromRawValue(pillMode));
        look.fill = withAlpha(text, 0.045);
        look.selectedFill = withAlpha(accent, 0.16);
        look.border = withAlpha(accent, 0.14);
        look.selectedBorder = withAlpha(accent, 0.7);
        look.check = accent;
        pill->setLook(look);
        // Exactly the pill whose mode equals the stored one is selected, and without a curve it
        // changes at once.
        pill->setSelected(pillMode == mode);
    }
}

ClipboardMotionCurve ClipboardThemePills::curatedSpring()
{
    return ClipboardMotionCurve::spring(0.35, 0.86);
}

ClipboardThemePills::ClipboardThemePills(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const ClipboardAppTheme& theme : ClipboardAppTheme::allCases()) {
        ClipboardPill::Look look;
        // Each curated pill shows the theme's accent and sheen as dots and takes its fill, border
        // and check colours from the accent.
        look.dots = {theme.accent(), theme.sheen()};
        look.fill = withAlpha(theme.accent(), 0.08);
        look.selectedFill = withAlpha(theme.accent(), 0.2);
        look.border = withAlpha(theme.accent(), 0.25);
        look.selectedBorder = withAlpha(theme.accent(), 0.85);
        look.check = theme.accent();
        auto* pill = new ClipboardPill(ClipboardL10n::string(theme.rawValue()), look, this);
        pill->setProperty("theme", theme.rawValue());
        connect(pill, &ClipboardPill::clicked, this, [this, name = theme.rawValue()] {
            // The marks move over on the curated spring for this choice only.
            pillChosen_ = true;
            Settings::write(UserDefaults::standard(), Settings::themeCurated, name);
            Settings::write(UserDefaults::standard(), Settings::themeMode, QStringLiteral("Curated"));
            pillChosen_ = false;
        });
        // Two columns: the fifth theme (index 4) goes to row 2, column 0.
        grid->addWidget(pill, index / 2, index % 2);
        curated_.append(pill);
        ++index;
    }
    column->addLayout(grid);

    userCaption_ = ClipboardSettingsStyle::label(ClipboardL10n::string("Your Custom Themes"), TextStyle::caption, false, this);
    userCaption_->setFont(ClipboardSettingsStyle::font(userCaption_, 11, QFont::DemiBold));
    column->addWidget(userCaption_);
    userGrid_ = new QWidget(this);
    auto* userLayout = new QGridLayout(userGrid_);
    userLayout->setContentsMargins(0, 0, 0, 0);
    userLayout->setVerticalSpacing(8);
    column->addWidget(userGrid_);

    auto* switches = new QHBoxLayout;
    switches->setSpacing(18);
    // Builds the two switch rows from one list; target is where each row's switch pointer is
    // stored, for refresh to update.
    for (auto [label, setting, target] : {std::tuple{ClipboardL10n::string("Apply to Main app"), Settings::themeApp, &applyApp_},
                                          std::tuple{ClipboardL10n::string("Apply to Tray popup"), Settings::themeMenu, &applyMenu_}}) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* toggle = new ClipboardSwitch(row);
        toggle->setAccessibleName(label);
        bind(toggle, setting);
        auto* text = ClipboardSettingsStyle::label(label, TextStyle::caption, false, row);
        text->setWordWrap(false);
        rowLayout->addWidget(toggle);
        rowLayout->addWidget(text);
        switches->addWidget(row);
        *target = toggle;
    }
    switches->addStretch(1);
    column->addLayout(switches);

    // Connected first, so new presets are built before the refresh below shows them.
    Settings::onChange(UserDefaults::standard(), Settings::themeUserPresets, this, [this] { rebuildUserThemes(); });
    Settings::onChange(UserDefaults::standard(), Settings::theme, this, [this] { refresh(); });
    // Build the user rows and then refresh, so the first display already shows the stored
    // selection.
    rebuildUserThemes();
    refresh();
}

void ClipboardThemePills::rebuildUserThemes()
{
    const QString presets = stored(Settings::themeUserPresets);
    // Rows are rebuilt only when the stored presets text changes; an empty list never fills
    // userApply_, so it is rebuilt each time and only hides the caption and grid again.
    if (presets == userPresetsShown_ && !userApply_.isEmpty())
        return;
    userPresetsShown_ = presets;
    for (QWidget* child : userGrid_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Old rows disappear at once, while deleteLater postpones destruction to the event loop; a
        // row whose own delete button led here is not destroyed during its click.
        child->hide();
        child->deleteLater();
    }
    userApply_.clear();
    userDelete_.clear();
    auto* layout = static_cast<QGridLayout*>(userGrid_->layout());
    const std::vector<ClipboardSavedTheme> themes = ClipboardSavedTheme::decode(presets);
    int index = 0;
    for (const ClipboardSavedTheme& theme : themes) {
        auto* row = new QWidget(userGrid_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 9, 0);
        rowLayout->setSpacing(5);
        ClipboardPill::Look look;
        look.dots = {ClipboardHexColor::color(theme.accent), ClipboardHexColor::color(theme.surface)};
        const QColor text = palette().color(QPalette::WindowText);
        // A user pill looks the same selected or not, with a transparent border, so only the
        // fading check mark shows the selection.
        look.fill = look.selectedFill = withAlpha(text, 0.06);
        look.border = look.selectedBorder = Qt::transparent;
        look.check = QColor(0x34, 0xC7, 0x59);
        // The name comes from data: drawn as plain text.
        auto* apply = new ClipboardPill(theme.name, look, row);
        // refresh compares this token with the stored curated value to find the selected user
        // theme.
        apply->setProperty("token", theme.selectionToken());
        connect(apply, &ClipboardPill::clicked, this, [theme] { theme.apply(UserDefaults::standard()); });
        rowLayout->addWidget(apply, 1);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        ClipboardThemedSymbol::setIcon(*remove, QStringLiteral("trash"), ClipboardThemedSymbol::role(QPalette::WindowText));
        const QString deleteTheme = ClipboardL10n::format("Delete %@", theme.name);
        remove->setAccessibleName(deleteTheme);
        // The name is escaped inside a span, so the tooltip shows the theme's name as literal
        // text.
        remove->setToolTip(QStringLiteral("<span>%1</span>").arg(deleteTheme.toHtmlEscaped()));
        connect(remove, &QToolButton::clicked, this, [theme] { theme.removeFrom(UserDefaults::standard()); });
        rowLayout->addWidget(remove);
        layout->addWidget(row, index / 2, index % 2);
        userApply_.append(apply);
        userDelete_.append(remove);
        ++index;
    }
    userCaption_->setVisible(!themes.empty());
    userGrid_->setVisible(!themes.empty());
    // The themes' rows are made after the switches below them: Tab reaches them where they stand.
    ClipboardTabOrder::followLayout(this);
}

void ClipboardThemePills::refresh()
{
    const QString mode = stored(Settings::themeMode);
    const QString curated = stored(Settings::themeCurated);
    // Curated pills can be selected in either Curated or System mode.
    const bool curatedMode = mode == QLatin1String("Curated") || mode == QLatin1String("System");
    const QString selectedTheme = ClipboardAppTheme::resolve(curated).rawValue();
    // Only a refresh caused by a curated pill click gets the curated spring; every other refresh
    // jumps.
    const std::optional<ClipboardMotionCurve> motion =
        pillChosen_ ? std::optional(curatedSpring()) : std::optional<ClipboardMotionCurve>();
    for (ClipboardPill* pill : curated_)
        pill->setSelected(curatedMode && pill->property("theme").toString() == selectedTheme, motion);
    for (ClipboardPill* pill : userApply_)
        pill->setSelected(pill->property("token").toString() == curated);
    // Blocks the switches' signals while they are set from the stored values, so this sync emits
    // no toggles.
    const QSignalBlocker a(applyApp_), b(applyMenu_);
    applyApp_->setChecked(Settings::read(UserDefaults::standard(), Settings::themeApp));
    applyMenu_->setChecked(Settings::read(UserDefaults::standard(), Settings::themeMenu));
    // The switches take the accent of the stored curated theme (its fallback for a user theme).
    const QColor tint = ClipboardAppTheme::resolve(curated).accent();
    // Each switch's Highlight is replaced by the resolved accent, so the switch takes the theme's
    // colour.
    for (ClipboardSwitch* toggle : {applyApp_, applyMenu_}) {
        QPalette colors = toggle->palette();
        colors.setColor(QPalette::Highlight, tint);
        toggle->setPalette(colors);
    }
}

} // namespace kelmar

#include "moc_clipboard_theme_pills.cpp"
