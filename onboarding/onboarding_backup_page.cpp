/*
 * Builds the guide's last-page content: a row with an account card and a Google Drive card, each
 * made by the program's services and framed as a glass card. A missing callback leaves its card
 * out, and with both missing it returns null so the page shows only its hero, title and body.
 */
#include "onboarding/onboarding_pages.h"

#include "onboarding/clipboard_onboarding_services.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"

#include <QHBoxLayout>
#include <QWidget>

namespace kelmar::OnboardingPages {

QWidget* backup(const OnboardingPageContext& context, QWidget* parent)
{
    const auto& services = context.services;
    if (!services.accountCardContent && !services.driveCardContent)
        return nullptr;
    auto* row = new QWidget(parent);
    // changePage finds this row by name to slide the cards out and in.
    row->setObjectName(QStringLiteral("onboardingBackupCards"));
    row->setMaximumWidth(900);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);
    if (services.accountCardContent)
        layout->addWidget(OnboardingBlocks::glassCard(context.style.accent, false, services.accountCardContent(row, context.entered),
                                                      context.style, context.reduceMotion, row),
                          1, Qt::AlignTop);
    if (services.driveCardContent)
        layout->addWidget(OnboardingBlocks::glassCard(context.style.green, false, services.driveCardContent(row),
                                                      context.style, context.reduceMotion, row),
                          1, Qt::AlignTop);
    return row;
}

} // namespace kelmar::OnboardingPages
