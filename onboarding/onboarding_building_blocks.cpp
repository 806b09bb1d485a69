/*
 * Builds the guide's small widgets: symbol labels, stat tiles, feature lines, keycaps and the
 * glass card wrapped around a content widget. Each function creates new widgets under the given
 * parent and returns the outermost one, so Qt's parent tree owns everything it makes. Tiles,
 * keycaps and the glass card are OnboardingCardFrame widgets set up through a Look. Icons come
 * from ClipboardIcon at the application's pixel ratio. Text comes from OnboardingStyle::label,
 * with fonts and colours taken from the passed style.
 */
#include "onboarding/onboarding_building_blocks.h"

#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_shortcut_text.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_tilt_effect.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::OnboardingBlocks {

QPixmap symbolPixmap(const QString& name, const QColor& color, int size)
{
    // With no QGuiApplication (qGuiApp is null) the ratio falls back to 1, so the symbol is drawn
    // at its logical size.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ClipboardIcon::pixmap(name, color, size, ratio);
}

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(name, color, size));
    // A fixed size makes layouts give the icon exactly size by size points, whatever the pixmap's
    // device-pixel dimensions.
    label->setFixedSize(size, size);
    return label;
}

QWidget* stat(const QString& value, const QString& label, const QString& icon, const OnboardingStyle& style,
              QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 9;
    look.fill = style.material;
    look.border = withAlpha(style.accent, 0.15);
    look.borderWidth = 0.6;
    auto* tile = new OnboardingCardFrame(look, parent);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(8);
    // Centred vertically against the two-line value and label column.
    row->addWidget(symbol(icon, style.accent, 11, tile), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(OnboardingStyle::label(value, OnboardingStyle::font(10, QFont::DemiBold), style.primary, tile));
    texts->addWidget(OnboardingStyle::label(label, OnboardingStyle::font(8), style.secondary, tile));
    row->addLayout(texts);
    // The trailing stretch keeps the icon and texts packed at the leading edge when the tile is
    // wider than its content.
    row->addStretch(1);
    return tile;
}

QWidget* feature(const QString& title, const QString& text, const QString& icon, const OnboardingStyle& style,
                 QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto* box = new QWidget(line);
    // A fixed 19-point column keeps the texts of stacked feature lines aligned, whatever the width
    // of each glyph.
    box->setFixedWidth(19);
    auto* boxLayout = new QHBoxLayout(box);
    // The one-point top margin moves the symbol down to sit level with the title's first line.
    boxLayout->setContentsMargins(0, 1, 0, 0);
    boxLayout->addWidget(symbol(icon, style.accent, 11, box), 0, Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(OnboardingStyle::label(title, OnboardingStyle::font(10, QFont::DemiBold), style.primary, line));
    texts->addWidget(OnboardingStyle::label(text, OnboardingStyle::font(9), style.secondary, line));
    // Stretch factor 1 gives the text column all the width left after the symbol box.
    row->addLayout(texts, 1);
    return line;
}

QWidget* keycap(const QString& label, const OnboardingStyle& style, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 4;
    look.fill = withAlpha(style.primary, 0.07);
    look.border = withAlpha(style.primary, 0.11);
    look.borderWidth = 0.5;
    auto* key = new OnboardingCardFrame(look, parent);
    auto* row = new QHBoxLayout(key);
    row->setContentsMargins(5, 4, 5, 4);
    row->addWidget(OnboardingStyle::label(label, OnboardingStyle::font(8, QFont::Medium, true), style.primary, key));
    // A fixed size policy keeps each keycap at its hinted size in a row instead of stretching.
    key->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return key;
}

QString shortcutLabel(int number)
{
    return clipboardQuickCopyShortcutText(number);
}

OnboardingCardFrame* glassCard(const QColor& color, bool interactive, QWidget* content, const OnboardingStyle& style,
                               bool reduceMotion, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 16;
    look.fill = style.material;
    look.border = withAlpha(color, 0.23);
    look.borderWidth = 0.7;
    look.shadow = withAlpha(color, 0.11);
    look.shadowRadius = 15;
    look.shadowOffsetY = 7;
    look.sheen = true;
    auto* card = new OnboardingCardFrame(look, parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    // Reparenting puts the content under the card, so it is laid out and deleted with the card
    // even if it was created under another parent.
    content->setParent(card);
    layout->addWidget(content, 0, Qt::AlignTop);
    // The stretch keeps the content at the top when the card is taller than the content needs.
    layout->addStretch(1);
    // The shadow is set, so the card's own margins are left 7, top 5, right 7, bottom 14, and the
    // minimum height comes to 250 + 5 + 14 = 269.
    card->setMinimumHeight(250 + card->contentsMargins().top() + card->contentsMargins().bottom());
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The tilt is attached last, to the finished card, tinted by the card's colour.
    OnboardingTiltEffect::attach(card, color, reduceMotion, interactive);
    return card;
}

} // namespace kelmar::OnboardingBlocks
