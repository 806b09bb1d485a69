/*
 * Builds the header strip at the top of the panel: a brand mark, a title, a photo-access button
 * shown only while access is missing, an optional account pill, capsule Settings and More buttons
 * and the appearance switcher. Clicks go to the Actions callbacks, each skipped when empty. Texts
 * are set in retranslate and colours in refreshIcons; both run once the widgets exist and again on
 * locale and palette changes. An ambient glow sits behind the children, under a translucent
 * material painted by paintEvent.
 */
#include "app/clipboard_header_bar.h"

#include "widgets/clipboard_header_appearance_switcher.h"
#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_ui_artwork.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/resource_locator.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace kelmar {
namespace {

// The brand mark: the bundle's "WebsiteBrandMark.png", else the application's artwork,
// at 22 × 22 with rounded corners.
QPixmap brandMark(qreal devicePixelRatio)
{
    // A missing resource or a failed load leaves the image null, which falls back to the artwork;
    // with neither, an empty pixmap leaves the label blank.
    QImage source;
    if (const std::optional<QString> path = resourcePath(QStringLiteral("WebsiteBrandMark.png")))
        source.load(*path);
    if (source.isNull() && ClipboardUIArtwork::image())
        source = *ClipboardUIArtwork::image();
    if (source.isNull())
        return {};
    // Drawn at device pixels and tagged with the ratio afterwards: at ratio 2 a 44 × 44 pixmap
    // with radius 10 shows as 22 × 22 with radius 5.
    const int side = qRound(22 * devicePixelRatio);
    QPixmap mark(side, side);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 5 * devicePixelRatio, 5 * devicePixelRatio);
    painter.setClipPath(clip);
    // The source is scaled into the square, whatever its aspect ratio.
    painter.drawImage(QRectF(0, 0, side, side), source);
    painter.end();
    mark.setDevicePixelRatio(devicePixelRatio);
    return mark;
}

// The 30 × 26 capsule buttons (Settings, More).
class CapsuleButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(disabledControlOpacity);
        const QColor primary = palette().color(QPalette::Active, QPalette::WindowText);
        // Inset by a quarter pixel so the half-pixel pen, centred on the outline, stays inside the
        // widget.
        const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(withAlpha(primary, 0.08), 0.5));
        // Hover or press doubles the fill's alpha from 0.045 to 0.09.
        painter.setBrush(withAlpha(primary, underMouse() || isDown() ? 0.09 : 0.045));
        // A radius of half the height makes the ends round: 13 for a 26-high button.
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        const QSize size = iconSize();
        // For a 30 × 26 button and a 17 × 17 icon the icon's corner lands at (6, 4).
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&painter, target);
        if (showsClipboardFocus(*this))
            paintClipboardFocusRing(painter, *this, QRectF(rect()), height() / 2.0);
    }
};

} // namespace

ClipboardHeaderBar::ClipboardHeaderBar(ClipboardModel& model, Actions actions, const AccountPillFactory& accountPill,
                                       QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("clipboard-header-bar"));
    setFixedHeight(barHeight);
    setAttribute(Qt::WA_Hover);

    // Lowered so the glow stays beneath the widgets added after it; it is not in the layout, so
    // resizeEvent sizes it.
    glow_ = new ClipboardAmbientGlow(palette().color(QPalette::Highlight), palette().color(QPalette::Highlight), this);
    glow_->lower();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(14);

    brand_ = new QLabel(this);
    brand_->setFixedSize(22, 22);
    layout->addWidget(brand_);

    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    // 12 × 0.75 + 0.5 gives a 9.5-point title.
    titleFont.setPointSizeF(12 * 0.75 + 0.5);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    layout->addWidget(title_);
    layout->addStretch(1);

    photoAccess_ = new QPushButton(this);
    photoAccess_->setFlat(true);
    photoAccess_->setCursor(Qt::PointingHandCursor);
    connect(photoAccess_, &QPushButton::clicked, this, [this] { model_.capture().photoAccess().requestIPhonePhotoAccess(photoAccess_); });
    // Either access signal leads to the same visibility check.
    connect(&model_.capture().photoAccess(), &ClipboardPhotoAccess::hasIPhonePhotoAccessChanged, this, &ClipboardHeaderBar::updatePhotoAccess);
    connect(&model_.capture().photoAccess(), &ClipboardPhotoAccess::needsIPhonePhotoAccessChanged, this, &ClipboardHeaderBar::updatePhotoAccess);
    layout->addWidget(photoAccess_);

    // Without a factory, or when it returns null, no pill is added; its callback reads openAccount
    // at click time.
    if (accountPill) {
        accountPill_ = accountPill([this] {
            if (actions_.openAccount)
                actions_.openAccount();
        }, this);
        if (accountPill_)
            layout->addWidget(accountPill_);
    }

    settings_ = new CapsuleButton(this);
    settings_->setObjectName(QStringLiteral("clipboard-header-settings"));
    settings_->setFixedSize(30, 26);
    settings_->setIconSize(QSize(17, 17));
    settings_->setCursor(Qt::PointingHandCursor);
    // The callback is checked at each click, as an Actions entry may be empty.
    connect(settings_, &QToolButton::clicked, this, [this] {
        if (actions_.openSettings)
            actions_.openSettings();
    });
    layout->addWidget(settings_);

    switcher_ = new ClipboardHeaderAppearanceSwitcher(this);
    layout->addWidget(switcher_);

    more_ = new CapsuleButton(this);
    more_->setObjectName(QStringLiteral("clipboard-header-more"));
    more_->setFixedSize(30, 26);
    more_->setIconSize(QSize(17, 17));
    // InstantPopup opens the menu on press instead of running a default action.
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(more_);
    // The menu texts start empty and are filled by retranslate at the end of the constructor.
    addTools_ = menu->addAction(QString());
    cycleTheme_ = menu->addAction(QString());
    connect(addTools_, &QAction::triggered, this, [this] {
        if (actions_.addTools)
            actions_.addTools();
    });
    connect(cycleTheme_, &QAction::triggered, this, [] { cycleAppTheme(); });
    more_->setMenu(menu);
    layout->addWidget(more_);

    // These run last because each touches widgets built above.
    updatePhotoAccess();
    retranslate();
    refreshIcons();
}

// Moves to the theme after the stored one in allCases, wrapping to the first after the last or
// when the stored one is not found; with three themes the third goes back to the first. Mode is
// set to Curated too, so the chosen curated theme is the one used.
void ClipboardHeaderBar::cycleAppTheme()
{
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardAppTheme current = ClipboardAppTheme::resolve(Settings::read(defaults, Settings::themeCurated));
    const auto& themes = ClipboardAppTheme::allCases();
    const auto found = std::find(themes.begin(), themes.end(), current);
    const auto next = found == themes.end() || found + 1 == themes.end() ? themes.begin() : found + 1;
    Settings::write(defaults, Settings::themeCurated, next->rawValue());
    Settings::write(defaults, Settings::themeMode, QStringLiteral("Curated"));
}

// Both cases fall through to QWidget::event, so the usual handling still happens.
bool ClipboardHeaderBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
        refreshIcons();
        break;
    case QEvent::LocaleChange:
        retranslate();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ClipboardHeaderBar::retranslate()
{
    // The texts are read in the stored interface language, which the root view's locale
    // follows; a locale change reads them again.
    brand_->setAccessibleName(ClipboardL10n::string(QStringLiteral("Kelmar")));
    title_->setText(ClipboardL10n::string(QStringLiteral("Clipboard History")));
    photoAccess_->setText(ClipboardL10n::string(QStringLiteral("Allow iPhone Photos…")));
    settings_->setToolTip(ClipboardL10n::string(QStringLiteral("Settings")));
    // Accessible names copy the tooltips, so both follow the language.
    settings_->setAccessibleName(settings_->toolTip());
    more_->setToolTip(ClipboardL10n::string(QStringLiteral("More")));
    more_->setAccessibleName(more_->toolTip());
    addTools_->setText(ClipboardL10n::string(QStringLiteral("Add Tools")));
    cycleTheme_->setText(ClipboardL10n::string(QStringLiteral("Cycle App Theme")));
}

void ClipboardHeaderBar::refreshIcons()
{
    // One secondary colour, WindowText at 72% alpha, serves both icons and the title text.
    const QColor secondary = withAlpha(palette().color(QPalette::WindowText), 0.72);
    settings_->setIcon(ClipboardIcon::icon(QStringLiteral("gearshape"), secondary));
    more_->setIcon(ClipboardIcon::icon(QStringLiteral("ellipsis"), secondary));
    // The ratio is read afresh each time, so the brand mark is redrawn at the current screen's
    // density.
    const qreal ratio = devicePixelRatioF();
    brand_->setPixmap(brandMark(ratio));
    QPalette titlePalette = title_->palette();
    setEnabledColor(titlePalette, QPalette::WindowText, secondary);
    title_->setPalette(titlePalette);
    // The glow follows the palette's highlight colour.
    glow_->setColors(palette().color(QPalette::Highlight), palette().color(QPalette::Highlight));
}

void ClipboardHeaderBar::updatePhotoAccess()
{
    // Where the phone's photo folder does not exist there is nothing to allow.
    photoAccess_->setVisible(!model_.capture().photoAccess().hasIPhonePhotoAccess() && ClipboardPhotoAccess::sharedPasteboardFolderExists());
}

void ClipboardHeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor primary = palette().color(QPalette::WindowText);
    // A thin material over the window's backdrop, and the hairline along the bottom.
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.35);
    painter.fillRect(rect(), material);
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(primary, 0.06));
}

void ClipboardHeaderBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The glow covers the whole bar and is resized with it on each resize.
    glow_->setGeometry(rect());
}

} // namespace kelmar

#include "moc_clipboard_header_bar.cpp"
