/*
 * Builds the menu-bar page's mock-up: one rounded card holding, on one side, a strip that imitates
 * a desktop menu bar with a history popover hanging under it, and on the other a text column with
 * a heading, three feature rows and three shortcut keycaps. menuBarStrip and menuBarPopoverPreview
 * build the two halves of the mock, and popoverRow builds each of the popover's item rows. Every
 * widget and layout is created under a parent, so Qt's object tree owns them. The popover gets a
 * fixed turn in depth, and the whole card gets a tilt effect that is given the context's
 * reduced-motion setting.
 */
#include "onboarding/onboarding_pages.h"

#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "onboarding/onboarding_turn_effect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::OnboardingPages {

namespace {

// The strip across the top of the mock. The application's name sits on the leading side; the menu
// titles, the clipboard symbol and the clock sit at the trailing end. The object names set on
// those three widgets let them be looked up by name with findChild.
QWidget* menuBarStrip(const OnboardingStyle& style, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 8;
    look.fill = style.card;
    auto* strip = new OnboardingCardFrame(look, parent);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(11);
    // The desktop's own menu-bar logo has no counterpart here; the strip starts with
    // the application's name.
    row->addWidget(OnboardingStyle::label(ClipboardL10n::string("Kelmar Clipboard"),
                                          OnboardingStyle::font(10, QFont::Medium), style.primary, strip));
    // The stretch takes all spare width, so the name stays at the leading edge and everything
    // added after it gathers at the trailing edge.
    row->addStretch(1);
    auto* menus = OnboardingStyle::label(ClipboardL10n::string("File   Edit   View"), OnboardingStyle::font(9),
                                         style.secondary, strip);
    menus->setObjectName(QStringLiteral("menuBarStripMenus"));
    row->addWidget(menus);
    // The last two items keep a little more room on their leading side (7 and 6).
    row->addSpacing(7);
    auto* symbol = OnboardingBlocks::symbol(QStringLiteral("doc.on.clipboard.fill"), style.accent, 12, strip);
    symbol->setObjectName(QStringLiteral("menuBarStripSymbol"));
    row->addWidget(symbol);
    row->addSpacing(6);
    // The clock text is a fixed literal and is not passed through ClipboardL10n::string like the
    // other labels.
    auto* clock = OnboardingStyle::label(QStringLiteral("◐  9:41"), OnboardingStyle::font(9, QFont::Medium),
                                         style.primary, strip);
    clock->setObjectName(QStringLiteral("menuBarStripClock"));
    row->addWidget(clock);
    return strip;
}

// One item row of the popover. The index picks three things: row 0 gets an accent tint as the
// highlighted row while the others stay transparent; row 1 gets the code symbol while the others
// get the text symbol; and the keycap shows the shortcut for index + 1, so rows 0, 1 and 2 show
// shortcuts 1, 2 and 3.
QWidget* popoverRow(int index, const QString& item, const OnboardingStyle& style, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 5;
    look.fill = index == 0 ? withAlpha(style.accent, 0.1) : QColor(Qt::transparent);
    auto* row = new OnboardingCardFrame(look, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    OnboardingCardFrame::Look boxLook;
    boxLook.cornerRadius = 3;
    boxLook.fill = withAlpha(style.accent, 0.14);
    auto* box = new OnboardingCardFrame(boxLook, row);
    // The box is fixed at 19 × 19 with no layout margins, so the 7-pixel mark stays centred in it
    // whatever the row's height.
    box->setFixedSize(19, 19);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    const QString symbol =
        index == 1 ? QStringLiteral("chevron.left.forwardslash.chevron.right") : QStringLiteral("text.alignleft");
    auto* mark = OnboardingBlocks::symbol(symbol, style.accent, 7, box);
    mark->setObjectName(QStringLiteral("menuBarPopoverRowSymbol"));
    boxLayout->addWidget(mark, 0, Qt::AlignCenter);
    layout->addWidget(box);
    layout->addWidget(OnboardingStyle::label(item, OnboardingStyle::font(8, QFont::Medium), style.primary, row));
    layout->addStretch(1);
    layout->addWidget(OnboardingBlocks::keycap(OnboardingBlocks::shortcutLabel(index + 1), style, row));
    return row;
}

// The popover that hangs under the strip: a header with the symbol, title and search glass, a
// divider, one row per item and a footer showing the monitoring state. It ends with a fixed turn
// in depth.
QWidget* menuBarPopoverPreview(const OnboardingStyle& style, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 10;
    look.fill = withAlpha(style.card, 0.94);
    look.border = withAlpha(Qt::white, 0.13);
    look.borderWidth = 0.7;
    look.shadow = withAlpha(style.accent, 0.17);
    look.shadowRadius = 13;
    look.shadowOffsetY = 8;
    auto* popover = new OnboardingCardFrame(look, parent);
    popover->setObjectName(QStringLiteral("menuBarPopoverPreview"));
    // The frame's own contents margins are added to the 258, so its content area stays 258 wide
    // however much room the frame keeps around it.
    const QMargins shadow = popover->contentsMargins();
    popover->setFixedWidth(258 + shadow.left() + shadow.right());
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->addWidget(OnboardingBlocks::symbol(QStringLiteral("doc.on.clipboard.fill"), style.accent, 11, popover));
    header->addWidget(OnboardingStyle::label(ClipboardL10n::string("Clipboard History"),
                                             OnboardingStyle::font(10, QFont::DemiBold), style.primary, popover));
    header->addStretch(1);
    header->addWidget(OnboardingBlocks::symbol(QStringLiteral("magnifyingglass"), style.secondary, 11, popover));
    column->addLayout(header);

    // A one-pixel rule in the primary colour at 10 % alpha. Its Look is given in full by aggregate
    // initialisation, so the values follow the order of Look's fields.
    auto* divider = new OnboardingCardFrame({0, withAlpha(style.primary, 0.1), {}, 0, {}, 0, 0, false},
                                            popover);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    const QStringList items{ClipboardL10n::string("Pinned release checklist"), KELMAR_AS_IS("git status --short"),
                            ClipboardL10n::string("Design review notes")};
    // Each item's position becomes its row index, which sets that row's highlight, symbol and
    // shortcut in popoverRow.
    for (int index = 0; index < items.size(); ++index)
        column->addWidget(popoverRow(index, items[index], style, popover));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 2, 0, 0);
    footer->addWidget(OnboardingBlocks::symbol(QStringLiteral("dot.radiowaves.left.and.right"), style.green, 9, popover));
    footer->addWidget(OnboardingStyle::label(ClipboardL10n::string("Monitoring"), OnboardingStyle::font(8),
                                             style.secondary, popover));
    footer->addStretch(1);
    footer->addWidget(OnboardingBlocks::symbol(QStringLiteral("gearshape"), style.secondary, 8, popover));
    column->addLayout(footer);

    // A fixed 5° turn about the horizontal axis, negative in the interface's sense, gives the
    // popover a slight depth. It is applied whatever the reduced-motion setting.
    OnboardingTurnEffect::attach(popover, OnboardingPerspective::rotation(1, 0, 0, -5));
    return popover;
}

} // namespace

// Page 3's content. The mock column takes the spare width, and the text column sits beside it,
// centred vertically.
QWidget* menuBarPreview(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    OnboardingCardFrame::Look look;
    look.cornerRadius = 18;
    look.fill = style.material;
    look.border = withAlpha(style.sheen, 0.24);
    look.borderWidth = 0.8;
    auto* preview = new OnboardingCardFrame(look, parent);
    preview->setObjectName(QStringLiteral("menuBarPreview"));
    preview->setMaximumWidth(850);
    auto* row = new QHBoxLayout(preview);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(23);

    // A spacing of 0 makes the popover hang directly under the strip. The stretches on both sides
    // of the popover centre it under the strip.
    auto* mock = new QVBoxLayout;
    mock->setSpacing(0);
    mock->addWidget(menuBarStrip(style, preview));
    auto* hanging = new QHBoxLayout;
    hanging->addStretch(1);
    hanging->addWidget(menuBarPopoverPreview(style, preview));
    hanging->addStretch(1);
    mock->addLayout(hanging);
    // With stretch factor 1 for the mock, and 0 and a 310 maximum for the text column, any extra
    // width goes to the mock.
    row->addLayout(mock, 1);

    auto* textColumn = new QWidget(preview);
    textColumn->setMaximumWidth(310);
    auto* texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    texts->addWidget(OnboardingStyle::label(ClipboardL10n::string("Your clipboard, from anywhere"),
                                            OnboardingStyle::font(16, QFont::DemiBold), style.primary, textColumn,
                                            true));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("One-click system tray access"),
                                               ClipboardL10n::string("Open recent items right away"),
                                               QStringLiteral("menubar.rectangle"), style, textColumn));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("Pause anytime"),
                                               ClipboardL10n::string("Privacy controls stay close"),
                                               QStringLiteral("pause.circle"), style, textColumn));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("Optional taskbar entry"),
                                               ClipboardL10n::string("Choose the setup that suits you"),
                                               QStringLiteral("dock.rectangle"), style, textColumn));
    auto* keys = new QHBoxLayout;
    keys->setSpacing(5);
    // The keycaps for 1 to 3 repeat the shortcuts shown on the popover's three rows.
    for (int digit = 1; digit <= 3; ++digit)
        keys->addWidget(OnboardingBlocks::keycap(OnboardingBlocks::shortcutLabel(digit), style, textColumn));
    keys->addStretch(1);
    texts->addLayout(keys);
    row->addWidget(textColumn, 0, Qt::AlignVCenter);

    // Unlike the popover's fixed turn, this tilt is attached to the whole card and is given
    // context.reduceMotion.
    OnboardingTiltEffect::attach(preview, style.sheen, context.reduceMotion, true);
    return preview;
}

} // namespace kelmar::OnboardingPages
