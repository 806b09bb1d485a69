#include "onboarding/onboarding_pages.h"

#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_copy_pill.h"
#include "onboarding/onboarding_mock_card.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "onboarding/onboarding_turn_effect.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::OnboardingPages {
namespace {

// Runs a timer only while a widget is shown: the guide hidden costs no wake-ups.
class RunWhileShown final : public QObject {
public:
    RunWhileShown(QTimer* timer, QWidget* widget) : QObject(widget), timer_(timer) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            timer_->start();
        else if (event->type() == QEvent::Hide)
            timer_->stop();
        return false;
    }

private:
    QTimer* timer_;
};

} // namespace

QWidget* copyAndPinPreview(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    OnboardingCardFrame::Look look;
    look.cornerRadius = 18;
    look.fill = style.material;
    look.border = withAlpha(style.accent, 0.23);
    look.borderWidth = 0.8;
    auto* preview = new OnboardingCardFrame(look, parent);
    preview->setObjectName(QStringLiteral("copyAndPinPreview"));
    preview->setMaximumWidth(840);
    auto* row = new QHBoxLayout(preview);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(22);

    // The two leaning history cards.
    auto* cards = new QVBoxLayout;
    cards->setSpacing(10);
    auto* first = new OnboardingMockCard({ClipboardL10n::string("Release checklist"), ClipboardL10n::string("Build · Sign · Ship"),
                                          QStringLiteral("checklist"), style.orange, true},
                                         style, preview);
    OnboardingTurnEffect::attach(first, OnboardingPerspective::rotation(0, 1, 0, -8), QPointF(-12, 12));
    auto* second = new OnboardingMockCard({KELMAR_AS_IS("git status --short"), ClipboardL10n::string("Working tree clean"),
                                           QStringLiteral("chevron.left.forwardslash.chevron.right"), style.accent,
                                           false},
                                          style, preview);
    OnboardingTurnEffect::attach(second, OnboardingPerspective::rotation(0, 1, 0, 6), QPointF(13, -7));
    cards->addWidget(first, 0, Qt::AlignHCenter);
    cards->addWidget(second, 0, Qt::AlignHCenter);
    row->addLayout(cards);

    // The text column.
    auto* textColumn = new QWidget(preview);
    textColumn->setMaximumWidth(340);
    auto* texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(12);
    texts->addWidget(OnboardingStyle::label(ClipboardL10n::string("Your best ideas, one shortcut away"),
                                            OnboardingStyle::font(16, QFont::DemiBold), style.primary, textColumn,
                                            true));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("Instant search"),
                                               ClipboardL10n::string("Find a recent copy in moments"),
                                               QStringLiteral("magnifyingglass"), style, textColumn));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("Pin what matters"),
                                               ClipboardL10n::string("Keep essentials at the top"), QStringLiteral("pin.fill"),
                                               style, textColumn));
    texts->addWidget(OnboardingBlocks::feature(ClipboardL10n::string("Paste in a flash"),
                                               ClipboardL10n::string("Double-click or press Ctrl+1–9"),
                                               QStringLiteral("command"), style, textColumn));
    auto* keys = new QHBoxLayout;
    keys->setSpacing(5);
    auto* pill = new OnboardingCopyPill(style, textColumn);
    pill->setObjectName(QStringLiteral("onboardingCopyPill"));
    bool* copied = context.copiedPreview;
    // As the page was left: the state is the guide's, not this page's.
    if (copied)
        pill->setCopied(*copied);
    keys->addWidget(pill, 0, Qt::AlignVCenter);
    for (int digit = 1; digit <= 4; ++digit)
        keys->addWidget(OnboardingBlocks::keycap(OnboardingBlocks::shortcutLabel(digit), style, textColumn), 0,
                        Qt::AlignVCenter);
    keys->addStretch(1);
    texts->addLayout(keys);
    row->addWidget(textColumn, 1, Qt::AlignVCenter);

    OnboardingTiltEffect::attach(preview, style.accent, context.reduceMotion, true);

    // The copied-state loop: every 1.7 s while the copy page is shown, the pill flips on
    // its spring. It lives with this preview, which is built anew on every visit to the
    // page; the state it flips is the guide's. Reduced motion is asked only when a visit
    // starts a loop: a page rebuilt meanwhile (another language, theme or motion setting)
    // keeps the loop as it was.
    bool* running = context.copyLoopRunning;
    const bool runs = context.entered || !running ? !context.reduceMotion : *running;
    if (running)
        *running = runs;
    if (runs) {
        auto* loop = new QTimer(preview);
        loop->setInterval(1700);
        const auto currentPage = context.currentPage;
        QObject::connect(loop, &QTimer::timeout, pill, [loop, pill, currentPage, copied, running] {
            if (currentPage && currentPage() != 2) {
                loop->stop();
                if (running)
                    *running = false;
                return;
            }
            const bool next = !pill->isCopied();
            if (copied)
                *copied = next;
            // Each flip springs, whatever the motion setting now.
            pill->flipTo(next, false);
        });
        new RunWhileShown(loop, preview);
        if (preview->isVisible())
            loop->start();
    }
    return preview;
}

} // namespace kelmar::OnboardingPages
