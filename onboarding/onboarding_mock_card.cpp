/*
 * Paints a mock history card from a Content value and from style colours copied at construction.
 * sizeHint derives the height from the title and subtitle font heights, and the constructor fixes
 * the widget to that size. paintEvent then lays out the card with the same spacing (25 for the
 * symbol box, 8 for each gap). In right-to-left layouts the symbol box and the pinned badge are
 * mirrored across the widget, and the text is aligned right.
 */
#include "onboarding/onboarding_mock_card.h"

#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "onboarding/onboarding_style.h"

#include <QFontMetrics>
#include <QPainter>

namespace kelmar {

namespace {

// The content's width: what remains inside the padding.
constexpr int innerWidth = OnboardingMockCard::cardWidth - 2 * OnboardingMockCard::padding;

} // namespace

OnboardingMockCard::OnboardingMockCard(const Content& content, const OnboardingStyle& style, QWidget* parent)
    : QWidget(parent), content_(content), card_(style.card), primary_(style.primary), secondary_(style.secondary),
      orange_(style.orange)
{
    // The card is only a picture: clicks pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize OnboardingMockCard::sizeHint() const
{
    // The height is padding, box, gap, title, gap, subtitle, padding, shadow room. For a title 15
    // high and a subtitle 12 high: 12 + 25 + 8 + 15 + 8 + 12 + 12 + 12 = 104.
    const int title = QFontMetrics(OnboardingStyle::font(11, QFont::DemiBold)).height();
    const int subtitle = QFontMetrics(OnboardingStyle::font(9)).height();
    // Room below for the soft shadow.
    return {cardWidth + shadowRoom, padding + 25 + 8 + title + 8 + subtitle + padding + shadowRoom};
}

void OnboardingMockCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The card starts at x = 6 (half the shadow room, integer division) and 2 from the top. It is
    // 238 wide, which leaves 6 free on the right, and it is 12 shorter than the widget, which
    // leaves room below for the shadow.
    const QRectF card(shadowRoom / 2, 2, cardWidth, height() - shadowRoom);
    // Reflects a rectangle across the widget's width: new left = width − old right. With a widget
    // 250 wide, a box from 18 to 43 moves to 207–232.
    auto mirrored = [&](QRectF box) {
        if (rightToLeft)
            box.moveLeft(width() - box.right());
        return box;
    };

    // Shadow, fill and border.
    for (int ring = 5; ring >= 1; --ring) {
        const double spread = ring * 1.6;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(content_.color, 0.11 / 5));
        painter.drawRoundedRect(card.translated(0, 5).adjusted(-spread, -spread, spread, spread), 11 + spread,
                                11 + spread);
    }
    painter.setBrush(withAlpha(card_, 0.88));
    painter.drawRoundedRect(card, 11, 11);
    // The 0.8-wide pen is inset by half its width, so the border lies inside the fill. A pinned
    // card gets the stronger tint (0.45 rather than 0.2).
    painter.setPen(QPen(withAlpha(content_.color, content_.pinned ? 0.45 : 0.2), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.4, 0.4, -0.4, -0.4), 11, 11);

    // Header: symbol box and the pinned badge.
    const QRectF box = mirrored(QRectF(card.left() + padding, card.top() + padding, 25, 25));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(content_.color, 0.13));
    painter.drawRoundedRect(box, 7, 7);
    const QPixmap icon = ClipboardIcon::pixmap(content_.icon, content_.color, 13, devicePixelRatioF());
    // The 13-pixel icon is centred in the 25-pixel box by offsetting half its size from the box's
    // centre.
    painter.drawPixmap(QRectF(box.center() - QPointF(6.5, 6.5), QSizeF(13, 13)), icon, icon.rect());
    if (content_.pinned) {
        const QFont badgeFont = OnboardingStyle::font(8, QFont::Bold);
        const QString badge = ClipboardL10n::string("PINNED");
        const QFontMetrics metrics(badgeFont);
        // 6 padding + 8 pin + 3 gap + text width + 6 padding.
        const double badgeWidth = 6 + 8 + 3 + metrics.horizontalAdvance(badge) + 6;
        const double badgeHeight = metrics.height() + 8;
        // The pill is set against the trailing padding and centred vertically on the symbol box;
        // mirrored moves it to the other side in right-to-left layouts.
        const QRectF pill = mirrored(QRectF(card.right() - padding - badgeWidth,
                                            box.center().y() - badgeHeight / 2, badgeWidth, badgeHeight));
        painter.setBrush(withAlpha(orange_, 0.13));
        painter.drawRoundedRect(pill, badgeHeight / 2, badgeHeight / 2);
        const QPixmap pin = ClipboardIcon::pixmap(QStringLiteral("pin.fill"), orange_, 8, devicePixelRatioF());
        // The pin always sits 6 in from the pill's leading edge, and the text rectangle below
        // leaves out that side.
        const double pinX = rightToLeft ? pill.right() - 6 - 8 : pill.left() + 6;
        painter.drawPixmap(QRectF(pinX, pill.center().y() - 4, 8, 8), pin, pin.rect());
        painter.setFont(badgeFont);
        painter.setPen(orange_);
        const QRectF text = rightToLeft ? pill.adjusted(6, 0, -(6 + 8 + 3), 0) : pill.adjusted(6 + 8 + 3, 0, -6, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignHCenter, badge);
    }

    // Title and subtitle.
    const QFont titleFont = OnboardingStyle::font(11, QFont::DemiBold, !content_.pinned);
    const QFont subtitleFont = OnboardingStyle::font(9);
    const double titleTop = box.bottom() + 8;
    const double titleHeight = QFontMetrics(titleFont).height();
    const Qt::Alignment side = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.setFont(titleFont);
    painter.setPen(primary_);
    // The title box is not mirrored: it spans 18 to 232 in a 250-wide widget, 18 from either edge,
    // so only the alignment has to change for right-to-left.
    const QRectF titleBox(card.left() + padding, titleTop, innerWidth, titleHeight);
    painter.drawText(titleBox, side | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(content_.title, Qt::ElideRight, innerWidth));
    painter.setFont(subtitleFont);
    painter.setPen(secondary_);
    painter.drawText(QRectF(card.left() + padding, titleBox.bottom() + 8, innerWidth,
                            QFontMetrics(subtitleFont).height()),
                     side | Qt::AlignVCenter, content_.subtitle);
}

} // namespace kelmar

#include "moc_onboarding_mock_card.cpp"
