/*
 * A header capsule button that caches the account's user in user_ and refreshes it on userChanged,
 * language, locale and font changes. sizeHint, titleWidth and paintEvent all measure with the same
 * constants and the same 11-pixel medium font, so a change to any of them must keep all three in
 * step. Signed in, it lays out an initial badge, the name and a green dot; signed out, a person
 * symbol and "Sign In". Laying out runs left to right and is mirrored for right-to-left languages.
 * Each click runs the open callback when one was given.
 */
#include "account-views/clipboard_account_pill.h"

#include "account-views/clipboard_account_status_scope.h"
#include "account/reel_cloud_account.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_one_line_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace kelmar {
namespace {

constexpr int padding = 10;
constexpr int pillGap = 7;
constexpr int badge = 20;
constexpr int dot = 5;
constexpr int pillSymbolSize = 15;

QFont textFont(const QWidget* widget, double points, QFont::Weight weight)
{
    QFont font = widget->font();
    // The size is set in pixels, rounded to a whole number.
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

} // namespace

ClipboardAccountPill::ClipboardAccountPill(ReelCloudAccount& account, std::function<void()> open, QWidget* parent)
    : QAbstractButton(parent), account_(&account)
{
    setObjectName(QStringLiteral("clipboard-account-pill"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(pillHeight);
    setMaximumWidth(maximumWidth);
    // The callback is moved into the lambda, and an empty one makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    connect(&account, &ReelCloudAccount::userChanged, this, &ClipboardAccountPill::refresh);
    refresh();
}

QString ClipboardAccountPill::displayName(const ReelCloudUser& user)
{
    // A user with an empty name shows the e-mail address instead.
    return user.name.isEmpty() ? user.email : user.name;
}

QString ClipboardAccountPill::initial(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Breaking on a grapheme keeps a base letter and its combining marks, or a multi-unit symbol,
    // together as one initial.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // When no boundary is found, the first code unit is used so the badge is never empty for a
    // non-empty name.
    return name.left(end > 0 ? end : 1).toUpper();
}

QString ClipboardAccountPill::title() const
{
    return user_ ? displayName(*user_) : ClipboardL10n::string("Sign In");
}

void ClipboardAccountPill::refresh()
{
    // Caching the user gives paintEvent, sizeHint and titleWidth one view of it until the next
    // refresh.
    user_ = account_ ? account_->user() : std::nullopt;
    setToolTip(withSessionOnlyNotice(ClipboardL10n::string("Kelmar Account & Cloud Sync"), account_));
    // What a person hears: the name shown, and the green dot's "Connected" while signed in.
    setAccessibleName(title());
    // Signed in, a listener hears "Connected", plus the session-only notice when it applies;
    // signed out, the tooltip text.
    setAccessibleDescription(user_ ? withSessionOnlyNotice(ClipboardL10n::string("Connected"), account_) : toolTip());
    updateGeometry();
    update();
}

QSize ClipboardAccountPill::sizeHint() const
{
    const QFontMetrics metrics(textFont(this, 11, QFont::Medium));
    // One pixel more than the text's advance, so that rounding never elides a name that fits.
    const int text = metrics.horizontalAdvance(title()) + 1;
    // Signed in: 20 + badge 20 + 7 + text + 7 + dot 5; an 80-pixel name (81 with the extra pixel)
    // gives 140. Signed out: 20 + symbol 15 + 7 + text.
    const int width = padding * 2 + (user_ ? badge + pillGap + text + pillGap + dot : pillSymbolSize + pillGap + text);
    return {qMin(width, maximumWidth), pillHeight};
}

QSize ClipboardAccountPill::minimumSizeHint() const
{
    // "Sign In" is never cut in any language; only a long signed-in name may be.
    if (!user_)
        return sizeHint();
    // The floor is 20 + 20 + 14 + 5 + 40 = 99, which leaves about 40 pixels for an elided name,
    // unless the full width is already smaller.
    return {qMin(sizeHint().width(), padding * 2 + badge + pillGap * 2 + dot + 40), pillHeight};
}

void ClipboardAccountPill::changeEvent(QEvent* event)
{
    // The font's family comes from the widget, so a font change alters every measurement and the
    // geometry must be asked for again.
    QAbstractButton::changeEvent(event);
    // The window's locale follows the interface language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange
        || event->type() == QEvent::FontChange)
        refresh();
}

int ClipboardAccountPill::titleWidth() const
{
    const QFontMetrics metrics(textFont(this, 11, QFont::Medium));
    const int available = width() - padding * 2;
    const int beside = user_ ? badge + pillGap * 2 + dot : pillSymbolSize + pillGap;
    // For example, a signed-in pill 150 wide has 130 available and 39 taken beside the name, so a
    // 120-pixel name gets 91 and is cut short.
    return qMax(0, qMin(metrics.horizontalAdvance(title()) + 1, available - beside));
}

QString ClipboardAccountPill::shownTitle() const
{
    return ClipboardOneLineText::shown(QFontMetrics(textFont(this, 11, QFont::Medium)), title(), titleWidth());
}

void ClipboardAccountPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(disabledControlOpacity);
    const QColor primary = palette().color(QPalette::Active, QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = frame.height() / 2;
    painter.setPen(QPen(withAlpha(primary, 0.10), 0.5));
    painter.setBrush(withAlpha(primary, isDown() ? 0.09 : 0.045));
    painter.drawRoundedRect(frame, radius, radius);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Lays the items out left to right, then mirrors them for right-to-left languages.
    const int contentWidth = sizeHint().width() - padding * 2;
    // When the pill is wider than its content, the content is centred: a 210-wide pill with 100 of
    // content starts at x = 55.
    int x = (width() - qMin(contentWidth, width() - padding * 2)) / 2;
    auto place = [&](int itemWidth) {
        QRect item(x, 0, itemWidth, height());
        x += itemWidth + pillGap;
        // Mirroring maps an item at x 55, 20 wide, in a 210-wide pill to start at 210 - 74 - 1 =
        // 135.
        return rightToLeft ? QRect(width() - item.right() - 1, 0, item.width(), item.height()) : item;
    };
    const QFont font = textFont(this, 11, QFont::Medium);
    painter.setFont(font);
    if (user_) {
        const QRect circleBox = place(badge);
        const QRectF circle(circleBox.center().x() - badge / 2.0 + 0.5, (height() - badge) / 2.0, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.18));
        painter.drawEllipse(circle);
        painter.setPen(primary);
        painter.setFont(textFont(this, 10, QFont::DemiBold));
        // The badge shows the first character of the same name that is shown beside it.
        painter.drawText(circle, Qt::AlignCenter, initial(displayName(*user_)));
        painter.setFont(font);
        ClipboardOneLineText::draw(painter, place(titleWidth()), title(), layoutDirection());
        const QRect dotBox = place(dot);
        painter.setPen(Qt::NoPen);
        // The dot uses a fixed green rather than a palette colour.
        painter.setBrush(QColor(0x34, 0xC7, 0x59));
        painter.drawEllipse(QRectF(dotBox.left(), (height() - dot) / 2.0, dot, dot));
    } else {
        const QRect symbolBox = place(pillSymbolSize);
        painter.drawPixmap(QRect(symbolBox.left(), (height() - pillSymbolSize) / 2, pillSymbolSize, pillSymbolSize),
                           ClipboardIcon::pixmap(QStringLiteral("person.crop.circle"), primary, pillSymbolSize, devicePixelRatioF()));
        painter.setPen(primary);
        ClipboardOneLineText::draw(painter, place(titleWidth()), title(), layoutDirection());
    }
    // The ring's radius is half the height, so it follows the capsule's shape.
    if (showsClipboardFocus(*this))
        paintClipboardFocusRing(painter, *this, QRectF(rect()), height() / 2.0);
}

} // namespace kelmar

#include "moc_clipboard_account_pill.cpp"
