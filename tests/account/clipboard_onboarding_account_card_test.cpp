/*
 * Drives the onboarding account card through its buttons and fields against a real account service
 * whose vendor and identity endpoints are local fake servers, then checks what the card shows and
 * which requests reached the fakes. The fixture writes the fakes' origins into the process-wide
 * settings, builds the service over a per-fixture folder and an in-memory keychain, waits for the
 * account to start, and only then builds and shows the card over a shared form state. Service work
 * is asynchronous, so the tests poll with waitUntil, which runs the event loop until a condition
 * holds or a time limit passes. Some tests change the language in the shared settings and set it
 * back to English before they end.
 */
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_registration.h"
#include "account/clipboard_account_service.h"
#include "account/reel_cloud_error.h"
#include "account-views/clipboard_account_mode_switch.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_motion_census.h"
#include "appearance/clipboard_spring.h"

#include "onboarding/onboarding_style.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_identity_server.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeIdentityServer;
using testing::FakeVendorServer;
using testing::waitUntil;

// Sixty-four repeated characters, passed as the token in the fake vendor's successful sign-in
// replies.
const QString cardToken = QString(64, QLatin1Char('b'));
// The same value is given to the fake identity server and returned as the firebase apiKey in the
// vendor's configuration replies, so the registration and the identity fake carry one key.
const QString cardApiKey = QStringLiteral("card-api-key");

// The card against the real account service, whose vendor and identity services are the
// local fakes; the card's origins come from the standard settings, the service's from its own.
class OnboardingAccountCard : public ::testing::Test {
protected:
    FakeVendorServer vendor;
    FakeIdentityServer identity{cardApiKey};
    // The process-wide settings store: values written here outlive the test, which is why tests
    // that change the language write English back at their end.
    UserDefaults& defaults = UserDefaults::standard();
    // Tests that replace the service reset the card first, since the card is built over a
    // reference to the service.
    std::unique_ptr<ClipboardAccountService> service;
    // Shared with the card rather than owned by it, so a rebuilt card over the same form shows the
    // same mode and field texts.
    std::shared_ptr<ClipboardOnboardingAccountCard::FormState> form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    std::unique_ptr<ClipboardOnboardingAccountCard> card;
    // URLs the service asks to open in a browser; the opener lambda only records them, so no
    // browser is launched.
    QList<QUrl> opened;

    OnboardingAccountCard()
    {
        // Both origins are written before the service and the card are built, so both are made
        // with the fake servers' addresses.
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), vendor.origin().toString());
        defaults.setString(QLatin1String(Settings::identityOrigin.name), identity.origin().toString());
        // The data folder's name carries this fixture's address, so each fixture gets its own
        // folder under the temporary home.
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("card-account-%1").arg(quintptr(this))),
            std::make_shared<InMemoryKeychain>(), &defaults, [this](const QUrl& url, const std::function<void()>&) { opened.append(url); }});
        // Blocks until the account has started, so the card is built over a settled, signed-out
        // account.
        awaitTask(service->account().start(false));
        card = std::make_unique<ClipboardOnboardingAccountCard>(*service, form);
        // The card is shown so that checks such as isVisible on its buttons mean something; a
        // hidden parent makes every child report invisible.
        card->resize(420, 420);
        card->show();
    }

    ~OnboardingAccountCard() override
    {
        // The card goes first, while the service it refers to is still alive; the wait below has a
        // condition that never holds, so it just runs the event loop for the full 300 ms before
        // the service is torn down.
        card.reset();
        // A background revoke after a sign-out must not be left in flight.
        (void)waitUntil([] { return false; }, 300);
    }

    // Looks a button up by object name; a name that matches nothing yields null, and the tests'
    // clicks on it would then crash.
    QPushButton* button(const char* name) const { return card->findChild<QPushButton*>(QString::fromLatin1(name)); }
};

// The chosen half's capsule fades over to the other half on the switch's spring when the
// mode changes, and rests there; with reduced motion it is over at once. No field is
// cleared by a switch.
TEST_F(OnboardingAccountCard, TheModeSwitchMovesItsCapsuleOnItsSpring)
{
    // Compares against an optional holding exactly this pair, so an empty result fails as well as
    // different numbers.
    EXPECT_EQ(ClipboardAccountModeSwitch::spring().springOrNone(), std::optional(ClipboardSpring{0.28, 0.78}));
    // The window must be on screen before the switch's motion is sampled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    ClipboardAccountModeSwitch* modes = card->modeSwitch();
    ASSERT_NE(modes, nullptr);
    // Zero is the sign-in half, where a new card starts.
    EXPECT_EQ(modes->position(), 0.0);
    // Typed before the switch so the end of the test can show the switch left it alone.
    card->emailField()->setText(QStringLiteral("ada@example.com"));

    // The mode flag changes at once on the click, while the capsule has only begun to move and is
    // still short of 1.
    button("onboardingAccountCreateMode")->click();
    EXPECT_TRUE(form->isCreatingAccount);
    EXPECT_TRUE(modes->isMoving());
    EXPECT_LT(modes->position(), 1);
    // Each poll records the largest position seen, to catch the overshoot the spring gives before
    // it settles.
    double furthest = 0;
    ASSERT_TRUE(waitUntil([&] {
        furthest = std::max(furthest, modes->position());
        return !modes->isMoving();
    }, 3000));
    // A position past 1.0 at any poll shows the spring overshot the target half before coming
    // back.
    EXPECT_GT(furthest, 1.0) << "the spring passes the half a little";
    EXPECT_EQ(modes->position(), 1.0);
    // Once the capsule rests, no motion may still be registered as running anywhere under the
    // card.
    EXPECT_TRUE(ClipboardMotionCensus::runningUnder(card.get()).isEmpty());
    EXPECT_EQ(card->emailField()->text(), QStringLiteral("ada@example.com"));

    // Parented to the card, so Qt deletes it with the card; turning reduceMotion on through it
    // changes what the next switch does.
    auto* environment = new ClipboardAppearanceEnvironment(card.get());
    ClipboardAppearanceEnvironment::Values values = environment->values();
    values.reduceMotion = true;
    environment->setValues(values);
    // With reduced motion the capsule is already at the sign-in half when click returns, and
    // nothing is left moving.
    button("onboardingAccountSignInMode")->click();
    EXPECT_FALSE(modes->isMoving());
    EXPECT_EQ(modes->position(), 0.0);
}

// Pictures for a person to look at: the switch halfway to Create Account and at rest, in
// a light, a dark and a curated theme and in Arabic: set KELMAR_MOTION_SNAPSHOTS to a folder.
TEST_F(OnboardingAccountCard, ModeSwitchPictures)
{
    // Opt-in only: without the variable the test is skipped and writes no files.
    const QString folder = qEnvironmentVariable("KELMAR_MOTION_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_MOTION_SNAPSHOTS is not set";
    struct Look {
        const char* name;
        const char* curated;
        const char* language;
    };
    // The fixture's card is destroyed so that only the cards built for each look are on screen.
    card.reset();
    // Four looks, each named by its file suffix, a curated theme name and a language code.
    for (const Look& look : {Look{"light", "Warm Ivory Pro", "en"}, Look{"dark", "Doraded Uduvazer", "en"},
                             Look{"curated", "Crimson Rose", "en"}, Look{"arabic", "Doraded Uduvazer", "ar"}}) {
        // Theme and language are written before this look's card is built, so the card is made in
        // that look.
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        // A fresh form for each look, so nothing typed or chosen in one picture carries into the
        // next.
        form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
        // On the guide's background, as the guide shows it.
        QWidget page;
        QPalette colors = page.palette();
        // The page's background is the onboarding style's base colour for the look's theme,
        // resolved from the theme name.
        colors.setColor(QPalette::Window, OnboardingStyle(ClipboardAppTheme::resolve(QString::fromUtf8(look.curated))).base);
        page.setPalette(colors);
        page.setAutoFillBackground(true);
        // Right-to-left is set on the page by hand for the Arabic look, and the card inherits it
        // as the page's child.
        if (QByteArray(look.language) == "ar")
            page.setLayoutDirection(Qt::RightToLeft);
        // A child of the stack-local page, so it is deleted with the page at the end of each pass
        // of the loop.
        auto* shown = new ClipboardOnboardingAccountCard(*service, form, &page);
        // A 16 px margin all round: 420 + 2 × 16 = 452 wide and 460 + 2 × 16 = 492 high for the
        // page.
        shown->setGeometry(16, 16, 420, 460);
        page.resize(452, 492);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Saves the whole page, e.g. "halfway" in the dark look becomes
        // account-switch-halfway-dark.png in the folder.
        const auto save = [&](const char* what) {
            EXPECT_TRUE(page.grab().save(QStringLiteral("%1/account-switch-%2-%3.png")
                                             .arg(folder, QString::fromUtf8(what), QString::fromUtf8(look.name))));
        };
        shown->findChild<QPushButton*>(QStringLiteral("onboardingAccountCreateMode"))->click();
        // About 60 ms into the switch's motion, so the first picture catches the capsule on its
        // way.
        QTest::qWait(60);
        save("halfway");
        ASSERT_TRUE(waitUntil([&] { return !shown->modeSwitch()->isMoving(); }, 3000));
        save("rest");
    }
    // Later tests read their texts in English from the same process-wide settings.
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

TEST_F(OnboardingAccountCard, SignInPathGuardsSignsInAndOut)
{
    // A signed-out card shows the form, hides the signed-in summary and titles its button for
    // signing in.
    EXPECT_FALSE(card->form()->isHidden());
    EXPECT_TRUE(card->signedInSummary()->isHidden());
    EXPECT_EQ(card->submitTitle(), QStringLiteral("Sign In"));

    // An e-mail without a password: the button is disabled, Return says what is missing.
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    // An e-mail alone is not enough to enable the button.
    EXPECT_FALSE(card->submitButton()->isEnabled());
    // Return is emitted straight from the password field, which bypasses the disabled button; the
    // service still answers with what is missing.
    Q_EMIT card->passwordField()->returnPressed();
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Enter your email and password to sign in."));
    // A password without an e-mail: the same.
    card->emailField()->clear();
    card->passwordField()->setText(QStringLiteral("pw"));
    EXPECT_FALSE(card->submitButton()->isEnabled());
    Q_EMIT card->passwordField()->returnPressed();
    // Neither incomplete attempt sent anything to the vendor.
    EXPECT_TRUE(vendor.requests().isEmpty());

    // A refused sign-in keeps the e-mail, empties the password and tells the reason.
    vendor.answer(testing::vendorEmailSignInPath, 401, R"({"error":"Invalid credentials"})");
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    card->passwordField()->setText(QStringLiteral("wrong words"));
    ASSERT_TRUE(card->submitButton()->isEnabled());
    card->submitButton()->click();
    // The password is emptied as soon as the click returns, before any reply arrives.
    EXPECT_TRUE(card->passwordField()->text().isEmpty());
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Signing in securely…"));
    // Up to 10 s for the service's message to move past the in-progress words.
    ASSERT_TRUE(waitUntil([&] { return service->browserMessage() != QStringLiteral("Signing in securely…"); }, 10000));
    // The card's reason is the identity API's last sign-in error, whatever the refusal's text.
    EXPECT_EQ(service->browserMessage(), service->identityAPI().lastSignInError());
    EXPECT_FALSE(service->browserMessage().isEmpty());
    EXPECT_EQ(card->emailField()->text(), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(card->form()->isHidden());

    // The display name carries markup, to check the card shows it as plain text.
    vendor.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(cardToken, "u1", "Ada <i>L</i>", "ada@example.com"));
    card->passwordField()->setText(QStringLiteral("correct words"));
    // With both fields filled, Return submits just as the button would.
    Q_EMIT card->passwordField()->returnPressed();
    // Two waits: first for the account to be signed in, then for the success message, which may
    // come later.
    ASSERT_TRUE(waitUntil([&] { return service->account().isSignedIn(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return service->browserMessage() == QStringLiteral("Signed in successfully."); }, 5000));
    EXPECT_TRUE(card->form()->isHidden());
    EXPECT_FALSE(card->signedInSummary()->isHidden());
    auto* name = card->findChild<QLabel*>(QStringLiteral("onboardingAccountName"));
    EXPECT_EQ(name->text(), QStringLiteral("Ada <i>L</i>"));
    // Plain text, so the markup in the name appears literally instead of as italics.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("onboardingAccountConnectedBadge"))->isHidden());
    EXPECT_FALSE(card->sessionOnlyLabel()->isVisibleTo(card.get())) << "a kept session is called one for this run";
    // Two requests: the refused one and this one; the incomplete attempts sent none.
    EXPECT_EQ(vendor.requestsTo(testing::vendorEmailSignInPath).size(), 2);
    EXPECT_TRUE(vendor.requestsTo(testing::vendorEmailSignInPath).last().body.contains("correct words"));

    // After sign-out the form comes back and the connected badge hides; the logout request to the
    // vendor follows in the background, which is what the fixture's destructor waits out.
    button("onboardingAccountSignOut")->click();
    ASSERT_TRUE(waitUntil([&] { return !service->account().isSignedIn() && service->browserMessage().isEmpty(); }, 10000));
    EXPECT_FALSE(card->form()->isHidden());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("onboardingAccountConnectedBadge"))->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !vendor.requestsTo(QStringLiteral("/api/fetcher/logout")).isEmpty(); }, 10000));
}

// Without a keyring the sign-in lasts this run only: the card says so where the
// signed-in card shows it (the form's status line is hidden then), and never calls it a
// plain success.
TEST_F(OnboardingAccountCard, ASignInThatWillNotBeKeptSaysSoOnTheSignedInCard)
{
    // The card refers to the current service, so it goes before that service is replaced.
    card.reset();
    auto keychain = std::make_shared<InMemoryKeychain>();
    // Every keychain call fails as not available, so a sign-in cannot be stored.
    keychain->failWith(KeychainStatus::notAvailable);
    service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
        QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("card-no-store-%1").arg(quintptr(this))), keychain,
        &defaults, [](const QUrl&, const std::function<void()>&) {}});
    awaitTask(service->account().start(false));
    card = std::make_unique<ClipboardOnboardingAccountCard>(*service, form);
    card->resize(420, 420);
    card->show();

    vendor.answer(testing::vendorEmailSignInPath, 200, FakeVendorServer::authReply(cardToken, "u1", "Ada", "ada@example.com"));
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    card->passwordField()->setText(QStringLiteral("correct words"));
    card->submitButton()->click();
    // Signed in and past the in-progress message, so the message checked next is the final one.
    ASSERT_TRUE(waitUntil([&] {
        return service->account().isSignedIn() && service->browserMessage() != QStringLiteral("Signing in securely…");
    }, 10000));
    const QString thisRunOnly =
        QStringLiteral("Signed in for this session only: no keyring is available, so you will sign in again next time.");
    EXPECT_EQ(service->browserMessage(), thisRunOnly);
    EXPECT_TRUE(card->form()->isHidden());
    // Checked relative to the card, so the answer does not depend on the window being on screen.
    EXPECT_TRUE(card->sessionOnlyLabel()->isVisibleTo(card.get()));
    EXPECT_EQ(card->sessionOnlyLabel()->text(), thisRunOnly);

    button("onboardingAccountSignOut")->click();
    ASSERT_TRUE(waitUntil([&] { return !service->account().isSignedIn(); }, 10000));
    // After sign-out both the label and the account's session-only message are gone.
    EXPECT_FALSE(card->sessionOnlyLabel()->isVisibleTo(card.get()));
    EXPECT_FALSE(service->account().sessionOnlyMessage());
}

TEST_F(OnboardingAccountCard, CreatePathHandsTheInputsToTheRegistration)
{
    // The configuration reply says registration is configured and names the key the identity fake
    // was built with.
    QJsonObject firebase;
    firebase.insert(QStringLiteral("apiKey"), cardApiKey);
    QJsonObject config;
    config.insert(QStringLiteral("configured"), true);
    config.insert(QStringLiteral("firebase"), firebase);
    vendor.answer(QStringLiteral("/api/auth/config"), 200, QJsonDocument(config).toJson());
    // An empty object is the whole answer to the profile draft request.
    vendor.answer(QStringLiteral("/api/auth/profile-draft"), 200, "{}");

    card->emailField()->setText(QStringLiteral("grace@example.com"));
    button("onboardingAccountCreateMode")->click();
    EXPECT_TRUE(form->isCreatingAccount);
    EXPECT_EQ(card->submitTitle(), QStringLiteral("Create Account"));
    // Create mode shows the name and confirmation fields and asks for a new password.
    EXPECT_FALSE(card->nameField()->isHidden());
    EXPECT_FALSE(card->confirmationField()->isHidden());
    EXPECT_EQ(card->passwordField()->placeholderText(), QStringLiteral("Choose a password"));
    // Switching modes clears nothing.
    EXPECT_EQ(card->emailField()->text(), QStringLiteral("grace@example.com"));

    const QString words = QStringLiteral("seven blue cats hum softly");
    // Three spaces: a name of blanks only keeps the button disabled even with matching
    // passphrases.
    card->nameField()->setText(QStringLiteral("   "));
    card->passwordField()->setText(words);
    card->confirmationField()->setText(words);
    EXPECT_FALSE(card->submitButton()->isEnabled()); // a name of blanks only
    // Return in the confirmation still asks the service, which answers with its own check.
    Q_EMIT card->confirmationField()->returnPressed();
    ASSERT_TRUE(waitUntil([&] { return !service->browserMessage().isEmpty(); }, 5000));
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Enter a name under 80 characters."));
    // Only the name was wrong: the pass phrases stay.
    EXPECT_EQ(card->passwordField()->text(), words);
    EXPECT_EQ(card->confirmationField()->text(), words);

    // All three are written again before the valid attempt.
    card->nameField()->setText(QStringLiteral("Grace"));
    card->passwordField()->setText(words);
    card->confirmationField()->setText(words);
    ASSERT_TRUE(card->submitButton()->isEnabled());
    card->submitButton()->click();
    // Creation is active as soon as click returns; the button is retitled and disabled and both
    // passphrase fields are emptied.
    EXPECT_TRUE(service->isAccountCreationActive());
    EXPECT_EQ(card->submitTitle(), QStringLiteral("Creating Account…"));
    EXPECT_FALSE(card->submitButton()->isEnabled());
    EXPECT_TRUE(card->passwordField()->text().isEmpty());
    EXPECT_TRUE(card->confirmationField()->text().isEmpty());
    // The service is busy, so this Return starts no second creation.
    Q_EMIT card->confirmationField()->returnPressed(); // does nothing while one runs
    // Up to 10 s for the creation to finish; nobody is signed in afterwards.
    ASSERT_TRUE(waitUntil([&] { return !service->isAccountCreationActive(); }, 10000));
    EXPECT_EQ(service->browserMessage(),
              QStringLiteral("Account created. Check your email for the verification link, then sign in here."));
    EXPECT_EQ(card->statusLabel()->text(), service->browserMessage());
    // Three identity calls in this order: sign-up, update, then the verification mail.
    EXPECT_EQ(identity.endpoints(), (QStringList{QStringLiteral("accounts:signUp"), QStringLiteral("accounts:update"),
                                                 QStringLiteral("accounts:sendOobCode")}));
    // The typed name reached the identity fake as the account's display name.
    EXPECT_EQ(identity.displayName(QStringLiteral("grace@example.com")), QStringLiteral("Grace"));
    // Still in create mode with the name and e-mail, and nobody signed in.
    EXPECT_TRUE(form->isCreatingAccount);
    EXPECT_EQ(card->nameField()->text(), QStringLiteral("Grace"));
    EXPECT_FALSE(service->account().isSignedIn());

    // The form outlives the card: the guide rebuilds its page on a language or theme change.
    card = std::make_unique<ClipboardOnboardingAccountCard>(*service, form);
    EXPECT_EQ(card->nameField()->text(), QStringLiteral("Grace"));
    EXPECT_EQ(card->emailField()->text(), QStringLiteral("grace@example.com"));
    EXPECT_FALSE(card->nameField()->isHidden());
}

// An account service that never answers: creating an account in the guide ends at the
// configuration request's time-out (the identity service's lies beyond the test and is
// never reached) with the words a sign-in uses for the same silence, and the request is
// left behind: its connection is closed, so a late answer reaches nobody.
TEST_F(OnboardingAccountCard, AnUnansweringServiceEndsTheCreationAtTheConfigurationTimeOut)
{
    card.reset();
    ClipboardAccountService::Dependencies dependencies{
        QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("card-short-%1").arg(quintptr(this))),
        std::make_shared<InMemoryKeychain>(), &defaults, [](const QUrl&, const std::function<void()>&) {}};
    // Only the configuration request has a short limit, 300 ms; the other two are an hour
    // (3,600,000 ms), so nothing else can end the creation within the test.
    dependencies.registrationTimeOuts = {.configurationMilliseconds = 300,
                                         .identityCallMilliseconds = 3'600'000,
                                         .profileDraftMilliseconds = 3'600'000};
    service = std::make_unique<ClipboardAccountService>(std::move(dependencies));
    awaitTask(service->account().start(false));
    form = std::make_shared<ClipboardOnboardingAccountCard::FormState>(); // its texts are the new service's
    card = std::make_unique<ClipboardOnboardingAccountCard>(*service, form);
    card->resize(420, 420);
    card->show();

    // The vendor never answers the configuration path.
    vendor.staySilent(QStringLiteral("/api/auth/config"));
    button("onboardingAccountCreateMode")->click();
    const QString words = QStringLiteral("seven blue cats hum softly");
    card->nameField()->setText(QStringLiteral("Grace"));
    card->emailField()->setText(QStringLiteral("grace@example.com"));
    card->passwordField()->setText(words);
    card->confirmationField()->setText(words);
    ASSERT_TRUE(card->submitButton()->isEnabled());
    card->submitButton()->click();
    ASSERT_TRUE(service->isAccountCreationActive());
    // Well inside the product's own time-out: a shortened one not passed on would show.
    ASSERT_TRUE(waitUntil([&] { return !service->isAccountCreationActive(); }, 10'000));

    const QString said =
        QStringLiteral("The account service did not answer in time. Check your connection and try again.");
    EXPECT_EQ(card->statusLabel()->text(), said);
    // The same words a sign-in gives for the same silence.
    EXPECT_EQ(ReelCloudError::of(ReelCloudError::Kind::timedOut).description(), said);
    // Nothing was judged: what was typed stays.
    EXPECT_EQ(card->passwordField()->text(), words);
    // Exactly one configuration request: the time-out is not followed by a retry.
    EXPECT_EQ(vendor.requestsTo(QStringLiteral("/api/auth/config")).size(), 1);
    // The identity fake was never contacted.
    EXPECT_TRUE(identity.requests().isEmpty());
    // The unanswered request's connection is closed within 10 s.
    EXPECT_TRUE(waitUntil([&] { return vendor.openUnansweredRequests() == 0; }, 10'000));
}

// A service that cannot be reached judged nothing that was typed: the pass phrases come
// back, the reason is said in the user's language (never the socket's English), and the
// message below the fields is scrolled into sight on a page too short for it.
TEST_F(OnboardingAccountCard, ANetworkFailureKeepsWhatWasTypedAndSaysWhyInTheUsersLanguage)
{
    // A server listens on a free local port just long enough to learn its number; leaving the
    // scope destroys it and closes the port, so connections to it fail.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    defaults.setString(QLatin1String(Settings::vendorOrigin.name),
                       QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    // German, to check the failure is reported in the user's language.
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("de"));

    // The fixture's card is hidden so only the scrolled card is on screen.
    card->hide();
    QScrollArea page;
    page.setWidgetResizable(true);
    // Built without a parent; setWidget reparents it into the scroll area, which deletes it.
    auto* inPage = new ClipboardOnboardingAccountCard(*service, form);
    page.setWidget(inPage);
    // 200 px high, shorter than the card, so the page must scroll to show the message below the
    // fields.
    page.resize(420, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    inPage->findChild<QPushButton*>(QStringLiteral("onboardingAccountCreateMode"))->click();
    const QString words = QStringLiteral("seven blue cats hum softly");
    inPage->nameField()->setText(QStringLiteral("Grace"));
    inPage->emailField()->setText(QStringLiteral("grace@example.com"));
    inPage->passwordField()->setText(words);
    inPage->confirmationField()->setText(words);
    // The page starts at the top, so any scrolling seen later came from the failure.
    ASSERT_EQ(page.verticalScrollBar()->value(), 0);
    inPage->submitButton()->click();
    EXPECT_TRUE(inPage->passwordField()->text().isEmpty()); // taken as the run starts
    // Up to 20 s for the failed connection to end the creation.
    ASSERT_TRUE(waitUntil([&] { return !service->isAccountCreationActive(); }, 20000));

    EXPECT_EQ(inPage->statusLabel()->text(),
              QStringLiteral("Der Kontodienst war wegen eines Netzwerkfehlers nicht erreichbar: der Server war nicht erreichbar"));
    EXPECT_EQ(inPage->passwordField()->text(), words);
    EXPECT_EQ(inPage->confirmationField()->text(), words);
    EXPECT_EQ(inPage->nameField()->text(), QStringLiteral("Grace"));
    EXPECT_EQ(inPage->emailField()->text(), QStringLiteral("grace@example.com"));
    // Maps the label's top-left into the viewport's coordinates and checks the label's whole
    // rectangle lies inside the viewport.
    const auto messageInSight = [&] {
        const QRect message(inPage->statusLabel()->mapTo(page.viewport(), QPoint(0, 0)), inPage->statusLabel()->size());
        return page.viewport()->rect().contains(message);
    };
    // On failure, prints the label's position and height, the viewport height and the scroll bar's
    // value and maximum.
    EXPECT_TRUE(waitUntil(messageInSight, 5000))
        << inPage->statusLabel()->mapTo(page.viewport(), QPoint(0, 0)).y() << " + " << inPage->statusLabel()->height()
        << " in " << page.viewport()->height() << " scrolled " << page.verticalScrollBar()->value() << " of "
        << page.verticalScrollBar()->maximum();

    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// A refusal clears only what was wrong: a wrong name or address keeps both pass phrases, a
// confirmation that does not match keeps the pass phrase, a weak pass phrase goes with its
// confirmation. The checks of the form and the identity service's refusals alike.
TEST_F(OnboardingAccountCard, ARefusalClearsOnlyTheInputThatWasWrong)
{
    // The same configuration as the create test, written inline.
    vendor.answer(QStringLiteral("/api/auth/config"), 200, R"({"configured":true,"firebase":{"apiKey":"card-api-key"}})");
    // An existing account, so this address is refused as already in use.
    identity.addAccount(QStringLiteral("taken@example.com"));
    button("onboardingAccountCreateMode")->click();
    const QString words = QStringLiteral("seven blue cats hum softly");
    const QString other = QStringLiteral("eight green dogs sing loudly");
    // Each case gives the address and confirmation typed, whether the identity fake refuses the
    // pass phrase as weak, the expected message, and which pass phrase fields survive.
    struct Case {
        const char* name;
        QString email;
        QString confirmation;
        bool weakAtTheService;
        QString said;
        bool keepsPassphrase;
        bool keepsConfirmation;
    };
    const Case cases[] = {
        {"an address without a dot", QStringLiteral("grace@example"), words, false,
         QStringLiteral("Enter a valid email address to create your account."), true, true},
        {"an address already in use", QStringLiteral("taken@example.com"), words, false,
         QStringLiteral("An account already uses this email. Choose Sign In instead."), true, true},
        {"a confirmation that does not match", QStringLiteral("grace@example.com"), other, false,
         QStringLiteral("The two passphrases do not match."), true, false},
        {"a pass phrase the service finds weak", QStringLiteral("grace@example.com"), words, true,
         QStringLiteral("Use a passphrase with at least five words and 12 characters."), false, false},
    };
    // One card for every case; each pass writes all four fields afresh, so what the last case left
    // behind does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case sets this refusal, so the earlier cases meet the identity fake's
        // ordinary answers.
        if (c.weakAtTheService)
            identity.answer(QStringLiteral("accounts:signUp"), 400, FakeIdentityServer::refusal(QStringLiteral("WEAK_PASSWORD")));
        card->nameField()->setText(QStringLiteral("Grace"));
        card->emailField()->setText(c.email);
        card->passwordField()->setText(words);
        card->confirmationField()->setText(c.confirmation);
        ASSERT_TRUE(card->submitButton()->isEnabled());
        card->submitButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !service->isAccountCreationActive(); }, 20000));
        EXPECT_EQ(card->statusLabel()->text(), c.said);
        // A field that was cleared is expected empty; a kept one holds what was typed.
        EXPECT_EQ(card->passwordField()->text(), c.keepsPassphrase ? words : QString());
        EXPECT_EQ(card->confirmationField()->text(), c.keepsConfirmation ? c.confirmation : QString());
        EXPECT_EQ(card->nameField()->text(), QStringLiteral("Grace"));
        EXPECT_EQ(card->emailField()->text(), c.email);
    }
}

TEST_F(OnboardingAccountCard, BrowserPathOpensTheProviderAndCancels)
{
    // Both provider buttons are checked for their English text and tooltip before anything is
    // clicked.
    auto* google = button("onboardingAccountGoogle");
    auto* facebook = button("onboardingAccountFacebook");
    EXPECT_EQ(google->text(), QStringLiteral("Continue with Google"));
    EXPECT_EQ(google->toolTip(), QStringLiteral("Continue securely with Google"));
    // The opener records the URL instead of launching a browser.
    google->click();
    ASSERT_EQ(opened.size(), 1);
    // The opened address's host is the loopback address.
    EXPECT_EQ(opened.at(0).host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(service->isBrowserAuthActive());
    // While a browser sign-in runs, both providers are disabled and Cancel shows.
    EXPECT_FALSE(google->isEnabled());
    EXPECT_FALSE(facebook->isEnabled());
    auto* cancel = button("onboardingAccountCancel");
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(card->statusLabel()->text(), service->browserMessage());
    // The status colour while waiting, to compare with the colour after cancelling.
    const QColor waiting = card->statusLabel()->palette().color(QPalette::WindowText);

    // Cancelling ends browser sign-in at once, says so, enables the providers again and hides
    // Cancel.
    cancel->click();
    EXPECT_FALSE(service->isBrowserAuthActive());
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("Browser sign-in cancelled. You can try again."));
    EXPECT_NE(card->statusLabel()->palette().color(QPalette::WindowText), waiting); // accent while waiting only
    EXPECT_TRUE(google->isEnabled());
    EXPECT_FALSE(cancel->isVisible());

    // The second provider opens a second address, different from the first.
    facebook->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened.at(1), opened.at(0));
}

} // namespace
} // namespace kelmar
