/*
 * Builds the fixed-size account sheet: a header row with symbol, title and Done button, a divider,
 * and a scroll area holding the account settings. Done and a plain Escape both go through
 * dismiss(), which only runs the onDismiss callback; closing or deleting the sheet is left to
 * whoever supplied it. paintEvent paints the header band down to the stored divider. The
 * appearance modifier gets the same corner radius that the band clips to, so the two shapes match.
 */
#include "account-views/clipboard_account_sheet.h"

#include "account-views/account_sheet_chrome.h"
#include "account/clipboard_account_service.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "widgets/clipboard_settings_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar {

// This constructor uses the program-wide service and drive summary; the other one takes them as
// arguments.
ClipboardAccountSheet::ClipboardAccountSheet(ClipboardModel& model, std::function<void()> onDismiss, QWidget* parent)
    : ClipboardAccountSheet(model, ClipboardAccountService::shared(), ClipboardDriveSummary::shared(), std::move(onDismiss),
                            parent)
{
}

ClipboardAccountSheet::ClipboardAccountSheet(ClipboardModel& model, ClipboardAccountService& service,
                                             ClipboardDriveSummary& drive, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("clipboard-account-sheet"));
    setAccessibleName(ClipboardL10n::string("Kelmar Account & Cloud Sync"));
    setFixedSize(sheetWidth, sheetHeight);
    setFocusPolicy(Qt::StrongFocus);
    // The direction comes from the stored interface language rather than being inherited from the
    // parent.
    setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    ClipboardAppearanceModifier::Options options;
    options.cornerRadius = AccountSheetChrome::cornerRadius;
    // The modifier is created with the sheet as its first argument and is not kept in a field.
    new ClipboardAppearanceModifier(this, options);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(8);
    auto* symbol = new QLabel(this);
    ClipboardThemedSymbol::setPixmap(*symbol, QStringLiteral("person.crop.circle"), 18,
                                     ClipboardThemedSymbol::role(QPalette::WindowText));
    header->addWidget(symbol);
    auto* title = ClipboardSettingsStyle::label(ClipboardL10n::string("Kelmar Account & Cloud Sync"),
                                                ClipboardSettingsStyle::TextStyle::headline, false, this);
    // Without wrapping, the title stays on one line in the header.
    title->setWordWrap(false);
    header->addWidget(title);
    // The stretch pushes Done to the trailing edge, which is the left edge in a right-to-left
    // layout.
    header->addStretch(1);
    done_ = new QPushButton(ClipboardL10n::string("Done"), this);
    done_->setObjectName(QStringLiteral("clipboard-account-done"));
    done_->setDefault(true);
    ClipboardSettingsStyle::makeProminent(done_);
    connect(done_, &QPushButton::clicked, this, &ClipboardAccountSheet::dismiss);
    header->addWidget(done_);
    layout->addLayout(header);

    // The divider is kept in a field because paintEvent needs its position on every paint.
    divider_ = AccountSheetChrome::divider(this);
    QFrame* divider = divider_;
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("clipboard-account-scroll"));
    // Tab goes from control to control: the page around them is no stop of its own (it
    // still scrolls with the keys its controls pass on, and to the control Tab reaches).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the padded page are not filled, so whatever is painted behind the scroll
    // area shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* padded = new QWidget(scroll);
    padded->setAutoFillBackground(false);
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(20, 20, 20, 20);
    settings_ = new ClipboardKelmarAccountSettings(model, service, drive, padded);
    paddedLayout->addWidget(settings_);
    scroll->setWidget(padded);
    // A stretch of 1 gives the scroll area all the height left below the header and divider.
    layout->addWidget(scroll, 1);
}

void ClipboardAccountSheet::dismiss()
{
    // With no callback, Done and Escape do nothing and the sheet stays.
    if (onDismiss_)
        onDismiss_();
}

void ClipboardAccountSheet::paintEvent(QPaintEvent*)
{
    AccountSheetChrome::paintHeaderBand(*this, *divider_);
}

void ClipboardAccountSheet::keyPressEvent(QKeyEvent* event)
{
    // A plain Escape is consumed here; any other key goes to QWidget's handling.
    if (AccountSheetChrome::isCancelKey(*event)) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelmar

#include "moc_clipboard_account_sheet.cpp"
