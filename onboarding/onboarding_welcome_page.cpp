/*
 * Builds the guide's welcome page as one column. It holds the settings reset notice (only while
 * the stored flag is set), a languages line, the theme card and a row of three stats. The notice,
 * the theme card and the stats row share the 610 width cap. The theme card's tiles write the
 * choice through the context's preferences. The card leans under the pointer through
 * OnboardingTiltEffect. Which tile is ticked, and which one it springs from, is worked out from
 * the context's style, current theme and previous theme.
 */
#include "onboarding/onboarding_pages.h"

#include "appearance/clipboard_letter_spacing.h"
#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "onboarding/clipboard_onboarding_preferences.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_theme_tile.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::OnboardingPages {

namespace {

// One width shared by the notice, the theme card and the stats row, so the three line up.
constexpr int welcomeWidth = 610;

QWidget* themeCard(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    OnboardingCardFrame::Look look;
    look.cornerRadius = 13;
    look.fill = style.material;
    look.border = withAlpha(style.accent, 0.14);
    look.borderWidth = 0.7;
    auto* card = new OnboardingCardFrame(look, parent);
    card->setObjectName(QStringLiteral("onboardingThemeCard"));
    card->setMaximumWidth(welcomeWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->addWidget(OnboardingStyle::label(ClipboardL10n::string("Choose your theme"),
                                              OnboardingStyle::font(13, QFont::DemiBold), style.primary, card));
    heading->addStretch(1);
    const QString appearance = ClipboardL10n::string("APPEARANCE");
    const QFont caps = trackedFont(OnboardingStyle::font(9, QFont::Bold), 1.1, appearance);
    heading->addWidget(OnboardingStyle::label(appearance, caps, style.tertiary, card));
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const ClipboardAppTheme current = context.preferences.theme();
    // Takes the first six themes of allCases, three to a row. Index 4 lands at row 1, column 1.
    for (int index = 0; index < 6; ++index) {
        const ClipboardAppTheme theme = ClipboardAppTheme::allCases()[static_cast<std::size_t>(index)];
        // Ticked only while it is the look: another look chosen before the guide ticks none.
        const bool selected = style.curated && theme == current;
        // After a change of look, the tile of the previous theme starts ticked and springs to its
        // new state, and no tile starts ticked when there was no previous theme. Otherwise each
        // tile starts as it is and does not move.
        const bool wasSelected =
            context.lookChanged ? context.previousTheme && theme == *context.previousTheme : selected;
        auto* tile = new OnboardingThemeTile(theme, selected, wasSelected, card);
        tile->setObjectName(QStringLiteral("onboardingThemeTile"));
        // Only the address is captured, so the context's preferences must outlive the tile.
        ClipboardOnboardingPreferences* preferences = &context.preferences;
        // The tile is the connection's context, so the connection ends when the tile is destroyed.
        QObject::connect(tile, &QAbstractButton::clicked, tile, [preferences, theme] { preferences->chooseTheme(theme); });
        grid->addWidget(tile, index / 3, index % 3);
    }
    // Equal stretch gives the three columns the same width whatever the names' lengths.
    for (int column_ = 0; column_ < 3; ++column_)
        grid->setColumnStretch(column_, 1);
    column->addLayout(grid);
    // The effect goes on the whole card, so the heading and all tiles lean together. Tilt is
    // always on here, and only reduced motion stills it.
    OnboardingTiltEffect::attach(card, style.accent, context.reduceMotion, true);
    return card;
}

// The theme card and the stat row take the page's width up to 610, centred: tiles as
// wide as the card allows keep the names of most languages on one line.
void addCentredUpTo610(QVBoxLayout* column, QWidget* part)
{
    part->setMaximumWidth(welcomeWidth);
    auto* row = new QHBoxLayout;
    // The part takes the row's space first up to its cap. Past that, the two empty stretches share
    // what is left, which keeps it centred.
    row->addStretch(0);
    row->addWidget(part, 1);
    row->addStretch(0);
    column->addLayout(row);
}

// The settings file could not be read and the defaults took its place, which is why the
// guide is back: said at the top of its first page until the user dismisses it.
QWidget* settingsResetNotice(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    // The fill is stronger on dark styles (0.16 against 0.10) so the orange still reads over a
    // dark background.
    auto* notice = new OnboardingCardFrame({.cornerRadius = 11,
                                            .fill = withAlpha(style.orange, style.isLight() ? 0.10 : 0.16),
                                            .border = withAlpha(style.orange, 0.45),
                                            .borderWidth = 0.8},
                                           parent);
    notice->setObjectName(QStringLiteral("onboardingSettingsResetNotice"));
    // As wide as the theme card below; its height then follows its wrapped text.
    notice->setFixedWidth(welcomeWidth);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(OnboardingBlocks::symbol(QStringLiteral("exclamationmark.triangle.fill"), style.orange, 16, notice), 0,
                   Qt::AlignTop);
    const QString text = ClipboardL10n::string("Your settings could not be read, so they were reset to their defaults. "
                                               "The damaged settings file was kept beside the new one.");
    auto* message = OnboardingStyle::label(text, OnboardingStyle::font(11), style.primary, notice, true);
    message->setObjectName(QStringLiteral("onboardingSettingsResetText"));
    // Plain text, so nothing in a translation is taken as markup.
    message->setTextFormat(Qt::PlainText);
    row->addWidget(message, 1);
    auto* dismiss = new QPushButton(ClipboardL10n::string("Dismiss"), notice);
    dismiss->setObjectName(QStringLiteral("onboardingSettingsResetDismiss"));
    dismiss->setFont(OnboardingStyle::font(11));
    // The button repeats the message as its description, so a screen reader on it says what is
    // being dismissed.
    dismiss->setAccessibleDescription(text);
    row->addWidget(dismiss, 0, Qt::AlignVCenter);
    // The page lays the notice out centred, which leaves its height to the text's own
    // wish: the text's whole height at the width it gets.
    const QMargins margins = row->contentsMargins();
    // The text's width is what the fixed 610 leaves after the margins, the 16-wide symbol, two
    // spacings and the button. With an 80-wide button that is 610 − 24 − 16 − 20 − 80 = 470.
    const int textWidth = welcomeWidth - margins.left() - margins.right() - 16 - 2 * row->spacing() - dismiss->sizeHint().width();
    message->setMinimumHeight(message->heightForWidth(textWidth));
    // Writing false stops the notice at the next build of this page, which reads the same setting.
    // Hiding it now takes it out of the column's layout at once.
    QObject::connect(dismiss, &QPushButton::clicked, notice, [notice] {
        Settings::write(UserDefaults::standard(), Settings::settingsResetNotice, false);
        notice->hide();
    });
    return notice;
}

} // namespace

QWidget* welcome(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The notice is added only while the stored flag is true, and dismissing it clears that flag.
    if (Settings::read(UserDefaults::standard(), Settings::settingsResetNotice))
        column->addWidget(settingsResetNotice(context, page), 0, Qt::AlignHCenter);
    auto* languages = OnboardingStyle::label(ClipboardL10n::string("30 languages available"),
                                             OnboardingStyle::font(11), style.secondary, page);
    column->addWidget(languages, 0, Qt::AlignHCenter);
    addCentredUpTo610(column, themeCard(context, page));

    auto* stats = new QWidget(page);
    stats->setMaximumWidth(welcomeWidth);
    // The minimum width is 480 (the smaller of 610 and 480), so the three stats keep room side by
    // side.
    stats->setMinimumWidth(std::min(welcomeWidth, 480));
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(OnboardingBlocks::stat(ClipboardL10n::string("8 ms"), ClipboardL10n::string("Screenshot detection"),
                                          QStringLiteral("bolt.fill"), style, stats));
    row->addWidget(OnboardingBlocks::stat(KELMAR_AS_IS("AES-GCM"), ClipboardL10n::string("Encrypted on this computer"),
                                          QStringLiteral("lock.shield.fill"), style, stats));
    row->addWidget(OnboardingBlocks::stat(ClipboardL10n::format("%lld", 30), ClipboardL10n::string("Languages"), QStringLiteral("globe"),
                                          style, stats));
    addCentredUpTo610(column, stats);
    return page;
}

} // namespace kelmar::OnboardingPages
