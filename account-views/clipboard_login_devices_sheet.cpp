/*
 * Builds a fixed-size sheet that lists the devices the signed-in account has logged in on, fetched
 * from the account's API once, on the first show. The constructor lays out the header (title and
 * Done), the divider and a scroll area whose list layout `rows_` is later filled by `rebuildRows`.
 * `load` sets either `devices_` or `error_` and then always ends in `rebuildRows`, which emits
 * `loadFinished`. The sheet never closes itself: both Done and the cancel key only call the
 * `dismiss` callback it was given.
 */
#include "account-views/clipboard_login_devices_sheet.h"

#include "account-views/account_sheet_chrome.h"
#include "account/reel_cloud_account.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_date_format.h"
#include "platform/log_categories.h"
#include "widgets/clipboard_settings_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// Builds one row: a computer symbol with the device label, then the platform line, the network
// label and the login time at 10 pt. The "This computer" tag is added only when `device.current`
// is set.
QWidget* deviceRow(const ReelLoginDevice& device, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("clipboard-login-device"));
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 8, 0, 8);
    lines->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(row);
    ClipboardThemedSymbol::setPixmap(*symbol, QStringLiteral("desktopcomputer"), 14,
                                     ClipboardThemedSymbol::role(QPalette::WindowText));
    header->addWidget(symbol);
    auto* name = ClipboardSettingsStyle::label(device.deviceLabel(), TextStyle::body, false, row);
    name->setFont(ClipboardSettingsStyle::font(name, 12, QFont::Medium));
    header->addWidget(name, 1);
    lines->addLayout(header);

    lines->addWidget(ClipboardSettingsStyle::label(ClipboardLoginDevicesSheet::platformLine(device), TextStyle::caption, true, row));
    lines->addWidget(ClipboardSettingsStyle::label(device.networkLabel(), TextStyle::caption, true, row));
    auto* time = ClipboardSettingsStyle::label(ClipboardLoginDevicesSheet::loginTimeText(device), TextStyle::caption, true, row);
    time->setFont(ClipboardSettingsStyle::font(time, 10));
    lines->addWidget(time);
    if (device.current) {
        auto* current = ClipboardSettingsStyle::label(ClipboardL10n::string("This computer"), TextStyle::caption, false, row);
        current->setObjectName(QStringLiteral("clipboard-login-device-current"));
        QPalette palette = current->palette();
        // The tag uses the Highlight colour, adjusted by `ClipboardContrast::readable` until it
        // reads as text against the Window colour.
        setEnabledColor(palette, QPalette::WindowText,
                         ClipboardContrast::readable(row->palette().color(QPalette::Highlight),
                                                     {row->palette().color(QPalette::Window)}, ClipboardContrast::forText));
        current->setPalette(palette);
        lines->addWidget(current);
    }
    return row;
}

} // namespace

ClipboardLoginDevicesSheet::ClipboardLoginDevicesSheet(ReelCloudAccount& account, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), account_(&account), dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("clipboard-login-devices-sheet"));
    // The size comes from `sheetWidth` × `sheetHeight` (480 × 360), so long lists scroll rather
    // than grow the sheet.
    setFixedSize(sheetWidth, sheetHeight);
    ClipboardAppearanceModifier::Options options;
    options.cornerRadius = AccountSheetChrome::cornerRadius;
    new ClipboardAppearanceModifier(this, options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    title_ = ClipboardSettingsStyle::label(QString(), TextStyle::headline, false, this);
    title_->setWordWrap(false);
    header->addWidget(title_);
    header->addStretch(1);
    done_ = new QPushButton(this);
    done_->setObjectName(QStringLiteral("clipboard-login-devices-done"));
    // `dismiss_` may be empty; Done then does nothing.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (dismiss_)
            dismiss_();
    });
    header->addWidget(done_);
    layout->addLayout(header);

    // `divider_` is kept because `paintEvent` paints the header band relative to it.
    divider_ = AccountSheetChrome::divider(this);
    QFrame* divider = divider_;
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("clipboard-login-devices-list"));
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The stretch keeps the empty list pinned to the top; `rebuildRows` removes it and adds a new
    // one after the rows.
    rows_->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    retranslate();
}

QString ClipboardLoginDevicesSheet::platformLine(const ReelLoginDevice& device)
{
    // For example, a platform of "Windows" and a provider label of "Google" give "Windows ·
    // Google".
    return device.platform + QStringLiteral(" \u00B7 ") + device.providerLabel();
}

QString ClipboardLoginDevicesSheet::loginTimeText(const ReelLoginDevice& device)
{
    // The system's locale and time zone, the month abbreviated by name where the locale does so.
    return ClipboardDateFormat::abbreviatedDateAndShortTime(device.loginAt, QLocale::system().name());
}

void ClipboardLoginDevicesSheet::retranslate()
{
    title_->setText(ClipboardL10n::string("Login Devices"));
    done_->setText(ClipboardL10n::string("Done"));
}

void ClipboardLoginDevicesSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // `started_` makes a later show, for example after a hide, reuse what was fetched instead of
    // asking again.
    if (started_)
        return;
    started_ = true;
    load();
}

void ClipboardLoginDevicesSheet::paintEvent(QPaintEvent*)
{
    AccountSheetChrome::paintHeaderBand(*this, *divider_);
}

void ClipboardLoginDevicesSheet::keyPressEvent(QKeyEvent* event)
{
    // A cancel key is consumed and only asks for dismissal; every other key goes on to QWidget.
    if (AccountSheetChrome::isCancelKey(*event)) {
        if (dismiss_)
            dismiss_();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> ClipboardLoginDevicesSheet::load()
{
    // The sheet may be deleted while the request is awaited; this QPointer is checked after the
    // `co_await`.
    QPointer<ClipboardLoginDevicesSheet> self(this);
    // Without an account or a token, no request is made; the list shows only the unauthorised
    // message, and `loadFinished` is still emitted.
    if (!account_ || !account_->token()) {
        // No session held: nothing is asked of the service; the line says how to get one.
        error_ = ClipboardL10n::message(ReelCloudError::of(ReelCloudError::Kind::unauthorized).description());
        rebuildRows();
        co_return;
    }
    auto result = co_await account_->api().devices(*account_->token(), false, std::nullopt);
    if (!self)
        co_return;
    // On success `devices_` is replaced and `error_` is left as it was; on failure the old devices
    // stay and the error line is added under them.
    if (result)
        devices_ = *result;
    else {
        qCWarning(lcAccountViews) << "The signed-in devices could not be listed:" << result.error().description();
        error_ = ClipboardL10n::message(result.error().description());
    }
    rebuildRows();
}

void ClipboardLoginDevicesSheet::rebuildRows()
{
    // Every item is removed, including the trailing stretch; row widgets are deleted later rather
    // than at once.
    while (rows_->count() > 0) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* list = rows_->parentWidget();
    // Rows follow the order of `devices_`, with the error line after the last one.
    for (const ReelLoginDevice& device : devices_)
        rows_->addWidget(deviceRow(device, list));
    if (!error_.isEmpty()) {
        auto* line = ClipboardSettingsStyle::label(error_, TextStyle::caption, true, list);
        line->setObjectName(QStringLiteral("clipboard-login-devices-error"));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows_->addWidget(line);
    }
    rows_->addStretch(1);
    loaded_ = true;
    // This is emitted after every rebuild, on success and on failure alike, and `loaded_` is set
    // first.
    Q_EMIT loadFinished();
}

} // namespace kelmar

#include "moc_clipboard_login_devices_sheet.cpp"
