/*
 * The onboarding card for Google Drive backup: a title row with a green "Connected" badge, a short
 * description, an auto-sync switch, a group with the account and Sync Now, a Connect button with a
 * busy sign, an account confirmation and a status caption. Everything follows a
 * ClipboardDriveSummary: refresh runs on its changed signal, reads its state and calls an action
 * only when that action is set. The greens come from the current palette, and recolor, in both the
 * card and the badge, repaints them on a palette change.
 */
#include "drive-views/clipboard_onboarding_drive_card.h"

#include "account-views/clipboard_drive_account_confirmation.h"
#include "account-views/clipboard_drive_summary.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_busy_icon.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_system_colors.h"
#include "translations/clipboard_l10n.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "account-views/clipboard_auto_sync_switch.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_switch.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {
namespace {

// The system green of the surface the widget lies on (dark or light). A styled button's
// own palette holds its fill: the surface is its parent's.
QColor systemGreen(const QWidget* widget)
{
    // Without a parent the widget's own palette serves. A window lightness below 128, on the 0–255
    // scale, counts as a dark scheme.
    const QWidget* surface = widget->parentWidget() ? widget->parentWidget() : widget;
    const bool dark = surface->palette().color(QPalette::Window).lightness() < 128;
    return systemColor(ClipboardSystemColor::green, dark ? ColorScheme::dark : ColorScheme::light);
}

// The system green as text and symbols: moved as little as needed to stay readable on the
// card's surface (the window colour, the glass over it and the badge's green tint).
QColor green(const QWidget* widget)
{
    const QColor window = widget->palette().color(QPalette::Window);
    const bool dark = window.lightness() < 128;
    const QColor base = systemGreen(widget);
    // Linear blend per channel: with amount 0.14 and red 1.0 on the window and 0.2 on the green,
    // red becomes 1.0 + (0.2 − 1.0) × 0.14 = 0.888.
    const auto mix = [](const QColor& a, const QColor& b, double amount) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * amount, a.greenF() + (b.greenF() - a.greenF()) * amount,
                                a.blueF() + (b.blueF() - a.blueF()) * amount);
    };
    // The three surfaces are the bare window, the glass (135% lighter when dark, 110% darker when
    // light) and the badge's 14% green tint; the green must read on each of them.
    const QList<QColor> surfaces{window, dark ? window.lighter(135) : window.darker(110), mix(window, base, 0.14)};
    return ClipboardContrast::readable(base, surfaces, ClipboardContrast::forText);
}

// The label is fixed to the icon's size, and the pixmap is drawn at the parent's device pixel
// ratio, so parent must not be null.
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ClipboardIcon::pixmap(name, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The small "Connected ✓" capsule of the title row.
class ConnectedBadge final : public QWidget {
public:
    explicit ConnectedBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("clipboard-drive-card-badge"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 4, 7, 4);
        layout->setSpacing(3);
        // The first pixmap takes its green from the parent; recolor at the end of the constructor
        // redraws it and the text from the badge's own palette.
        const QColor color = green(parent);
        symbol_ = symbol(QStringLiteral("checkmark.circle.fill"), color, 10, this);
        layout->addWidget(symbol_);
        text_ = new QLabel(ClipboardL10n::string("Connected ✓"), this);
        QFont font = text_->font();
        font.setPointSizeF(9);
        font.setWeight(QFont::DemiBold);
        text_->setFont(font);
        layout->addWidget(text_);
        recolor();
    }

    // Sets only the enabled text colour, and is run at construction and on every palette change.
    void recolor()
    {
        const QColor color = green(this);
        symbol_->setPixmap(ClipboardIcon::pixmap(QStringLiteral("checkmark.circle.fill"), color, 10, devicePixelRatioF()));
        QPalette palette = text_->palette();
        setEnabledColor(palette, QPalette::WindowText, color);
        text_->setPalette(palette);
    }

protected:
    // The capsule is the badge's green at 12% opacity with a corner radius of half the height, so
    // both ends are semicircles: a badge 18 high gets radius 9.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = green(this);
        fill.setAlphaF(0.12);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, fill);
    }

    // A palette change, such as a switch between light and dark, recomputes the green so symbol
    // and text follow the new surface.
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolor();
    }

private:
    QLabel* symbol_ = nullptr;
    QLabel* text_ = nullptr;
};

} // namespace

// drive_ is checked before each use in the handlers and in refresh, so actions are skipped when it
// is null.
ClipboardOnboardingDriveCard::ClipboardOnboardingDriveCard(ClipboardDriveSummary& drive, ClipboardModel& model,
                                                           UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), drive_(&drive), model_(model), defaults_(defaults)
{
    setObjectName(QStringLiteral("clipboard-drive-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* title = new QHBoxLayout;
    driveSymbol_ = symbol(QStringLiteral("externaldrive.badge.icloud"), green(this), 21, this);
    title->addWidget(driveSymbol_, 0, Qt::AlignVCenter);
    auto* heading = new QLabel(ClipboardL10n::string("Google Drive Backup"), this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(15);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    title->addWidget(heading, 0, Qt::AlignVCenter);
    title->addStretch(1);
    badge_ = new ConnectedBadge(this);
    title->addWidget(badge_, 0, Qt::AlignVCenter);
    layout->addLayout(title);

    using ClipboardSettingsStyle::TextStyle;
    layout->addWidget(ClipboardSettingsStyle::label(ClipboardL10n::string("Optional backup using your Google Drive storage."),
                                                    TextStyle::caption, true, this));
    QLabel* free = ClipboardSettingsStyle::label(ClipboardL10n::string("Up to 15 GB shared free storage"), TextStyle::caption,
                                                 false, this);
    QFont medium = free->font();
    medium.setWeight(QFont::Medium);
    free->setFont(medium);
    layout->addWidget(free);

    // Only a connected Drive is asked for a sync.
    const auto syncWhenConnected = [this] {
        // Both the action and the connection are checked, so toggling the switch while
        // disconnected or without a scheduleSync action does nothing.
        if (drive_ && drive_->isConnected() && drive_->actions().scheduleSync)
            drive_->actions().scheduleSync(model_);
    };
    // autoSyncSwitchRow fills autoSync_ through the last argument; the next line relies on it
    // having done so.
    QWidget* toggle =
        autoSyncSwitchRow(ClipboardL10n::string("Automatically sync new items"), defaults_, syncWhenConnected, this, &autoSync_);
    autoSync_->setObjectName(QStringLiteral("clipboard-drive-card-auto-sync"));
    layout->addWidget(toggle);

    connectedGroup_ = new QWidget(this);
    auto* connected = new QVBoxLayout(connectedGroup_);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(12);
    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(4);
    accountSymbol_ = symbol(QStringLiteral("checkmark.circle.fill"), green(this), 12, connectedGroup_);
    accountRow->addWidget(accountSymbol_);
    account_ = new QLabel(connectedGroup_);
    account_->setObjectName(QStringLiteral("clipboard-drive-card-account"));
    QFont accountFont = ClipboardSettingsStyle::font(account_, 11, QFont::DemiBold);
    account_->setFont(accountFont);
    account_->setTextFormat(Qt::PlainText);
    // An ignored horizontal size policy keeps a long email address from widening the card; the
    // label is squeezed to the space the row has.
    account_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    account_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    accountRow->addWidget(account_, 1);
    connected->addLayout(accountRow);
    syncNow_ = new QPushButton(ClipboardL10n::string("Sync Now"), connectedGroup_);
    syncNow_->setObjectName(QStringLiteral("clipboard-drive-card-sync-now"));
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().syncNow)
            drive_->actions().syncNow(model_);
    });
    auto* syncRow = new QHBoxLayout;
    syncRow->addWidget(syncNow_);
    syncRow->addStretch(1);
    connected->addLayout(syncRow);
    layout->addWidget(connectedGroup_);

    connect_ = new QPushButton(this);
    connect_->setObjectName(QStringLiteral("clipboard-drive-card-connect"));
    connect_->setText(ClipboardL10n::string("Connect Google Drive"));
    // The fill colour is chosen by systemGreen, which looks at the surface under the button rather
    // than the button's own palette.
    ClipboardSettingsStyle::makeProminent(connect_, systemGreen);
    // The busy sign draws in the button's text colour; refresh sets that colour again each time
    // the state changes.
    connectProgress_ = new ClipboardBusyIcon(connect_, connect_->palette().color(QPalette::ButtonText));
    connect(connect_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().connect)
            drive_->actions().connect();
    });
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(connect_);
    connectRow->addStretch(1);
    layout->addLayout(connectRow);
    confirmation_ = new ClipboardDriveAccountConfirmation(drive, this);
    layout->addWidget(confirmation_);
    status_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, this);
    status_->setObjectName(QStringLiteral("clipboard-drive-card-status"));
    status_->setFont(ClipboardSettingsStyle::font(status_, 10));
    // The status caption wraps but is capped at two lines of the current font.
    status_->setMaximumHeight(2 * status_->fontMetrics().lineSpacing());
    layout->addWidget(status_);
    layout->addStretch(1);

    // Colours and visibility are set once here so the card is right before the first changed
    // signal arrives.
    connect(&drive, &ClipboardDriveSummary::changed, this, &ClipboardOnboardingDriveCard::refresh);
    recolor();
    refresh();
}

void ClipboardOnboardingDriveCard::recolor()
{
    const QColor color = green(this);
    driveSymbol_->setPixmap(ClipboardIcon::pixmap(QStringLiteral("externaldrive.badge.icloud"), color, 21, devicePixelRatioF()));
    accountSymbol_->setPixmap(ClipboardIcon::pixmap(QStringLiteral("checkmark.circle.fill"), color, 12, devicePixelRatioF()));
    QPalette greenText = account_->palette();
    setEnabledColor(greenText, QPalette::WindowText, color);
    account_->setPalette(greenText);
}

void ClipboardOnboardingDriveCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The driveSymbol_ check skips palette changes that arrive before the constructor has created
    // the symbols.
    if (event->type() == QEvent::PaletteChange && driveSymbol_)
        recolor();
}

void ClipboardOnboardingDriveCard::refresh()
{
    if (!drive_)
        return;
    const ClipboardDriveSummary::State& state = drive_->state();
    badge_->setVisible(state.isConnected);
    connectedGroup_->setVisible(state.isConnected);
    // An empty account email falls back to the "Connected ✓" text.
    account_->setText(state.accountEmail.isEmpty() ? ClipboardL10n::string("Connected ✓") : state.accountEmail);
    // Sync Now is disabled while a sync runs or when the summary offers no syncNow action.
    syncNow_->setEnabled(!state.isSyncing && static_cast<bool>(drive_->actions().syncNow));
    // While an account waits for its answer, that answer is the one thing to do.
    connect_->setVisible(!state.isConnected && state.pendingAccountEmail.isEmpty());
    // Connect stays visible but disabled while a sync is running.
    connect_->setEnabled(!state.isSyncing && static_cast<bool>(drive_->actions().connect));
    // While busy the button shows a turning progress sign in place of the link symbol.
    const QColor face = connect_->palette().color(QPalette::ButtonText);
    connectProgress_->setColor(face);
    // When not busy the button shows the link icon; while syncing the turning sign replaces it.
    connectProgress_->setBusy(state.isSyncing, ClipboardIcon::icon(QStringLiteral("link"), face));
    // While an account waits for confirmation the question stands in for the status.
    const bool showsStatus = !state.isConnected && !state.status.isEmpty() && state.status != QStringLiteral("Not connected")
        && state.pendingAccountEmail.isEmpty();
    status_->setVisible(showsStatus);
    // The translated text is set even while the label is hidden, so it is current when it next
    // shows.
    ClipboardWrappingText::setText(*status_, ClipboardL10n::message(state.status));
}

} // namespace kelmar

#include "moc_clipboard_onboarding_drive_card.cpp"
