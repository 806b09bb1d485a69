/*
 * Shows the onboarding guide's account step: a summary of the signed-in account, or a form that
 * switches between signing in and creating an account, with browser sign-in through the providers
 * and a status line. The field texts and the chosen mode live in a shared `FormState`, so a card
 * rebuilt with the same state shows the same input. The status texts come from the
 * `ClipboardAccountStatusScope` held in that state. `refresh` is the one place that sets what is
 * visible, enabled and written; it runs on account, service and scope signals and on every field
 * edit. Submissions run as detached coroutines that hold QPointers and the shared state, so they
 * can finish after the card is gone.
 */
#include "account-views/clipboard_onboarding_account_card.h"

#include "account-views/clipboard_account_logo.h"
#include "account-views/clipboard_account_mode_switch.h"
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_registration.h"
#include "account/clipboard_account_service.h"
#include "account/reel_cloud_account.h"
#include "account-views/clipboard_account_status_scope.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "onboarding/clipboard_onboarding_preferences.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_style.h"
#include "platform/message_format.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_scroll_into_view.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QConicalGradient>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(qRound(alpha * 255));
}

QHBoxLayout* bareRow(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Setting both WindowText and Text makes labels and text-editing widgets follow the same colour.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    setEnabledColor(palette, QPalette::WindowText, color);
    setEnabledColor(palette, QPalette::Text, color);
    widget->setPalette(palette);
}

// Composites `top` over `bottom` using `top`'s alpha and returns an opaque colour; for example,
// red 1.0 at alpha 0.25 over red 0 gives red 0.25.
QColor over(const QColor& top, const QColor& bottom)
{
    const float alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha), top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

// A colour made readable as small text over the card's translucent fill on the guide's
// background, and over its own faint tint there (the connected capsule).
QColor readableOnCard(const QColor& color, const OnboardingStyle& style)
{
    // The colour has to be readable on four backgrounds: the bare base, the card fill, and its own
    // tint over each of them. The threshold is set 0.2 above the normal text contrast.
    const QColor fill = over(style.material, style.base);
    const QColor tint = withAlpha(color, 0.12);
    return ClipboardContrast::readable(color, {style.base, fill, over(tint, style.base), over(tint, fill)},
                                       ClipboardContrast::forText + 0.2);
}

// The provider's mark: a bold "G" in Google's four colours around its centre, or a heavy "f".
QPixmap providerMark(ReelCloudProvider provider, qreal ratio)
{
    // The mark is 16 logical pixels, drawn at the device pixel ratio so it stays sharp on
    // high-density screens.
    const int size = 16;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = OnboardingStyle::font(13, provider == ReelCloudProvider::google ? QFont::Bold : QFont::Black);
    painter.setFont(font);
    const QRectF box(0, 0, size, size);
    if (provider == ReelCloudProvider::google) {
        // The gradient is conical around the box centre and starts at 90 degrees; it is applied as
        // the pen, so it colours the glyph itself.
        QConicalGradient gradient(box.center(), 90);
        gradient.setColorAt(0.0, QColor(0x42, 0x85, 0xF4));
        gradient.setColorAt(0.25, QColor(0xEA, 0x43, 0x35));
        gradient.setColorAt(0.5, QColor(0xFB, 0xBC, 0x05));
        gradient.setColorAt(0.75, QColor(0x34, 0xA8, 0x53));
        gradient.setColorAt(1.0, QColor(0x42, 0x85, 0xF4));
        painter.setPen(QPen(QBrush(gradient), 1));
    } else {
        // Any provider other than Google takes this branch and is drawn as the "f".
        painter.setPen(QColor::fromRgbF(0.1, 0.4, 0.85));
    }
    painter.drawText(box, Qt::AlignCenter, provider == ReelCloudProvider::google ? QStringLiteral("G") : QStringLiteral("f"));
    return pixmap;
}

} // namespace

// A null `state` gets a fresh `FormState`. The status scope is created only once per state; when a
// card reuses an existing state and is `shownAnew`, `begin` restarts the scope instead. The style
// is chosen once, here, from the stored theme.
ClipboardOnboardingAccountCard::ClipboardOnboardingAccountCard(ClipboardAccountService& service,
                                                               std::shared_ptr<FormState> state, QWidget* parent,
                                                               bool shownAnew)
    : QWidget(parent), service_(&service), account_(&service.account()),
      state_(state ? std::move(state) : std::make_shared<FormState>()),
      style_(std::make_unique<OnboardingStyle>(
          OnboardingStyle::forStoredLook(ClipboardOnboardingPreferences(UserDefaults::standard()).theme())))
{
    setObjectName(QStringLiteral("onboardingAccountCard"));
    if (!state_->status)
        state_->status = std::make_shared<ClipboardAccountStatusScope>(service);
    else if (shownAnew)
        state_->status->begin();
    build();
    // Changes to the user, to working and to restoring all lead to a full `refresh`.
    for (auto signal : {&ReelCloudAccount::userChanged, &ReelCloudAccount::workingChanged, &ReelCloudAccount::restoringChanged})
        connect(account_, signal, this, &ClipboardOnboardingAccountCard::refresh);
    for (auto signal : {&ClipboardAccountService::browserAuthActiveChanged, &ClipboardAccountService::accountCreationActiveChanged})
        connect(service_, signal, this, &ClipboardOnboardingAccountCard::refresh);
    connect(state_->status.get(), &ClipboardAccountStatusScope::changed, this, &ClipboardOnboardingAccountCard::refresh);
    refresh();
}

// Defined here rather than in the header because `style_` holds an `OnboardingStyle` through
// `make_unique`, and that type is complete in this file.
ClipboardOnboardingAccountCard::~ClipboardOnboardingAccountCard() = default;

// The summary and the form are both built once; `refresh` shows one of them at a time depending on
// whether a user is signed in.
void ClipboardOnboardingAccountCard::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(buildHeader());
    summary_ = buildSummary();
    layout->addWidget(summary_);
    form_ = buildForm();
    layout->addWidget(form_);
    layout->addStretch(1);
}

QWidget* ClipboardOnboardingAccountCard::buildHeader()
{
    const OnboardingStyle& style = *style_;
    auto* header = new QWidget(this);
    QHBoxLayout* row = bareRow(9);
    header->setLayout(row);
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("onboardingAccountLogo"));
    // The account logo is used when one is available; otherwise a person symbol in the accent
    // colour is drawn instead.
    if (const auto image = ClipboardAccountLogo::pixmap(30, devicePixelRatioF()))
        logo->setPixmap(*image);
    else
        logo->setPixmap(OnboardingBlocks::symbolPixmap(QStringLiteral("person.crop.circle.fill"), style.accent, 23));
    row->addWidget(logo);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(OnboardingStyle::label(ClipboardL10n::string("Kelmar Account"), OnboardingStyle::font(14, QFont::DemiBold),
                                             style.primary, header));
    const auto vendor = ClipboardAccountOrigins::vendorOrigin(UserDefaults::standard());
    // Shows the host of the vendor origin, or stays empty when no vendor origin is set.
    auto* domain = OnboardingStyle::label(vendor ? vendor->host() : QString(), OnboardingStyle::font(10), style.secondary, header);
    domain->setObjectName(QStringLiteral("onboardingAccountDomain"));
    titles->addWidget(domain);
    row->addLayout(titles);
    row->addStretch(1);

    // The "connected" capsule, shown while an account is signed in.
    const QColor green = readableOnCard(style.green, style);
    auto* badge = new QWidget(header);
    badge->setObjectName(QStringLiteral("onboardingAccountConnectedBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    auto* badgeRow = bareRow(3);
    badgeRow->setContentsMargins(7, 4, 7, 4);
    badge->setLayout(badgeRow);
    badgeRow->addWidget(OnboardingBlocks::symbol(QStringLiteral("checkmark.circle.fill"), green, 9, badge));
    auto* badgeText = OnboardingStyle::label(ClipboardL10n::string("Connected ✓"), OnboardingStyle::font(9, QFont::DemiBold), green, badge);
    badgeRow->addWidget(badgeText);
    // The capsule's background is the raw green at 0.12 alpha, while its symbol and text use the
    // contrast-adjusted green.
    badge->setStyleSheet(QStringLiteral("#onboardingAccountConnectedBadge { background: %1; border-radius: 9px; }")
                             .arg(rgba(style.green, 0.12)));
    row->addWidget(badge);
    badge_ = badge;
    return header;
}

QWidget* ClipboardOnboardingAccountCard::buildSummary()
{
    const OnboardingStyle& style = *style_;
    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("onboardingAccountSummary"));
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The name and e-mail labels start empty; `refresh` fills them in while a user is signed in.
    userName_ = OnboardingStyle::label(QString(), OnboardingStyle::font(13, QFont::DemiBold), style.primary, summary);
    userName_->setObjectName(QStringLiteral("onboardingAccountName"));
    layout->addWidget(userName_);
    userEmail_ = OnboardingStyle::label(QString(), OnboardingStyle::font(12), style.secondary, summary);
    userEmail_->setObjectName(QStringLiteral("onboardingAccountEmail"));
    layout->addWidget(userEmail_);
    const QColor green = readableOnCard(style.green, style);
    QHBoxLayout* connected = bareRow(4);
    connected->addWidget(OnboardingBlocks::symbol(QStringLiteral("checkmark.circle.fill"), green, 11, summary));
    connected->addWidget(OnboardingStyle::label(ClipboardL10n::string("Connected ✓"), OnboardingStyle::font(10, QFont::DemiBold), green, summary));
    connected->addStretch(1);
    layout->addLayout(connected);
    // A session that will not be kept says so where the signed-in card shows it: the
    // status line belongs to the form, which is hidden now.
    sessionOnly_ = new QWidget(summary);
    sessionOnly_->setObjectName(QStringLiteral("onboardingAccountSessionOnly"));
    QHBoxLayout* sessionRow = bareRow(5);
    sessionOnly_->setLayout(sessionRow);
    const QColor note = readableOnCard(style.orange, style);
    sessionRow->addWidget(OnboardingBlocks::symbol(QStringLiteral("exclamationmark.triangle.fill"), note, 11, sessionOnly_),
                          0, Qt::AlignTop);
    // `refresh` fills this from `sessionOnlyNotice` and hides the whole row while the notice is
    // empty.
    sessionOnlyText_ = OnboardingStyle::label(QString(), OnboardingStyle::font(10), style.secondary, sessionOnly_, true);
    sessionOnlyText_->setObjectName(QStringLiteral("onboardingAccountSessionOnlyText"));
    sessionRow->addWidget(sessionOnlyText_, 1);
    layout->addWidget(sessionOnly_);
    QHBoxLayout* actions = bareRow(0);
    auto* signOut = new QPushButton(ClipboardL10n::string("Sign Out"), summary);
    signOut->setObjectName(QStringLiteral("onboardingAccountSignOut"));
    signOut->setFont(OnboardingStyle::font(11));
    // The coroutine receives `service_` as a QPointer and checks it before and after the sign-out,
    // so a service deleted during the await is not touched. Its task is discarded, so the click
    // returns at once.
    connect(signOut, &QPushButton::clicked, this, [this] {
        (void)[](QPointer<ClipboardAccountService> service) -> QCoro::Task<void> {
            if (!service)
                co_return;
            co_await service->account().signOut();
            if (service)
                service->setBrowserMessage(QString());
        }(service_);
    });
    actions->addWidget(signOut);
    actions->addStretch(1);
    layout->addLayout(actions);
    return summary;
}

// Clicking either half only changes the mode through `setCreatingAccount`; the half's name tells
// which mode it selects.
QPushButton* ClipboardOnboardingAccountCard::authModeButton(const QString& title, bool creating, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(creating ? QStringLiteral("onboardingAccountCreateMode") : QStringLiteral("onboardingAccountSignInMode"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(OnboardingStyle::font(10, QFont::DemiBold));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, [this, creating] { setCreatingAccount(creating); });
    return button;
}

QPushButton* ClipboardOnboardingAccountCard::providerButton(int which, QWidget* parent)
{
    // `which` is the provider's enum value passed as an int and turned back into a provider here.
    const auto provider = static_cast<ReelCloudProvider>(which);
    const bool google = provider == ReelCloudProvider::google;
    auto* button = new QPushButton(google ? ClipboardL10n::string("Continue with Google")
                                          : ClipboardL10n::string("Continue with Facebook"),
                                   parent);
    button->setObjectName(google ? QStringLiteral("onboardingAccountGoogle") : QStringLiteral("onboardingAccountFacebook"));
    button->setIcon(QIcon(providerMark(provider, devicePixelRatioF())));
    button->setIconSize(QSize(16, 16));
    button->setFont(OnboardingStyle::font(9, QFont::Medium));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setToolTip(ClipboardL10n::format("Continue securely with %@", google ? QStringLiteral("Google") : QStringLiteral("Facebook")));
    const OnboardingStyle& style = *style_;
    // Disabled, its face and its title fade together.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 7px; padding: 6px 4px; color: %2; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(rgba(style.primary, 0.055), style.primary.name(),
                                   rgba(style.primary, 0.055 * disabledControlOpacity),
                                   rgba(style.primary, disabledControlOpacity)));
    // Starts the browser sign-in for this provider; the guard skips it once the service is gone.
    connect(button, &QPushButton::clicked, this, [this, provider] {
        if (service_)
            service_->browserSignIn(provider);
    });
    return button;
}

QWidget* ClipboardOnboardingAccountCard::buildForm()
{
    const OnboardingStyle& style = *style_;
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("onboardingAccountForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    modes_ = new ClipboardAccountModeSwitch(form);
    modes_->setObjectName(QStringLiteral("onboardingAccountModes"));
    modes_->setColors({withAlpha(style.primary, 0.055), style.card, withAlpha(style.accent, 0.3)});
    QHBoxLayout* modeRow = bareRow(4);
    modeRow->setContentsMargins(3, 3, 3, 3);
    modes_->setLayout(modeRow);
    signInMode_ = authModeButton(ClipboardL10n::string("Sign In"), false, modes_);
    createMode_ = authModeButton(ClipboardL10n::string("Create Account"), true, modes_);
    modeRow->addWidget(signInMode_);
    modeRow->addWidget(createMode_);
    // The switch is given both halves so that it can place its capsule under the one that is
    // chosen.
    modes_->setHalves(signInMode_, createMode_);
    layout->addWidget(modes_);

    // Each field is prefilled from the shared state and added to the form in the order of the
    // calls: name, e-mail, password, confirmation.
    const auto field = [form, layout](const QString& name, const QString& text) {
        auto* edit = new QLineEdit(text, form);
        edit->setObjectName(name);
        edit->setClearButtonEnabled(false);
        layout->addWidget(edit);
        return edit;
    };
    name_ = field(QStringLiteral("onboardingAccountNameField"), state_->name);
    name_->setPlaceholderText(ClipboardL10n::string("Name"));
    name_->setAccessibleName(name_->placeholderText());
    email_ = field(QStringLiteral("onboardingAccountEmailField"), state_->email);
    email_->setPlaceholderText(ClipboardL10n::string("Email"));
    email_->setAccessibleName(email_->placeholderText());
    // The password placeholder depends on the mode, so `refresh` sets it instead of the builder.
    password_ = field(QStringLiteral("onboardingAccountPasswordField"), state_->password);
    password_->setEchoMode(QLineEdit::Password);
    confirmation_ = field(QStringLiteral("onboardingAccountConfirmationField"), state_->confirmation);
    confirmation_->setEchoMode(QLineEdit::Password);
    confirmation_->setPlaceholderText(ClipboardL10n::string("Confirm password"));
    confirmation_->setAccessibleName(confirmation_->placeholderText());
    hint_ = OnboardingStyle::label(
        ClipboardL10n::string("Use at least five words and 12 characters. We’ll send a verification link to your email."),
        OnboardingStyle::font(10), style.secondary, form, true);
    layout->addWidget(hint_);

    // Each edit is written straight into the shared state and followed by a `refresh`, so the
    // submit button's enabled state tracks the input.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->name = text; refresh(); });
    connect(email_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->email = text; refresh(); });
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->password = text; refresh(); });
    connect(confirmation_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->confirmation = text; refresh(); });
    connect(email_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(Qt::TabFocusReason); });
    // Return in the password field submits in the current mode. Return in the confirmation field
    // always creates an account; that field is only visible in create mode.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (state_->isCreatingAccount)
            submitAccountCreation();
        else
            submitAccountSignIn();
    });
    connect(confirmation_, &QLineEdit::returnPressed, this, &ClipboardOnboardingAccountCard::submitAccountCreation);

    // The submit button: a spinner while busy beside its title.
    submit_ = new QPushButton(form);
    submit_->setObjectName(QStringLiteral("onboardingAccountSubmit"));
    submit_->setAutoDefault(false);
    QPalette prominent = submit_->palette();
    // Its face fades towards the card it lies on.
    setEnabledColor(prominent, QPalette::Button, style.accentFace, composedOver(style.material, style.base));
    setEnabledColor(prominent, QPalette::ButtonText, style.onAccent);
    submit_->setPalette(prominent);
    submit_->setFont(OnboardingStyle::font(11, QFont::DemiBold));
    submit_->setMinimumHeight(26);
    spinner_ = new QProgressBar(submit_);
    spinner_->setObjectName(QStringLiteral("onboardingAccountSpinner"));
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a value.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(28, 5);
    // Mouse events pass through the spinner, so a click on it still reaches the button underneath.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The spinner sits at the leading end inside the button, beside the centred title.
    submit_->installEventFilter(this);
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (state_->isCreatingAccount)
            submitAccountCreation();
        else
            submitAccountSignIn();
    });
    layout->addWidget(submit_);

    QHBoxLayout* providerRow = bareRow(7);
    for (ReelCloudProvider provider : {ReelCloudProvider::google, ReelCloudProvider::facebook}) {
        QPushButton* button = providerButton(static_cast<int>(provider), form);
        providerRow->addWidget(button);
        providers_.append(button);
    }
    layout->addLayout(providerRow);

    // The cancel button is only visible while a browser sign-in is active. Pressing it ends that
    // sign-in and leaves a message saying it can be tried again.
    cancel_ = new QPushButton(ClipboardL10n::string("Cancel Sign-In"), form);
    cancel_->setObjectName(QStringLiteral("onboardingAccountCancel"));
    cancel_->setFont(OnboardingStyle::font(11));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!service_)
            return;
        service_->setBrowserAuthActive(false);
        service_->setBrowserMessage(KELMAR_MESSAGE("Browser sign-in cancelled. You can try again."));
    });
    QHBoxLayout* cancelRow = bareRow(0);
    cancelRow->addWidget(cancel_);
    cancelRow->addStretch(1);
    layout->addLayout(cancelRow);

    status_ = new QWidget(form);
    status_->setObjectName(QStringLiteral("onboardingAccountStatus"));
    QHBoxLayout* statusRow = bareRow(5);
    status_->setLayout(statusRow);
    statusIcon_ = new QLabel(status_);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusText_ = OnboardingStyle::label(QString(), OnboardingStyle::font(10), style.secondary, status_, true);
    statusText_->setObjectName(QStringLiteral("onboardingAccountStatusText"));
    statusRow->addWidget(statusText_, 1);
    layout->addWidget(status_);
    return form;
}

// Returns whatever title `refresh` last put on the button.
QString ClipboardOnboardingAccountCard::submitTitle() const
{
    return submit_->text();
}

bool ClipboardOnboardingAccountCard::eventFilter(QObject* watched, QEvent* event)
{
    // The spinner sits 10 px from the leading edge and is centred vertically. For example, in a
    // right-to-left layout with a 200 px button and the 28 px spinner, x = 200 − 10 − 28 = 162.
    if (watched == submit_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        const int margin = 10;
        const int x = submit_->isRightToLeft() ? submit_->width() - margin - spinner_->width() : margin;
        spinner_->move(x, (submit_->height() - spinner_->height()) / 2);
    }
    // The event is not consumed; the button still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ClipboardOnboardingAccountCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The guide shown again after it was away (not its first showing with the card).
    if (!event->spontaneous() && std::exchange(shownBefore_, true))
        state_->status->begin();
}

void ClipboardOnboardingAccountCard::setCreatingAccount(bool creating)
{
    // Switching modes clears no field.
    state_->isCreatingAccount = creating;
    refresh();
}

void ClipboardOnboardingAccountCard::styleModeButtons()
{
    // The switch paints the chosen half's capsule and moves it over; the halves only
    // carry their titles, the chosen one in the primary colour.
    const OnboardingStyle& style = *style_;
    for (QPushButton* button : {signInMode_, createMode_}) {
        // A half is selected when it matches the mode: `createMode_` while creating, `signInMode_`
        // otherwise.
        const bool selected = (button == createMode_) == state_->isCreatingAccount;
        const QColor title = selected ? style.primary : style.secondary;
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; "
                                             "border-radius: 10px; padding: 6px 6px; }"
                                             "QPushButton:disabled { color: %2; }")
                                  .arg(title.name(), rgba(title, title.alphaF() * disabledControlOpacity)));
    }
    modes_->setCreating(state_->isCreatingAccount);
}

void ClipboardOnboardingAccountCard::refresh()
{
    // Once either QPointer has been cleared, nothing is updated.
    if (!service_ || !account_)
        return;
    const OnboardingStyle& style = *style_;
    const auto& user = account_->user();
    // The badge and summary show while a user is signed in; the form shows otherwise.
    badge_->setVisible(user.has_value());
    summary_->setVisible(user.has_value());
    form_->setVisible(!user);
    if (user) {
        ClipboardWrappingText::setText(*userName_, user->name);
        // The e-mail is elided to the card's width, but never narrower than 120 px; the full
        // address stays in the tooltip.
        userEmail_->setText(userEmail_->fontMetrics().elidedText(user->email, Qt::ElideRight, std::max(120, width())));
        userEmail_->setToolTip(user->email);
    }
    const QString sessionOnly = sessionOnlyNotice(account_);
    sessionOnly_->setVisible(!sessionOnly.isEmpty());
    sessionOnlyText_->setText(sessionOnly);

    const bool creating = state_->isCreatingAccount;
    styleModeButtons();
    name_->setVisible(creating);
    confirmation_->setVisible(creating);
    hint_->setVisible(creating);
    password_->setPlaceholderText(creating ? ClipboardL10n::string("Choose a password") : ClipboardL10n::string("Password"));
    password_->setAccessibleName(password_->placeholderText());

    // Restoring a session counts as working, so the button shows "Signing In…" then too.
    const bool working = account_->working() || account_->restoring();
    const bool creatingNow = service_->isAccountCreationActive();
    spinner_->setVisible(working || creatingNow);
    QString title;
    // The title is chosen in this order: an account creation in progress, then sign-in work, then
    // the current mode.
    if (creatingNow)
        title = ClipboardL10n::string("Creating Account…");
    else if (working)
        title = ClipboardL10n::string("Signing In…");
    else if (creating)
        title = ClipboardL10n::string("Create Account");
    else
        title = ClipboardL10n::string("Sign In");
    submit_->setText(title);
    // In sign-in mode the form is incomplete while the e-mail or the password is empty. In create
    // mode it is also incomplete while the trimmed name or the confirmation is empty. The e-mail
    // itself is not trimmed.
    const bool incomplete = state_->email.isEmpty() || state_->password.isEmpty() ||
                            (creating && (state_->name.trimmed().isEmpty() || state_->confirmation.isEmpty()));
    submit_->setEnabled(!working && !creatingNow && !incomplete);

    const bool browser = service_->isBrowserAuthActive();
    // The provider buttons are disabled during a browser sign-in or while signing in; an account
    // creation in progress does not disable them.
    for (QPushButton* provider : std::as_const(providers_))
        provider->setEnabled(!browser && !working);
    cancel_->setVisible(browser);

    QString text;
    QColor color = style.secondary;
    const ClipboardAccountStatusScope& said = *state_->status;
    // A browser message takes precedence over the engine's message. It uses the accent colour and
    // an hourglass only while the browser sign-in is active, and an info symbol otherwise.
    if (!said.browserMessage().isEmpty()) {
        text = said.browserMessage();
        if (browser)
            color = readableOnCard(style.accent, style);
        statusIcon_->setPixmap(OnboardingBlocks::symbolPixmap(browser ? QStringLiteral("hourglass") : QStringLiteral("info.circle"),
                                                              color, 11));
        statusIcon_->setVisible(true);
    } else {
        text = said.engineMessage();
        statusIcon_->setVisible(false);
    }
    setTextColor(statusText_, color);
    // The text passes through `ClipboardL10n::message` before it is shown.
    ClipboardWrappingText::setText(*statusText_, ClipboardL10n::message(text));
    status_->setVisible(!text.isEmpty());
    // A new message below the fields may land under the page's edge: bring it up.
    if (text != shownStatus_ && !text.isEmpty() && isVisible())
        scrollIntoView(status_);
    shownStatus_ = text;
}

void ClipboardOnboardingAccountCard::submitAccountSignIn()
{
    if (!service_)
        return;
    // A missing e-mail or password produces a message and no sign-in request.
    if (state_->email.isEmpty() || state_->password.isEmpty()) {
        service_->setBrowserMessage(KELMAR_MESSAGE("Enter your email and password to sign in."));
        return;
    }
    // The password is copied before the field is cleared; clearing the field also empties
    // `state_->password` through `textChanged`.
    const QString password = state_->password;
    password_->clear();
    service_->setBrowserMessage(KELMAR_MESSAGE("Signing in securely…"));
    (void)[](QPointer<ClipboardAccountService> service, QString email, QString secret) -> QCoro::Task<void> {
        if (!service)
            co_return;
        co_await service->account().signIn(email, secret);
        if (!service)
            co_return;
        // A session that will not be kept is no plain success.
        if (service->account().user())
            service->setBrowserMessage(
                service->account().sessionOnlyMessage().value_or(KELMAR_MESSAGE("Signed in successfully.")));
        else if (!service->identityAPI().lastSignInError().isEmpty())
            service->setBrowserMessage(service->identityAPI().lastSignInError());
        else
            service->setBrowserMessage(service->account().message());
    }(service_, state_->email, password);
}

void ClipboardOnboardingAccountCard::submitAccountCreation()
{
    // A second submission is ignored while an account creation is already running.
    if (!service_ || service_->isAccountCreationActive())
        return;
    // The pass phrases leave their fields as the run starts. Once it has ended they come
    // back unless they were used (the account exists) or were what was refused: a wrong
    // name or address keeps both, a confirmation that does not match keeps the pass
    // phrase. Fields the user has typed in meanwhile keep what was typed.
    const FormState taken = *state_;
    password_->clear();
    confirmation_->clear();
    (void)[](QPointer<ClipboardAccountService> service, std::shared_ptr<FormState> form,
             QPointer<ClipboardOnboardingAccountCard> card, FormState input) -> QCoro::Task<void> {
        if (!service)
            co_return;
        const auto outcome = co_await service->createAccount(input.name, input.email, input.password, input.confirmation);
        using Input = ClipboardAccountRegistration::Input;
        // After a successful creation, or when the pass phrase itself was refused, both
        // pass-phrase fields stay empty.
        if (outcome.created || outcome.refused == Input::passphrase)
            co_return;
        // The old values come back only if the user has typed in neither pass-phrase field
        // meanwhile. For example, a refused name restores both, while a refused confirmation
        // restores only the pass phrase.
        if (form->password.isEmpty() && form->confirmation.isEmpty()) {
            form->password = input.password;
            if (outcome.refused != Input::confirmation)
                form->confirmation = input.confirmation;
        }
        // The card may have been deleted during the await; the shared state still keeps the
        // restored values for the next card built with it.
        if (card) {
            card->password_->setText(form->password);
            card->confirmation_->setText(form->confirmation);
        }
    }(service_, state_, this, taken);
}

} // namespace kelmar

#include "moc_clipboard_onboarding_account_card.cpp"
