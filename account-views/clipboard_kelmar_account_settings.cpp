/*
 * Builds the account settings page: one box for signing in to the account (or, once signed in, a
 * card with the name, the address and account actions) and one box for the optional Google Drive
 * backup. The account half reads the account engine, the service and a status scope, and redraws
 * through refreshAccount whenever any of them signals. The Drive half reads the Drive summary and
 * redraws through refreshDrive. Clicks call service methods, start coroutine tasks on the engine,
 * or run the summary's actions with the page's history model. The lockout countdown ticks once a
 * second only while the page is shown.
 */
#include "account-views/clipboard_auto_sync_switch.h"
#include "account-views/clipboard_kelmar_account_settings.h"

#include "account-views/clipboard_account_logo.h"
#include "platform/log_categories.h"
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_service.h"
#include "account-views/clipboard_account_status_scope.h"
#include "account-views/clipboard_drive_account_confirmation.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_login_devices_sheet.h"
#include "account/reel_cloud_account.h"
#include "widgets/clipboard_in_window_modal.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_contrast.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_theme_follower.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_settings_card.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_tab_order.h"
#include "widgets/clipboard_switch.h"
#include "widgets/clipboard_wrapping_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// A group box: a faint fill and outline in the text colour with rounded corners.
class AccountBox final : public QWidget {
public:
    explicit AccountBox(QWidget* parent) : QWidget(parent) {}

protected:
    // The rectangle is inset by half a pixel so the one-pixel antialiased outline falls on whole
    // pixels. The 9% outline and the 3.5% fill are both taken from the current text colour, so the
    // box follows light and dark palettes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = palette().color(QPalette::WindowText);
        painter.setPen(QPen(withAlpha(primary, 0.09), 1));
        painter.setBrush(withAlpha(primary, 0.035));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Gives every box a 10-pixel inner margin; the caller chooses the spacing (12 for the account box,
// 10 for the Drive box).
QVBoxLayout* boxLayout(QWidget* box, int spacing)
{
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    return layout;
}

// The new row is added to `parent` before it is returned, so callers only fill it. A negative
// spacing keeps the style's default.
QHBoxLayout* row(QVBoxLayout* parent, int spacing = -1)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

// A flat button with a pointing-hand cursor, styled as a link; the object name lets the button be
// found by that name.
QPushButton* linkButton(const QString& title, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    ClipboardSettingsStyle::makeLink(button);
    return button;
}

// A regular push button with the settings style's size-11 font, used for the secondary actions.
QPushButton* smallButton(const QString& title, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(ClipboardSettingsStyle::font(button, 11));
    return button;
}

// A colour made readable (4.5:1) over the surface and the box's faint fill.
QColor readableOnBox(const QColor& color, const QWidget* widget)
{
    // The fill is the surface moved 6% toward the text colour in each channel. For example, a
    // white surface (1.0) with black text (0.0) gives 1.0 + (0 − 1) × 0.06 = 0.94 grey. The colour
    // is adjusted until it is readable against both the surface and that fill.
    const QPalette& colors = widget->palette();
    const QColor surface = colors.color(QPalette::Window);
    const QColor text = colors.color(QPalette::WindowText);
    const double share = 0.06;
    const QColor fill = QColor::fromRgbF(surface.redF() + (text.redF() - surface.redF()) * share,
                                         surface.greenF() + (text.greenF() - surface.greenF()) * share,
                                         surface.blueF() + (text.blueF() - surface.blueF()) * share);
    return ClipboardContrast::readable(color, {surface, fill}, ClipboardContrast::forText);
}

QColor readableAccent(const QWidget* widget)
{
    // The palette's highlight colour, made readable over the box.
    return readableOnBox(widget->palette().color(QPalette::Highlight), widget);
}

void colorAccent(QLabel* label, const QWidget* source)
{
    // The colour is worked out again from `source`'s palette each time the follower fires, so the
    // label follows theme changes. Only the enabled text colour is replaced.
    ClipboardThemeFollower::follow(*label, "textColor", [source](QWidget& shown) {
        QPalette palette = shown.palette();
        setEnabledColor(palette, QPalette::WindowText, readableAccent(source));
        shown.setPalette(palette);
    });
}

// Removes spaces and tabs (not line breaks) from both ends.
QString trimmedOfBlanks(const QString& text)
{
    // Only spaces and tabs count as blanks. For example, "  a b\t" gives "a b", "\n a" stays as it
    // is, and a string made only of blanks stops with start equal to end and gives an empty
    // string.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Uses the shared account service and the shared Drive summary.
ClipboardKelmarAccountSettings::ClipboardKelmarAccountSettings(ClipboardModel& model, QWidget* parent)
    : ClipboardKelmarAccountSettings(model, ClipboardAccountService::shared(), ClipboardDriveSummary::shared(), parent)
{
}

ClipboardKelmarAccountSettings::ClipboardKelmarAccountSettings(ClipboardModel& model, ClipboardAccountService& service,
                                                               ClipboardDriveSummary& drive, QWidget* parent)
    : QWidget(parent), model_(model), service_(&service), account_(&service.account()), drive_(&drive),
      statusScope_(new ClipboardAccountStatusScope(service, this))
{
    setObjectName(QStringLiteral("clipboard-kelmar-account-settings"));
    // build comes first because both refresh methods dereference the widgets it creates. The two
    // calls at the end draw the starting state without waiting for a signal.
    build();
    // Sign-in state, engine activity, restore progress, status messages and browser-auth activity
    // each cause a full account redraw.
    connect(account_, &ReelCloudAccount::userChanged, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(account_, &ReelCloudAccount::workingChanged, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(account_, &ReelCloudAccount::restoringChanged, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(statusScope_, &ClipboardAccountStatusScope::changed, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(service_, &ClipboardAccountService::browserAuthActiveChanged, this,
            &ClipboardKelmarAccountSettings::refreshAccount);
    connect(drive_, &ClipboardDriveSummary::changed, this, &ClipboardKelmarAccountSettings::refreshDrive);
    refreshAccount();
    refreshDrive();
}

ClipboardKelmarAccountSettings::~ClipboardKelmarAccountSettings()
{
    // The devices modal is parented to the top-level window rather than to this page, so it is
    // deleted here to keep it from outliving the page.
    delete devicesDialog_;
}

// A browser message takes priority. Engine messages that begin with "Signed in." or "Signed out."
// are replaced with fuller wording, and any other message passes through unchanged. For example,
// an empty browser message with the engine text "Signed out. Session ended" gives the longer
// signed-out sentence.
QString ClipboardKelmarAccountSettings::status(const QString& browserMessage, const QString& engineMessage)
{
    if (!browserMessage.isEmpty())
        return browserMessage;
    if (engineMessage.startsWith(QLatin1String("Signed in.")))
        return KELMAR_MESSAGE("Signed in to your Kelmar account.");
    if (engineMessage.startsWith(QLatin1String("Signed out.")))
        return KELMAR_MESSAGE("Signed out. Your clipboard history and Google Drive connection are unchanged.");
    return engineMessage;
}

void ClipboardKelmarAccountSettings::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The two boxes stand 18 pixels apart, and the stretch keeps them at the top of the page.
    layout->setSpacing(18);
    layout->addWidget(buildAccountBox());
    layout->addWidget(buildDriveBox());
    layout->addStretch(1);
}

QWidget* ClipboardKelmarAccountSettings::buildAccountBox()
{
    auto* box = new AccountBox(this);
    box->setObjectName(QStringLiteral("clipboard-account-box"));
    QVBoxLayout* layout = boxLayout(box, 12);

    QHBoxLayout* header = row(layout, 9);
    // The header is built without an image when no logo pixmap is available at this device pixel
    // ratio.
    if (const auto logo = ClipboardAccountLogo::pixmap(28, box->devicePixelRatioF())) {
        auto* image = new QLabel(box);
        image->setObjectName(QStringLiteral("clipboard-account-logo"));
        image->setPixmap(*logo);
        header->addWidget(image);
    }
    auto* title = ClipboardSettingsStyle::label(ClipboardL10n::string("Kelmar Account"), TextStyle::body, false, box);
    title->setFont(ClipboardSettingsStyle::font(title, 14, QFont::DemiBold));
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    auto* badge = new QLabel(ClipboardL10n::string("Free"), box);
    badge->setObjectName(QStringLiteral("clipboard-account-free"));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(ClipboardSettingsStyle::font(badge, 10, QFont::DemiBold));
    badge->setContentsMargins(8, 4, 8, 4);
    const QColor accent = palette().color(QPalette::Highlight);
    // The text uses the readable accent, while the background is the raw highlight at alpha 31 of
    // 255 (about 12%), a tint light enough to read through.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,31); border-radius: 9px; }")
                             .arg(readableAccent(this).name())
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    header->addWidget(badge);

    // Both the sign-in form and the account card are added; refreshAccount shows only the one that
    // fits whether a user is signed in.
    signInForm_ = buildSignInForm(box);
    layout->addWidget(signInForm_);
    accountCard_ = buildAccountCard(box);
    layout->addWidget(accountCard_);

    cancelSignIn_ = smallButton(ClipboardL10n::string("Cancel Sign-In"), box, "clipboard-account-cancel-sign-in");
    // Cancelling clears the browser-auth flag, which hides this button again through
    // refreshAccount, and leaves a note that the user can retry.
    connect(cancelSignIn_, &QPushButton::clicked, this, [this] {
        service_->setBrowserAuthActive(false);
        service_->setBrowserMessage(KELMAR_MESSAGE("Browser sign-in cancelled. You can try again."));
    });
    auto* cancelRow = row(layout);
    cancelRow->addWidget(cancelSignIn_);
    cancelRow->addStretch(1);

    status_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, box);
    status_->setObjectName(QStringLiteral("clipboard-account-status"));
    // The status can be selected so an error message can be copied.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    return box;
}

QWidget* ClipboardKelmarAccountSettings::buildSignInForm(QWidget* parent)
{
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("clipboard-account-sign-in-form"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const std::optional<QUrl> vendor = ClipboardAccountOrigins::vendorOrigin(UserDefaults::standard());
    // The configured vendor origin gives its host; without one, the built-in origin string is used
    // minus its first eight characters.
    const QString site = vendor ? vendor->host() : QString::fromLatin1(ClipboardAccountOrigins::builtInVendorOrigin).mid(8);
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::format("Use the same account as %@ and Kelmar Reel Fetcher.", site), TextStyle::caption, true, form));

    email_ = new QLineEdit(form);
    email_->setObjectName(QStringLiteral("clipboard-account-email"));
    email_->setPlaceholderText(ClipboardL10n::string("Email"));
    email_->setAccessibleName(ClipboardL10n::string("Email"));
    layout->addWidget(email_);

    QHBoxLayout* passwordRow = row(layout, 6);
    password_ = new QLineEdit(form);
    password_->setObjectName(QStringLiteral("clipboard-account-password"));
    password_->setPlaceholderText(ClipboardL10n::string("Password"));
    password_->setAccessibleName(ClipboardL10n::string("Password"));
    password_->setEchoMode(QLineEdit::Password);
    // Pressing Return reaches signIn even while the Sign In button is disabled, so signIn checks
    // busy state and an empty password itself.
    connect(password_, &QLineEdit::returnPressed, this, &ClipboardKelmarAccountSettings::signIn);
    passwordRow->addWidget(password_, 1);
    eye_ = new QToolButton(form);
    eye_->setObjectName(QStringLiteral("clipboard-account-show-password"));
    eye_->setAutoRaise(true);
    // The click only flips the flag; refreshAccount then applies the echo mode, the icon, the
    // tooltip and the accessible name together.
    connect(eye_, &QToolButton::clicked, this, [this] {
        showPassword_ = !showPassword_;
        refreshAccount();
    });
    passwordRow->addWidget(eye_);

    QHBoxLayout* signInRow = row(layout);
    signIn_ = new QPushButton(ClipboardL10n::string("Sign In"), form);
    signIn_->setObjectName(QStringLiteral("clipboard-account-sign-in"));
    ClipboardSettingsStyle::makeProminent(signIn_);
    connect(signIn_, &QPushButton::clicked, this, &ClipboardKelmarAccountSettings::signIn);
    signInRow->addWidget(signIn_);
    browserSignIn_ = new QPushButton(ClipboardL10n::string("Sign in via Browser"), form);
    browserSignIn_->setObjectName(QStringLiteral("clipboard-account-browser-sign-in"));
    connect(browserSignIn_, &QPushButton::clicked, this, [this] { service_->browserSignIn(std::nullopt); });
    signInRow->addWidget(browserSignIn_);
    busy_ = new QProgressBar(form);
    busy_->setObjectName(QStringLiteral("clipboard-account-busy"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(48, 6);
    signInRow->addWidget(busy_);
    signInRow->addStretch(1);
    // Any edit decides again whether Sign In is enabled. The e-mail also checks the lockout again,
    // because lockouts are looked up by the typed address.
    connect(email_, &QLineEdit::textChanged, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(password_, &QLineEdit::textChanged, this, &ClipboardKelmarAccountSettings::refreshAccount);
    connect(email_, &QLineEdit::textChanged, this, &ClipboardKelmarAccountSettings::refreshLockout);

    QHBoxLayout* providerRow = row(layout, 8);
    const std::pair<ReelCloudProvider, QString> providers[] = {
        {ReelCloudProvider::google, ClipboardL10n::string("Continue with Google")},
        {ReelCloudProvider::facebook, ClipboardL10n::string("Continue with Facebook")},
    };
    for (const auto& [provider, title] : providers) {
        QPushButton* button = smallButton(title, form, "clipboard-account-provider");
        // The provider is copied into each capture, so every button starts browser sign-in with
        // its own provider.
        connect(button, &QPushButton::clicked, this, [this, provider = provider] { service_->browserSignIn(provider); });
        providerRow->addWidget(button);
        // Kept so refreshAccount can disable every provider button while the engine is busy.
        providers_.append(button);
    }
    providerRow->addStretch(1);

    QHBoxLayout* links = row(layout);
    QPushButton* create = linkButton(ClipboardL10n::string("Create Free Account"), form, "clipboard-account-create");
    connect(create, &QPushButton::clicked, this, [this] { service_->createAccount(); });
    links->addWidget(create);
    links->addStretch(1);
    QPushButton* forgot = linkButton(ClipboardL10n::string("Forgot Password?"), form, "clipboard-account-forgot");
    connect(forgot, &QPushButton::clicked, this, [this] { openVendorPage(QStringLiteral("/forgot-password")); });
    links->addWidget(forgot);
    for (QPushButton* button : {create, forgot})
        button->setFont(ClipboardSettingsStyle::font(button, 11));

    lockout_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, form);
    lockout_->setObjectName(QStringLiteral("clipboard-account-lockout"));
    // Qt 6.4 has no font-feature switch for tabular digits; the countdown's "mm:ss"
    // keeps a steady width in the monospaced system font instead.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() returns −1 when the font size was given in points; 11 pixels is used in that
    // case.
    digits.setPixelSize(lockout_->font().pixelSize() > 0 ? lockout_->font().pixelSize() : 11);
    lockout_->setFont(digits);
    layout->addWidget(lockout_);
    // Each tick redraws the countdown; see showEvent and hideEvent for when it runs.
    lockoutTimer_ = new QTimer(this);
    lockoutTimer_->setObjectName(QStringLiteral("clipboard-account-lockout-timer"));
    lockoutTimer_->setInterval(1000);
    connect(lockoutTimer_, &QTimer::timeout, this, &ClipboardKelmarAccountSettings::refreshLockout);
    // Ticks only while the view is shown (see showEvent and hideEvent).
    return form;
}

QWidget* ClipboardKelmarAccountSettings::buildAccountCard(QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("clipboard-account-card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    name_ = ClipboardSettingsStyle::label(QString(), TextStyle::headline, false, card);
    name_->setObjectName(QStringLiteral("clipboard-account-name"));
    layout->addWidget(name_);
    emailLabel_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, true, card);
    emailLabel_->setObjectName(QStringLiteral("clipboard-account-address"));
    emailLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(emailLabel_);
    // A session that will not be kept says so for as long as it is signed in, however
    // often the screen is shown anew: it is the account's state, not an action's news.
    sessionOnly_ = new QWidget(card);
    sessionOnly_->setObjectName(QStringLiteral("clipboard-account-session-only"));
    auto* sessionRow = new QHBoxLayout(sessionOnly_);
    sessionRow->setContentsMargins(0, 0, 0, 0);
    sessionRow->setSpacing(5);
    auto* note = new QLabel(sessionOnly_);
    ClipboardThemedSymbol::setPixmap(*note, QStringLiteral("exclamationmark.triangle.fill"), 12,
                                     [](const QWidget& shown) { return readableOnBox(pinnedOrange(), &shown); });
    sessionRow->addWidget(note, 0, Qt::AlignTop);
    sessionOnlyText_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, sessionOnly_);
    sessionOnlyText_->setObjectName(QStringLiteral("clipboard-account-session-only-text"));
    sessionRow->addWidget(sessionOnlyText_, 1);
    layout->addWidget(sessionOnly_);
    QHBoxLayout* actions = row(layout);
    QPushButton* manage = smallButton(ClipboardL10n::string("Manage Account"), card, "clipboard-account-manage");
    connect(manage, &QPushButton::clicked, this, [this] { openVendorPage(QStringLiteral("/account/security")); });
    actions->addWidget(manage);
    QPushButton* devices = smallButton(ClipboardL10n::string("Login Devices"), card, "clipboard-account-devices");
    connect(devices, &QPushButton::clicked, this, &ClipboardKelmarAccountSettings::showDevices);
    actions->addWidget(devices);
    actions->addStretch(1);
    QPushButton* signOut = smallButton(ClipboardL10n::string("Sign Out"), card, "clipboard-account-sign-out");
    // The handler captures the guarded account pointer instead of `this`. The coroutine is a
    // lambda without captures that takes the engine as a parameter, because parameters are copied
    // into the coroutine frame while captures would belong to a temporary closure that is gone
    // once the statement ends. The task is discarded, and the outcome arrives through the engine's
    // signals.
    connect(signOut, &QPushButton::clicked, this, [account = account_] {
        if (account)
            (void)[](QPointer<ReelCloudAccount> engine) -> QCoro::Task<void> {
                if (engine)
                    co_await engine->signOut();
            }(account);
    });
    actions->addWidget(signOut);
    return card;
}

QWidget* ClipboardKelmarAccountSettings::buildDriveBox()
{
    auto* box = new AccountBox(this);
    box->setObjectName(QStringLiteral("clipboard-drive-box"));
    QVBoxLayout* layout = boxLayout(box, 10);

    QHBoxLayout* header = row(layout, 6);
    auto* symbol = new QLabel(box);
    ClipboardThemedSymbol::setPixmap(*symbol, QStringLiteral("externaldrive.badge.icloud"), 16,
                                     ClipboardThemedSymbol::role(QPalette::WindowText));
    header->addWidget(symbol);
    auto* title = ClipboardSettingsStyle::label(ClipboardL10n::string("Hybrid Cloud Sync"), TextStyle::headline, false, box);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    auto* free = ClipboardSettingsStyle::label(ClipboardL10n::string("Up to 15 GB Free"), TextStyle::caption, false, box);
    free->setWordWrap(false);
    free->setFont(ClipboardSettingsStyle::font(free, 10, QFont::DemiBold));
    colorAccent(free, this);
    header->addWidget(free);

    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Optional Google Drive backup for your text, rich text, images and screenshots. Clipboard "
                              "files use your own Google storage, with no Kelmar media hosting required."),
        TextStyle::caption, true, box));
    auto* shared = ClipboardSettingsStyle::label(
        ClipboardL10n::string("Google’s free 15 GB is shared with Gmail and Photos. Available space depends on your "
                              "account usage."),
        TextStyle::caption, true, box);
    shared->setFont(ClipboardSettingsStyle::font(shared, 10));
    layout->addWidget(shared);

    // Passed as the switch's turned-on callback: each time auto-sync turns on, the summary's
    // scheduleSync runs with this page's model, if the summary and the action exist.
    const auto scheduleSync = [this] {
        if (drive_ && drive_->actions().scheduleSync)
            drive_->actions().scheduleSync(model_);
    };
    layout->addWidget(autoSyncSwitchRow(ClipboardL10n::string("Automatically sync changes to Google Drive"),
                                        UserDefaults::standard(), scheduleSync, box, &autoSync_));

    driveConnected_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, false, box);
    driveConnected_->setObjectName(QStringLiteral("clipboard-drive-connected"));
    // One colour function is shared by the label's text and the check symbol, so both keep the
    // same readable green on every theme.
    const auto green = [this](const QWidget&) { return readableOnBox(QColor(0x28, 0xA7, 0x45), this); };
    ClipboardThemeFollower::follow(*driveConnected_, "textColor", [green](QWidget& label) {
        QPalette palette = label.palette();
        setEnabledColor(palette, QPalette::WindowText, green(label));
        label.setPalette(palette);
    });
    driveConnectedRow_ = new QWidget(box);
    auto* connectedRow = new QHBoxLayout(driveConnectedRow_);
    connectedRow->setContentsMargins(0, 0, 0, 0);
    connectedRow->setSpacing(4);
    auto* check = new QLabel(driveConnectedRow_);
    ClipboardThemedSymbol::setPixmap(*check, QStringLiteral("checkmark.circle.fill"), 12, green);
    connectedRow->addWidget(check);
    connectedRow->addWidget(driveConnected_);
    connectedRow->addStretch(1);
    layout->addWidget(driveConnectedRow_);
    QHBoxLayout* buttons = row(layout);
    syncNow_ = smallButton(ClipboardL10n::string("Sync Now"), box, "clipboard-drive-sync-now");
    // Sync Now runs on the model this page was built with, and does nothing if the summary or its
    // syncNow action is missing.
    connect(syncNow_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().syncNow)
            drive_->actions().syncNow(model_);
    });
    buttons->addWidget(syncNow_);
    connectDrive_ = smallButton(ClipboardL10n::string("Connect Google Drive"), box, "clipboard-drive-connect");
    connect(connectDrive_, &QPushButton::clicked, this, [this] {
        if (drive_ && drive_->actions().connect)
            drive_->actions().connect();
    });
    buttons->addWidget(connectDrive_);
    buttons->addStretch(1);
    // What connecting or syncing is doing, and why it failed, shows under the buttons that
    // started it while the backup options below are closed; open, they show it themselves.
    driveStatus_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, box);
    driveStatus_->setObjectName(QStringLiteral("clipboard-drive-status"));
    driveStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(driveStatus_);
    // The confirmation prompt belongs to the box and hides itself while no account waits.
    layout->addWidget(new ClipboardDriveAccountConfirmation(*drive_, box));

    layout->addWidget(buildBackupOptions(box));

    QPushButton* help = linkButton(ClipboardL10n::string("How Google storage works"), box, "clipboard-drive-help");
    help->setFont(ClipboardSettingsStyle::font(help, 10));
    connect(help, &QPushButton::clicked, this, [this] {
        // The configured help origin goes through checkedOrigin; when it gives no address,
        // openWebPage reports the setting by name in the status line.
        const QString configured = Settings::read(UserDefaults::standard(), Settings::googleHelpOrigin);
        openWebPage(ClipboardAccountOrigins::checkedOrigin(configured), QLatin1String(Settings::googleHelpOrigin.name),
                    QStringLiteral("/drive/answer/6374270"), QString());
    });
    auto* helpRow = row(layout);
    helpRow->addWidget(help);
    helpRow->addStretch(1);
    return box;
}

QWidget* ClipboardKelmarAccountSettings::buildBackupOptions(QWidget* parent)
{
    // Only the disclosure toggle is built here; the content is built on first open by
    // setShowBackupOptions. A right arrow marks the group as closed.
    auto* group = new QWidget(parent);
    group->setObjectName(QStringLiteral("clipboard-drive-backup-options"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    backupOptionsToggle_ = new QToolButton(group);
    backupOptionsToggle_->setObjectName(QStringLiteral("clipboard-drive-backup-options-toggle"));
    backupOptionsToggle_->setText(ClipboardL10n::string("Google Drive backup options"));
    backupOptionsToggle_->setAutoRaise(true);
    backupOptionsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backupOptionsToggle_->setFont(ClipboardSettingsStyle::font(backupOptionsToggle_, 11));
    backupOptionsToggle_->setArrowType(Qt::RightArrow);
    layout->addWidget(backupOptionsToggle_, 0, Qt::AlignLeading);
    connect(backupOptionsToggle_, &QToolButton::clicked, this, [this] { setShowBackupOptions(!showBackupOptions_); });
    return group;
}

void ClipboardKelmarAccountSettings::setShowBackupOptions(bool shown)
{
    // The flag is stored first because refreshDrive reads it to decide whether the status line
    // under the buttons shows.
    showBackupOptions_ = shown;
    backupOptionsToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (shown && !backupOptions_) {
        // The options are built the first time the group opens.
        QWidget* group = backupOptionsToggle_->parentWidget();
        backupOptions_ = new QWidget(group);
        backupOptions_->setObjectName(QStringLiteral("clipboard-drive-backup-options-content"));
        auto* layout = new QVBoxLayout(backupOptions_);
        layout->setContentsMargins(0, 12, 0, 0);
        // Without a makeBackupSettings action the content is an empty widget with only its
        // 12-pixel top margin.
        if (drive_ && drive_->actions().makeBackupSettings) {
            QWidget* screen = drive_->actions().makeBackupSettings(model_, backupOptions_);
            screen->setFont(ClipboardSettingsStyle::font(screen, 11));
            layout->addWidget(screen);
        }
        // The group's layout is the QVBoxLayout made in buildBackupOptions, so this cast holds;
        // the content goes below the toggle.
        static_cast<QVBoxLayout*>(group->layout())->addWidget(backupOptions_);
        // Built after the controls below them: Tab reaches them where they stand.
        ClipboardTabOrder::followLayout(this);
        refreshDrive();
    }
    if (backupOptions_)
        backupOptions_->setVisible(shown);
    // Runs on every toggle, so driveStatus_ hides while the options are open and shows again when
    // they close.
    refreshDrive();
}

void ClipboardKelmarAccountSettings::refreshAccount()
{
    // Both pointers are guarded; once either object is gone the page stops updating its account
    // half.
    if (!account_ || !service_)
        return;
    // A running sign-in and a running restore both count as busy, and both disable every sign-in
    // route.
    const bool busy = account_->working() || account_->restoring();
    // Only the page on show takes room in the box.
    signInForm_->setVisible(!account_->user());
    accountCard_->setVisible(account_->user().has_value());
    if (const auto& user = account_->user()) {
        // The account's name and address are the service's: they wrap anywhere they must.
        ClipboardWrappingText::setText(*name_, user->name);
        ClipboardWrappingText::setText(*emailLabel_, user->email);
    }
    // An empty notice hides the whole warning row; otherwise the row repeats the notice on every
    // redraw for as long as it applies.
    const QString sessionOnly = sessionOnlyNotice(account_);
    sessionOnly_->setVisible(!sessionOnly.isEmpty());
    sessionOnlyText_->setText(sessionOnly);
    password_->setEchoMode(showPassword_ ? QLineEdit::Normal : QLineEdit::Password);
    ClipboardThemedSymbol::setIcon(*eye_, showPassword_ ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                                   ClipboardThemedSymbol::role(QPalette::WindowText));
    eye_->setToolTip(showPassword_ ? ClipboardL10n::string("Hide password") : ClipboardL10n::string("Show password"));
    eye_->setAccessibleName(eye_->toolTip());
    // The e-mail must contain something besides spaces and tabs. For example, " \t" trims to
    // nothing and leaves Sign In disabled, while " a@b " enables it once a password is typed.
    signIn_->setEnabled(!busy && !trimmedOfBlanks(email_->text()).isEmpty() && !password_->text().isEmpty());
    browserSignIn_->setEnabled(!busy);
    for (QPushButton* provider : std::as_const(providers_))
        provider->setEnabled(!busy);
    busy_->setVisible(busy);
    // Visible whenever browser sign-in is active, whichever page of the box is showing.
    cancelSignIn_->setVisible(service_->isBrowserAuthActive());
    // A failed sign-in may have just stored a lockout: its line shows at once.
    refreshLockout();
    refreshStatus();
}

void ClipboardKelmarAccountSettings::refreshStatus()
{
    // Called only from refreshAccount, after its checks on account_ and service_, which is why
    // account_ is not checked here.
    QString text = status(statusScope_->browserMessage(), statusScope_->engineMessage());
    // The card says it already.
    if (account_->user() && text == account_->sessionOnlyMessage())
        text.clear();
    // An empty text hides the line, so no blank gap is left in the box.
    ClipboardWrappingText::setText(*status_, ClipboardL10n::message(text));
    status_->setVisible(!text.isEmpty());
}

void ClipboardKelmarAccountSettings::refreshDrive()
{
    if (!drive_)
        return;
    const ClipboardDriveSummary::State& state = drive_->state();
    const ClipboardDriveSummary::Actions& actions = drive_->actions();
    // For example, a connected state with the address "a@b" shows the check with "a@b" and Sync
    // Now; a connected state with no address shows the generic connected wording.
    driveConnectedRow_->setVisible(state.isConnected);
    ClipboardWrappingText::setText(*driveConnected_,
                                  state.accountEmail.isEmpty() ? ClipboardL10n::string("Google Drive connected") : state.accountEmail);
    syncNow_->setVisible(state.isConnected);
    syncNow_->setEnabled(!state.isSyncing && static_cast<bool>(actions.syncNow));
    // Connect is hidden while connected and also while an account waits for confirmation, so the
    // only choices then are the confirmation answers.
    connectDrive_->setVisible(!state.isConnected && state.pendingAccountEmail.isEmpty());
    // Sync Now and Connect are both disabled while a sync runs or while their action is missing.
    connectDrive_->setEnabled(!state.isSyncing && static_cast<bool>(actions.connect));
    ClipboardWrappingText::setText(*driveStatus_, ClipboardL10n::message(state.status));
    // While an account waits to be confirmed, the question below says it all.
    driveStatus_->setVisible(!state.status.isEmpty() && state.pendingAccountEmail.isEmpty() && !showBackupOptions_);
}

void ClipboardKelmarAccountSettings::refreshLockout()
{
    if (!account_)
        return;
    std::optional<QString> countdown;
    // The lockout is looked up by the e-mail exactly as typed, blanks included; no deadline hides
    // the line.
    if (const auto deadline = account_->lockoutDeadline(email_->text()))
        countdown = lockoutCountdown(*deadline, QDateTime::currentDateTimeUtc());
    lockout_->setVisible(countdown.has_value());
    if (countdown)
        lockout_->setText(ClipboardL10n::format("Try again in %@", *countdown));
}

void ClipboardKelmarAccountSettings::signIn()
{
    // The same checks as the button's enabled state except the e-mail, because Return in the
    // password field also leads here.
    if (!account_ || !service_ || account_->working() || account_->restoring() || password_->text().isEmpty())
        return;
    const QString password = password_->text();
    // The password is copied, then the field is cleared and the reveal is reset before the
    // attempt. The redraw that follows disables Sign In, because the password is now empty.
    password_->clear();
    showPassword_ = false;
    // Clearing the browser message lets the engine's outcome show in the status line.
    service_->setBrowserMessage(QString());
    refreshAccount();
    // The task reads the e-mail when it starts; its outcome shows through the engine.
    const QString email = email_->text();
    (void)[](QPointer<ReelCloudAccount> engine, QString address, QString secret) -> QCoro::Task<void> {
        if (engine)
            co_await engine->signIn(address, secret);
    }(account_, email, password);
}

void ClipboardKelmarAccountSettings::showDevices()
{
    // Only one devices modal exists at a time; a second click while it is open does nothing.
    if (devicesDialog_ || !account_)
        return;
    QWidget* host = window();
    // Both closing the sheet and dismissing the modal schedule the modal for deletion; the check
    // avoids scheduling a null pointer.
    auto* sheet = new ClipboardLoginDevicesSheet(*account_, [this] {
        if (devicesDialog_)
            devicesDialog_->deleteLater();
    });
    // The modal is hosted by the top-level window so it covers the whole window, not only this
    // page.
    devicesDialog_ = new ClipboardInWindowModal([this] {
        if (devicesDialog_)
            devicesDialog_->deleteLater();
    }, sheet, host);
    devicesDialog_->show();
    devicesDialog_->raise();
    // Focus goes to the sheet so keyboard users start inside the modal.
    sheet->setFocus(Qt::OtherFocusReason);
}

void ClipboardKelmarAccountSettings::openVendorPage(const QString& path)
{
    // The setting's name goes along so a missing origin can be reported by that name; the query
    // marks the request as coming from the clipboard app.
    openWebPage(ClipboardAccountOrigins::vendorOrigin(UserDefaults::standard()),
                QLatin1String(Settings::vendorOrigin.name), path, QStringLiteral("app=clipboard"));
}

void ClipboardKelmarAccountSettings::openWebPage(const std::optional<QUrl>& origin, const QString& settingKey,
                                                 const QString& path, const QString& query)
{
    // service_ is needed both to report failure and to open the browser.
    if (!service_)
        return;
    // A link that cannot open says why in the status line, rather than doing nothing.
    if (!origin) {
        qCInfo(lcAccountViews) << "A web page was not opened: the setting" << settingKey << "holds no usable address.";
        service_->setBrowserMessage(englishMessage(
            KELMAR_MESSAGE("This page cannot be opened: the setting %@ does not hold a usable https address."), settingKey));
        return;
    }
    QUrl page = *origin;
    // The origin's path is replaced by `path`; the query is set only when one is given, so the
    // Google help link keeps whatever query its origin has.
    page.setPath(path);
    if (!query.isEmpty())
        page.setQuery(query);
    // The failure callback captures the service pointer and the path rather than the page, and
    // checks the pointer before using it.
    service_->openInBrowser(page, [service = service_, path] {
        qCWarning(lcAccountViews) << "The default browser did not open the page" << path;
        if (service)
            service->setBrowserMessage(KELMAR_MESSAGE("Could not open your default browser. Please try again."));
    });
}

void ClipboardKelmarAccountSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown anew (not merely uncovered): the texts of earlier visits, and of other
    // screens, are not news here.
    if (!event->spontaneous())
        statusScope_->begin();
    refreshLockout();
    // The countdown is drawn at once, then once a second until hideEvent stops it.
    lockoutTimer_->start();
    // Each appearance asks for the restore (the engine restores once) and a fresh Google identity.
    (void)[](QPointer<ClipboardKelmarAccountSettings> self) -> QCoro::Task<void> {
        if (!self || !self->account_)
            co_return;
        co_await self->account_->start(false);
        if (self && self->drive_ && self->drive_->actions().loadAccountIdentity)
            self->drive_->actions().loadAccountIdentity();
    }(this);
}

void ClipboardKelmarAccountSettings::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopping here keeps hidden pages from redrawing their countdown every second.
    lockoutTimer_->stop();
}

} // namespace kelmar

#include "moc_clipboard_kelmar_account_settings.cpp"
