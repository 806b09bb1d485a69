/*
 * Drives account creation in ClipboardAccountService against two local fakes, one for the vendor's
 * configuration and profile-draft endpoints and one for the identity service, and also checks the
 * static input check of ClipboardAccountRegistration. The fixture stores both fake origins in
 * UserDefaults before it builds the service, then primes the happy-path answers. Each test changes
 * some answers, runs createAccount to completion with awaitTask and then compares four things: the
 * message shown to the user, the activity-flag signals, the verification e-mails and the calls
 * both fakes received, merged by sequence number. A full run makes five calls in order:
 * configuration, sign-up, name update, profile draft, verification e-mail.
 */
#include "account/clipboard_account_origins.h"
#include "account/clipboard_account_registration.h"
#include "account/clipboard_account_service.h"

#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/fake_identity_server.h"
#include "support/fake_vendor_server.h"
#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::FakeIdentityServer;
using testing::FakeVendorServer;

// The identity fake is built with this key, and the configuration reply hands the same key to the
// service, so the key the service learns matches the fake's.
const QString registrationApiKey = QStringLiteral("test-web-api-key");
const QString configPath = QStringLiteral("/api/auth/config");
const QString draftPath = QStringLiteral("/api/auth/profile-draft");
const QString passphrase = QStringLiteral("tiny red boats sail home");
// SequenceTable compares a case's message with this text to decide whether exactly one
// verification e-mail was due.
const QString created = QStringLiteral("Account created. Check your email for the verification link, then sign in here.");

// The key sits nested under "firebase", and an unknown top-level field is added. Because the
// success case uses this reply, an extra field does not stop parsing.
QByteArray configReply(bool configured, const QString& key)
{
    QJsonObject firebase;
    firebase.insert(QStringLiteral("apiKey"), key);
    QJsonObject reply;
    reply.insert(QStringLiteral("configured"), configured);
    reply.insert(QStringLiteral("firebase"), firebase);
    reply.insert(QStringLiteral("extra"), QStringLiteral("ignored"));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QJsonObject bodyOf(const FakeVendorServer::Request& request)
{
    // Invalid JSON or a non-object body gives an empty object, so a lookup yields an empty string
    // and the comparison fails instead of crashing.
    return QJsonDocument::fromJson(request.body).object();
}

// Members are destroyed in reverse order, so the service, which holds a pointer to defaults, goes
// before defaults.
class AccountRegistration : public ::testing::Test {
protected:
    FakeVendorServer vendor;
    FakeIdentityServer identity{registrationApiKey};
    UserDefaults defaults{QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("registration-defaults.json"))};
    // Created only in the constructor, after both origins are stored in defaults.
    std::unique_ptr<ClipboardAccountService> service;

    AccountRegistration()
    {
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), vendor.origin().toString());
        defaults.setString(QLatin1String(Settings::identityOrigin.name), identity.origin().toString());
        // The last dependency ignores both its URL and its callback, so nothing the service hands
        // it is opened or run.
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("registration-account")),
            std::make_shared<InMemoryKeychain>(), &defaults, [](const QUrl&, const std::function<void()>&) {}});
        // These are the happy-path answers; tests override them by answering the same path again.
        vendor.answer(configPath, 200, configReply(true, registrationApiKey));
        vendor.answer(draftPath, 200, QByteArrayLiteral("{\"ok\":true}"));
        // The verification request must carry the vendor origin plus this path as its continue
        // URL. Tests require problems() to be empty afterwards.
        identity.expectContinueUrl(vendor.origin().toString() + QStringLiteral("/signin?verified=1"));
    }

    void create(const QString& name = QStringLiteral("Ada"), const QString& email = QStringLiteral("ada@example.com"),
                const QString& password = passphrase, std::optional<QString> confirmation = std::nullopt)
    {
        // The confirmation falls back to the password, so only mismatch tests need to pass one.
        awaitTask(service->createAccount(name, email, password, confirmation.value_or(password)));
    }

    // The calls both services received, in the order they arrived.
    QStringList calls() const
    {
        // Sorting by sequence across both fakes gives the true cross-service order.
        QList<FakeVendorServer::Request> all = vendor.requests() + identity.requests();
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        QStringList names;
        for (const auto& request : all)
            names.append(request.path.startsWith(QLatin1String("/v1/")) ? request.path.mid(4) : request.path);
        return names;
    }
};

// The full order of a successful run; mid(0, n) gives the prefix a run reached before it stopped.
const QStringList allCalls{configPath, QStringLiteral("accounts:signUp"), QStringLiteral("accounts:update"), draftPath,
                           QStringLiteral("accounts:sendOobCode")};

// One registration against the two fakes: how the services answer, what the user reads
// and which calls were made, in order.
struct SequenceCase {
    const char* name;
    // Left empty for the success case; it changes answers on the per-case fakes before the run.
    std::function<void(FakeVendorServer&, FakeIdentityServer&)> arrange;
    QString message;
    QStringList calls;
};

// Each case gets fresh fakes and re-points defaults at them, so no answer or recorded call leaks
// between cases. The fixture's own vendor must stay untouched.
TEST_F(AccountRegistration, SequenceTable)
{
    // Builds an arrange step in which sign-up answers 400 with a refusal naming the given code.
    const auto refuseSignUp = [](const char* code) {
        return [code](FakeVendorServer&, FakeIdentityServer& identity) {
            identity.answer(QStringLiteral("accounts:signUp"), 400, FakeIdentityServer::refusal(QString::fromUtf8(code)));
        };
    };
    const QStringList upToSignUp = allCalls.mid(0, 2);
    const QStringList configOnly = allCalls.mid(0, 1);
    // The fakes' origins use this host, and the messages shown after a partial creation name it.
    const QString host = QStringLiteral("127.0.0.1");
    // Every configuration fault shares this one message: a 500, configured false, no identity
    // object, an empty key, or a body that is not JSON. Each of them stops after the configuration
    // call.
    const QString unavailable = QStringLiteral("Kelmar account setup is temporarily unavailable. Try again later.");
    const SequenceCase cases[] = {
        {"success", {}, created, allCalls},
        {"configuration refused", [](auto& vendor, auto&) { vendor.answer(configPath, 500, configReply(true, registrationApiKey)); },
         unavailable, configOnly},
        {"registration not set up", [](auto& vendor, auto&) { vendor.answer(configPath, 200, configReply(false, registrationApiKey)); },
         unavailable, configOnly},
        {"no identity project", [](auto& vendor, auto&) { vendor.answer(configPath, 200, "{\"configured\":true}"); },
         unavailable, configOnly},
        {"empty API key", [](auto& vendor, auto&) { vendor.answer(configPath, 200, configReply(true, {})); }, unavailable,
         configOnly},
        {"configuration not JSON", [](auto& vendor, auto&) { vendor.answer(configPath, 200, "<html>"); }, unavailable,
         configOnly},
        {"address taken", [](auto&, auto& identity) { identity.addAccount(QStringLiteral("ada@example.com")); },
         QStringLiteral("An account already uses this email. Choose Sign In instead."), upToSignUp},
        {"INVALID_EMAIL", refuseSignUp("INVALID_EMAIL"), QStringLiteral("Enter a valid email address."), upToSignUp},
        {"WEAK_PASSWORD", refuseSignUp("WEAK_PASSWORD"),
         QStringLiteral("Use a passphrase with at least five words and 12 characters."), upToSignUp},
        {"WEAK_PASSWORD with reason", refuseSignUp("WEAK_PASSWORD : Password should be at least 6 characters"),
         QStringLiteral("Use a passphrase with at least five words and 12 characters."), upToSignUp},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", refuseSignUp("TOO_MANY_ATTEMPTS_TRY_LATER"),
         QStringLiteral("Too many account attempts. Wait a little, then try again."), upToSignUp},
        {"OPERATION_NOT_ALLOWED", refuseSignUp("OPERATION_NOT_ALLOWED"),
         QStringLiteral("Email account creation is unavailable. Contact Kelmar support."), upToSignUp},
        {"another code", refuseSignUp("QUOTA_EXCEEDED <b>"),
         QStringLiteral("Account creation failed (QUOTA_EXCEEDED). Check your details and try again."), upToSignUp},
        // The service's English explanation after the code is not put into a translated sentence.
        {"a code with its explanation", refuseSignUp("TOO_MANY_ATTEMPTS_TRY_LATER : Access has been disabled"),
         QStringLiteral("Too many account attempts. Wait a little, then try again."), upToSignUp},
        {"an explanation without a code", refuseSignUp("something went wrong"),
         QStringLiteral("Account creation failed. Check your details and try again."), upToSignUp},
        {"refusal without error object",
         [](auto&, auto& identity) { identity.answer(QStringLiteral("accounts:signUp"), 503, "{\"status\":\"down\"}"); },
         QStringLiteral("Account creation failed. Check your details and try again."), upToSignUp},
        {"sign-up without token",
         [](auto&, auto& identity) { identity.answer(QStringLiteral("accounts:signUp"), 200, "{\"email\":\"ada@example.com\"}"); },
         QStringLiteral("Kelmar Account returned an incomplete response. Try again."), upToSignUp},
        {"name refused",
         [](auto&, auto& identity) {
             // INVALID_ID_TOKEN has no text of its own, so the generic message with the code is
             // shown and the run stops after three calls.
             identity.answer(QStringLiteral("accounts:update"), 400, FakeIdentityServer::refusal(QStringLiteral("INVALID_ID_TOKEN")));
         },
         QStringLiteral("Account creation failed (INVALID_ID_TOKEN). Check your details and try again."), allCalls.mid(0, 3)},
        // A refused profile draft ends the run: no verification e-mail is asked for.
        {"profile draft refused", [](auto& vendor, auto&) { vendor.answer(draftPath, 500, "{}"); },
         QStringLiteral("Your account was created, but profile setup did not finish. Verify your email, then sign in and "
                        "update your profile on %1.")
             .arg(host),
         allCalls.mid(0, 4)},
        {"profile draft redirected", [](auto& vendor, auto&) { vendor.answer(draftPath, 302, "{}"); },
         QStringLiteral("Your account was created, but profile setup did not finish. Verify your email, then sign in and "
                        "update your profile on %1.")
             .arg(host),
         allCalls.mid(0, 4)},
        {"verification e-mail refused",
         [](auto&, auto& identity) {
             // Everything else succeeds, so all five calls appear even though the message says the
             // e-mail could not be sent.
             identity.answer(QStringLiteral("accounts:sendOobCode"), 400, FakeIdentityServer::refusal(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")));
         },
         QStringLiteral("Your account was created, but we could not send the verification email. Try creating it again "
                        "from %1 or contact support.")
             .arg(host),
         allCalls},
    };
    for (const SequenceCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Declared inside the loop, so each case's fakes are gone before the next case builds its
        // own.
        FakeVendorServer vendorFake;
        FakeIdentityServer identityFake{registrationApiKey};
        // The service picks up these origins on this run, although they are set after the service
        // was built.
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), vendorFake.origin().toString());
        defaults.setString(QLatin1String(Settings::identityOrigin.name), identityFake.origin().toString());
        // These defaults are set before arrange runs, so arrange can replace them. A draft reply
        // of "{}" still counts as success.
        vendorFake.answer(configPath, 200, configReply(true, registrationApiKey));
        vendorFake.answer(draftPath, 200, "{}");
        identityFake.expectContinueUrl(vendorFake.origin().toString() + QStringLiteral("/signin?verified=1"));
        if (test.arrange)
            test.arrange(vendorFake, identityFake);

        // A complete run flips the flag on and then off, which makes two emissions.
        QSignalSpy flags(service.get(), &ClipboardAccountService::accountCreationActiveChanged);
        QStringList messages;
        // The lambda captures messages by reference. The disconnect at the end of each iteration
        // stops later emissions from writing into a list that no longer exists.
        const auto connection = QObject::connect(service.get(), &ClipboardAccountService::browserMessageChanged,
                                                 [&] { messages.append(service->browserMessage()); });
        create();
        QObject::disconnect(connection);

        EXPECT_EQ(service->browserMessage(), test.message);
        // "Creating…" for the whole run, replaced once at its end.
        EXPECT_EQ(messages, (QStringList{QStringLiteral("Creating your Kelmar Account securely…"), test.message}));
        EXPECT_FALSE(service->isAccountCreationActive());
        EXPECT_EQ(flags.count(), 2);
        // Repeats calls() on this case's fakes rather than on the fixture's.
        QList<FakeVendorServer::Request> all = vendorFake.requests() + identityFake.requests();
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        QStringList names;
        for (const auto& request : all)
            names.append(request.path.startsWith(QLatin1String("/v1/")) ? request.path.mid(4) : request.path);
        EXPECT_EQ(names, test.calls);
        // Only a whole run sends the verification e-mail; none goes out after a step that ended it.
        EXPECT_EQ(identityFake.verificationEmails().size(), test.message == created ? 1 : 0);
        // Any mismatch the identity fake recorded, such as a wrong continue URL, is printed when
        // the check fails.
        EXPECT_TRUE(identityFake.problems().isEmpty()) << qPrintable(identityFake.problems().join(u'\n'));
        // Even a successful creation leaves the user signed out; signing in is a separate step.
        EXPECT_FALSE(service->account().isSignedIn());
    }
    // All traffic went to the per-case fakes, never to the fixture's vendor.
    EXPECT_TRUE(vendor.requests().isEmpty());
}

// What a refusal's message names as its code decides both the text the user reads and
// the field that is cleared: only a code-shaped word counts, never the capitals a
// sentence starts with.
TEST_F(AccountRegistration, OnlyACodeShapedWordIsTakenAsTheRefusalsCode)
{
    using Input = ClipboardAccountRegistration::Input;
    const QString noCode = QStringLiteral("Account creation failed. Check your details and try again.");
    const auto failedWith = [](const char* code) {
        return QStringLiteral("Account creation failed (%1). Check your details and try again.").arg(QLatin1String(code));
    };
    const QString weak = QStringLiteral("Use a passphrase with at least five words and 12 characters.");
    const QString taken = QStringLiteral("An account already uses this email. Choose Sign In instead.");
    struct Case {
        const char* message;
        QString shown;
        Input refused;
    };
    // Cases come from the fixture's sign-up answer. Lowercase text, a single letter, an ordinary
    // word such as API or HTTP followed by more words, a non-ASCII letter, a leading underscore or
    // a lowercase tail ("WEAK_PASSWORDs") all give noCode. UNAVAILABLE, USER_DISABLED and ERROR42
    // are taken, and anything after " : ", ":" or a blank is dropped.
    const Case cases[] = {
        {"Bad request", noCode, Input::none},
        {"B", noCode, Input::none},
        {"API key not valid. Please pass a valid API key.", noCode, Input::none},
        {"HTTP 500 from upstream", noCode, Input::none},
        {"Über_FEHLER", noCode, Input::none},
        {"WEAK_PASSWORDs are refused", noCode, Input::none},
        {"_PRIVATE", noCode, Input::none},
        {"UNAVAILABLE", failedWith("UNAVAILABLE"), Input::none},
        {"UNAVAILABLE : try again later", failedWith("UNAVAILABLE"), Input::none},
        {"USER_DISABLED", failedWith("USER_DISABLED"), Input::none},
        {"QUOTA_EXCEEDED <b>", failedWith("QUOTA_EXCEEDED"), Input::none},
        {"ERROR42", failedWith("ERROR42"), Input::none},
        {"WEAK_PASSWORD : Password should be at least 6 characters", weak, Input::passphrase},
        {"WEAK_PASSWORD: too short", weak, Input::passphrase},
        {"EMAIL_EXISTS", taken, Input::email},
        {"INVALID_EMAIL : not an address", QStringLiteral("Enter a valid email address."), Input::email},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        // Only this answer changes between cases. Every sign-up is refused, so reusing the same
        // address never runs into an existing account.
        identity.answer(QStringLiteral("accounts:signUp"), 400, FakeIdentityServer::refusal(QString::fromUtf8(test.message)));
        const ClipboardAccountRegistration::Outcome outcome =
            awaitTask(service->createAccount(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), passphrase, passphrase));
        EXPECT_EQ(outcome.message, test.shown);
        EXPECT_EQ(service->browserMessage(), test.shown);
        // refused names the field to clear: passphrase for WEAK_PASSWORD, email for EMAIL_EXISTS
        // and INVALID_EMAIL, none for everything else.
        EXPECT_EQ(outcome.refused, test.refused);
        EXPECT_FALSE(outcome.created);
    }
    // A code of 65 characters is no code: a sentence of the service's cannot pass for one.
    const QString longWord = QStringLiteral("A_") + QString(63, QLatin1Char('B'));
    identity.answer(QStringLiteral("accounts:signUp"), 400, FakeIdentityServer::refusal(longWord));
    EXPECT_EQ(awaitTask(service->createAccount(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), passphrase,
                                               passphrase)).message,
              noCode);
}

TEST_F(AccountRegistration, SendsTrimmedInputsAndTheCurrentToken)
{
    // The name has blanks and a newline around it, the email has a tab and blanks, and the
    // passphrase has a leading blank.
    create(QStringLiteral("  Ada Lovelace \n"), QStringLiteral("\t ada@example.com  "), QStringLiteral(" ") + passphrase);
    EXPECT_EQ(service->browserMessage(), created);
    EXPECT_EQ(calls(), allCalls);
    ASSERT_TRUE(identity.problems().isEmpty()) << qPrintable(identity.problems().join(u'\n'));

    const auto identityCalls = identity.requests();
    // The three calls are sign-up, name update and verification e-mail, so index 0 is sign-up and
    // index 2 is the verification.
    ASSERT_EQ(identityCalls.size(), 3);
    const QJsonObject signUp = bodyOf(identityCalls.at(0));
    EXPECT_EQ(signUp.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
    // The pass phrase goes exactly as typed, leading blank included.
    EXPECT_EQ(signUp.value(QStringLiteral("password")).toString(), QStringLiteral(" ") + passphrase);
    // The display name arrives trimmed, while the passphrase above is not.
    EXPECT_EQ(identity.displayName(QStringLiteral("ada@example.com")), QStringLiteral("Ada Lovelace"));

    // The draft and the verification use the token the name update handed out.
    const auto drafts = vendor.requestsTo(draftPath);
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts.at(0).method, "POST");
    EXPECT_EQ(drafts.at(0).header("Content-Type"), "application/json");
    EXPECT_EQ(drafts.at(0).header("Origin"), vendor.origin().toString().toUtf8());
    const QJsonObject draft = bodyOf(drafts.at(0));
    // The fake numbers its tokens. Sign-up issued id-token-1 and the update issued id-token-2, so
    // the service replaced the token after the update.
    EXPECT_EQ(draft.value(QStringLiteral("idToken")).toString(), QStringLiteral("id-token-2"));
    EXPECT_EQ(draft.value(QStringLiteral("name")).toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(bodyOf(identityCalls.at(2)).value(QStringLiteral("idToken")).toString(), QStringLiteral("id-token-2"));
    ASSERT_EQ(identity.verificationEmails().size(), 1);
    EXPECT_EQ(identity.verificationEmails().at(0).email, QStringLiteral("ada@example.com"));

    // The configuration is fetched once, by a GET with an empty body.
    const auto configs = vendor.requestsTo(configPath);
    ASSERT_EQ(configs.size(), 1);
    EXPECT_EQ(configs.at(0).method, "GET");
    EXPECT_TRUE(configs.at(0).body.isEmpty());
}

TEST_F(AccountRegistration, UpdateWithoutTokenKeepsTheSignUpToken)
{
    // The update reply has no idToken, so the service must go on with the token from sign-up.
    identity.answer(QStringLiteral("accounts:update"), 200, "{\"displayName\":\"Ada\"}");
    create();
    EXPECT_EQ(service->browserMessage(), created);
    EXPECT_EQ(bodyOf(vendor.requestsTo(draftPath).at(0)).value(QStringLiteral("idToken")).toString(), QStringLiteral("id-token-1"));
    EXPECT_EQ(identity.verificationEmails().size(), 1);
}

TEST_F(AccountRegistration, IdentityServiceOutOfReachSaysSo)
{
    // A port nothing listens on: the transfer itself fails.
    defaults.setString(QLatin1String(Settings::identityOrigin.name), QStringLiteral("https://127.0.0.1:1"));
    create();
    // Only the prefix is compared, because the rest is the network layer's error text.
    EXPECT_TRUE(service->browserMessage().startsWith(
        QStringLiteral("The account service could not be reached because of a network error: ")))
        << qPrintable(service->browserMessage());
    // The configuration call was made; nothing reached the identity fake.
    EXPECT_EQ(calls(), allCalls.mid(0, 1));
    EXPECT_FALSE(service->isAccountCreationActive());
}

TEST_F(AccountRegistration, VendorOutOfReachStopsBeforeAnyIdentityCall)
{
    defaults.setString(QLatin1String(Settings::vendorOrigin.name), QStringLiteral("https://127.0.0.1:1"));
    create();
    EXPECT_TRUE(service->browserMessage().startsWith(
        QStringLiteral("The account service could not be reached because of a network error: ")))
        << qPrintable(service->browserMessage());
    // The configuration fetch failed, so no identity call followed and nothing was recorded.
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(service->isAccountCreationActive());
}

TEST_F(AccountRegistration, UnusableOriginSaysNotConfiguredAndSendsNothing)
{
    // A plain http origin is refused before any request, including the configuration fetch.
    defaults.setString(QLatin1String(Settings::identityOrigin.name), QStringLiteral("http://identity.example.com"));
    create();
    EXPECT_EQ(service->browserMessage(), QStringLiteral("In-app account creation is not configured: the account and identity "
                                                        "service addresses must be https addresses."));
    EXPECT_TRUE(calls().isEmpty());
}

struct InputCase {
    const char* name;
    QString nameText;
    QString email;
    QString password;
    QString confirmation;
    // The input a refusal names; it stays none for accepted cases.
    const char* message; // nullptr: accepted
    ClipboardAccountRegistration::Input input = ClipboardAccountRegistration::Input::none; // the refused one
};

// An answer past the cap is dropped as unreadable, whichever service sent it and
// whatever its status; the run stops there.
TEST_F(AccountRegistration, AnswersPastTheCapAreUnreadable)
{
    // Just one byte over the cap, made of blanks.
    const QByteArray oversized(ClipboardAccountRegistration::maximumAnswerBytes + 1, ' ');
    const QString unreadable = QStringLiteral("The account service sent a reply that could not be read.");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList calls;
    } const cases[] = {
        {"vendor configuration", [&] { vendor.answer(configPath, 200, oversized); }, {QStringLiteral("GET /api/auth/config")}},
        {"identity sign-up", [&] { identity.answer(QStringLiteral("accounts:signUp"), 200, oversized); },
         {QStringLiteral("GET /api/auth/config"), QStringLiteral("accounts:signUp")}},
        {"identity refusal", [&] { identity.answer(QStringLiteral("accounts:signUp"), 400, oversized); },
         {QStringLiteral("GET /api/auth/config"), QStringLiteral("accounts:signUp")}},
    };
    // The fixture's fakes are reused across cases, so the counts taken before each run mark which
    // requests are new.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const qsizetype vendorBefore = vendor.requests().size();
        const qsizetype identityBefore = identity.requests().size();
        // The address carries the vendor request count, so no two cases sign up with the same
        // email.
        create(QStringLiteral("Ada"), QStringLiteral("cap-%1@example.com").arg(vendorBefore));
        EXPECT_EQ(service->browserMessage(), unreadable);
        EXPECT_FALSE(service->isAccountCreationActive());
        QStringList seen;
        for (const auto& request : vendor.requests().mid(vendorBefore))
            seen.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        seen += identity.endpoints().mid(identityBefore);
        EXPECT_EQ(seen, c.calls);
        // The first case replaced the configuration answer with the oversized body, so it is
        // restored for the next case.
        vendor.answer(configPath, 200, configReply(true, registrationApiKey));
    }
}

// A pure check with no service or network, hence TEST instead of TEST_F.
TEST(AccountRegistrationInputs, ChecksInOrder)
{
    const QString words = passphrase;
    QString accented;
    // Each pass adds "e" plus a combining acute accent: 160 UTF-16 units but 80 perceived
    // characters. The case is accepted, so the length rule counts perceived characters.
    for (int i = 0; i < 80; ++i)
        accented += QStringLiteral("e\u0301");
    using Input = ClipboardAccountRegistration::Input;
    // The name must be at most 80 characters, not blank, and free of tabs and format characters.
    // The email needs an @ and a dot. The passphrase needs five words and 12 characters: "a bb c
    // dd e" has only 11, and trailing blanks bring "a b c d e   " to 12. Any run of blanks, tabs
    // or newlines separates words, and the confirmation must match exactly.
    const InputCase cases[] = {
        {"80 characters", QString(80, u'n'), "a@b.c", words, words, nullptr},
        {"80 accented letters (80 perceived characters)", accented, "a@b.c", words, words, nullptr},
        {"81 characters", QString(81, u'n'), "a@b.c", words, words, "Enter a name under 80 characters.", Input::name},
        {"blanks only", "   \n ", "a@b.c", words, words, "Enter a name under 80 characters.", Input::name},
        {"tab inside", "Ada\tL", "a@b.c", words, words, "Enter a name under 80 characters.", Input::name},
        {"format character inside", QStringLiteral("Ada\u200BL"), "a@b.c", words, words, "Enter a name under 80 characters.", Input::name},
        {"no @", "Ada", "ada.example.com", words, words, "Enter a valid email address to create your account.", Input::email},
        {"no dot", "Ada", "ada@example", words, words, "Enter a valid email address to create your account.", Input::email},
        {"11 characters in 5 words", "Ada", "a@b.c", "a bb c dd e", "a bb c dd e",
         "Use a passphrase with at least five words and 12 characters.", Input::passphrase},
        {"4 long words", "Ada", "a@b.c", "correct horse battery staple", "correct horse battery staple",
         "Use a passphrase with at least five words and 12 characters.", Input::passphrase},
        {"5 words apart by many blanks and breaks", "Ada", "a@b.c", "one  two\n\nthree\tfour   five", "one  two\n\nthree\tfour   five",
         nullptr},
        {"blanks count towards the length", "Ada", "a@b.c", "a b c d e   ", "a b c d e   ", nullptr},
        {"confirmation with a trailing blank", "Ada", "a@b.c", words, words + u' ', "The two passphrases do not match.", Input::confirmation},
        {"the name is checked first", "", "nope", "short", "other", "Enter a name under 80 characters.", Input::name},
    };
    for (const InputCase& test : cases) {
        SCOPED_TRACE(test.name);
        // check returns an expected-like result: error() on a refusal, the accepted inputs through
        // ->.
        const auto checked = ClipboardAccountRegistration::check(test.nameText, test.email, test.password, test.confirmation);
        if (test.message) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, QString::fromUtf8(test.message));
            EXPECT_EQ(checked.error().input, test.input);
        } else {
            ASSERT_TRUE(checked) << qPrintable(checked.error().message);
            // The accepted passphrase is the input unchanged, including trailing blanks.
            EXPECT_EQ(checked->password, test.password);
        }
    }
}

TEST_F(AccountRegistration, RefusedInputSendsNothingAndLeavesTheFlag)
{
    QSignalSpy flags(service.get(), &ClipboardAccountService::accountCreationActiveChanged);
    // The confirmation has an extra blank at the end.
    create(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), passphrase, passphrase + u' ');
    EXPECT_EQ(service->browserMessage(), QStringLiteral("The two passphrases do not match."));
    // A refused input never sets the activity flag, so no change is signalled.
    EXPECT_EQ(flags.count(), 0);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(AccountRegistration, SecondCallWhileOneRunsChangesNothing)
{
    // Not awaited yet: the flag is already set before the task finishes.
    auto first = service->createAccount(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), passphrase, passphrase);
    ASSERT_TRUE(service->isAccountCreationActive());
    QSignalSpy messages(service.get(), &ClipboardAccountService::browserMessageChanged);
    // Even invalid inputs are ignored while a run is active, so no validation message replaces the
    // progress text.
    awaitTask(service->createAccount(QStringLiteral(""), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(service->browserMessage(), QStringLiteral("Creating your Kelmar Account securely…"));
    // The first run still completes normally and sends its single verification e-mail.
    awaitTask(std::move(first));
    EXPECT_EQ(service->browserMessage(), created);
    EXPECT_EQ(identity.verificationEmails().size(), 1);
}

} // namespace
} // namespace kelmar
