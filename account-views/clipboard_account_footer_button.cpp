/*
 * A footer button that shows the account and drive state on one line beside a small symbol. The
 * constructor connects the account's userChanged, the drive's changed and locale changes to
 * refresh(), which resets the tooltip and accessible texts, asks for new geometry and repaints.
 * The text and symbol are not cached: paintEvent and sizeHint read the account and drive again
 * each time and pass them to the static title and symbolName. Both sources are held by QPointer,
 * so the instance title() falls back to the signed-out text once either is gone. A click only
 * posts the show-account notification.
 */
#include "account-views/clipboard_account_footer_button.h"

#include "account-views/clipboard_account_status_scope.h"
#include "account/reel_cloud_account.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_notification_center.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace kelmar {
namespace {

constexpr int footerSymbolSize = 10;
constexpr int footerGap = 6;
// Room around the line for the focus ring, which is drawn inside the button's edge.
constexpr int ringRoomAcross = 6;
constexpr int ringRoomDown = 3;

} // namespace

ClipboardAccountFooterButton::ClipboardAccountFooterButton(ReelCloudAccount& account, ClipboardDriveSummary& drive,
                                                           QWidget* parent)
    : QAbstractButton(parent), account_(&account), drive_(&drive)
{
    setObjectName(QStringLiteral("clipboard-account-footer"));
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The button holds nothing of what opens; the click only posts a notification for others to
    // act on.
    connect(this, &QAbstractButton::clicked, this, [] {
        ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showAccountName));
    });
    connect(&account, &ReelCloudAccount::userChanged, this, &ClipboardAccountFooterButton::refresh);
    connect(&drive, &ClipboardDriveSummary::changed, this, &ClipboardAccountFooterButton::refresh);
    refresh();
}

QString ClipboardAccountFooterButton::title(const std::optional<ReelCloudUser>& user, const ClipboardDriveSummary::State& drive)
{
    // Signed out, the drive state plays no part.
    if (!user)
        return ClipboardL10n::string("On this computer");
    QString prefix;
    // The order of checks decides the word: not connected wins over syncing, and syncing wins over
    // a status saying synced. For example, connected, syncing and a status starting "Synced" gives
    // "Syncing"; connected, not syncing and a status containing "up to date" gives "Synced"; any
    // other status gives "Drive connected".
    if (!drive.isConnected)
        prefix = ClipboardL10n::string("Account");
    else if (drive.isSyncing)
        prefix = ClipboardL10n::string("Syncing");
    else if (drive.status.startsWith(QLatin1String("Synced")) || drive.status.contains(QLatin1String("up to date")))
        prefix = ClipboardL10n::string("Synced");
    else
        prefix = ClipboardL10n::string("Drive connected");
    return ClipboardL10n::format("%@ · %@", prefix, user->email);
}

QString ClipboardAccountFooterButton::symbolName(const std::optional<ReelCloudUser>& user,
                                                 const ClipboardDriveSummary::State& drive)
{
    return user && drive.isConnected ? QStringLiteral("checkmark.icloud") : QStringLiteral("lock.shield");
}

QString ClipboardAccountFooterButton::title() const
{
    // With either source gone, the default State and no user give "On this computer".
    if (!account_ || !drive_)
        return title(std::nullopt, {});
    return title(account_->user(), drive_->state());
}

void ClipboardAccountFooterButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The window's locale follows the interface language.
    if (event->type() == QEvent::LocaleChange)
        refresh();
}

void ClipboardAccountFooterButton::refresh()
{
    // The tooltip is the account title, followed by the session-only notice on its own line while
    // that notice applies.
    setToolTip(withSessionOnlyNotice(ClipboardL10n::string("Kelmar Account & Cloud Sync"), account_));
    // The status it shows is what a person hears; the tooltip says what it opens.
    setAccessibleName(title());
    setAccessibleDescription(toolTip());
    // The title's width sets sizeHint, so a new text needs new geometry and not just a repaint.
    updateGeometry();
    update();
}

QSize ClipboardAccountFooterButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is symbol 10 + gap 6 + text advance + 2 + ring room 12, capped at 320; a 200-pixel
    // title gives 230. Height is the larger of the font height and 10, plus 4, plus 6; a 16-pixel
    // font gives 26.
    return {qMin(footerSymbolSize + footerGap + metrics.horizontalAdvance(title()) + 2 + 2 * ringRoomAcross, maximumWidth),
            qMax(metrics.height(), footerSymbolSize) + 4 + 2 * ringRoomDown};
}

void ClipboardAccountFooterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledControlOpacity);
    QColor color = palette().color(QPalette::WindowText);
    // Pressed, the text and symbol are stronger (alpha 0.9) than at rest (0.72).
    color.setAlphaF(isDown() ? 0.9 : 0.72);
    // The user and drive state are read here again, so the paint always matches the sources even
    // between refreshes.
    const std::optional<ReelCloudUser> user = account_ ? account_->user() : std::nullopt;
    const ClipboardDriveSummary::State drive = drive_ ? drive_->state() : ClipboardDriveSummary::State{};
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRect line = rect().adjusted(ringRoomAcross, 0, -ringRoomAcross, 0);
    // Right to left, the symbol sits at the line's right end and the text fills the space to its
    // left.
    const int symbolX = rightToLeft ? line.right() + 1 - footerSymbolSize : line.left();
    painter.drawPixmap(QRect(symbolX, (height() - footerSymbolSize) / 2, footerSymbolSize, footerSymbolSize),
                       ClipboardIcon::pixmap(symbolName(user, drive), color, footerSymbolSize, devicePixelRatioF()));
    // qMax keeps the text box from a negative width when the button is squeezed narrower than
    // symbol and gap.
    const int textWidth = qMax(0, line.width() - footerSymbolSize - footerGap);
    const QRect textBox(rightToLeft ? line.left() : line.left() + footerSymbolSize + footerGap, 0, textWidth, height());
    painter.setPen(color);
    // Eliding in the middle keeps both the status word and the end of the address in view.
    painter.drawText(textBox, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                     QFontMetrics(font()).elidedText(title(user, drive), Qt::ElideMiddle, textWidth));
    // The keys are here: the ring, as every control that paints itself draws it.
    if (showsClipboardFocus(*this))
        paintClipboardFocusRing(painter, *this, QRectF(rect()), height() / 2.0);
}

} // namespace kelmar

#include "moc_clipboard_account_footer_button.cpp"
