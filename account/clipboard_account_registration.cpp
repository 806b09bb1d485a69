#include "account/clipboard_account_registration.h"

#include "platform/log_categories.h"
#include "account/reel_cloud_error.h"
#include "account/reel_cloud_transport.h"
#include "account/strict_json.h"
#include "platform/ascii_characters.h"
#include "platform/message_format.h"
#include "platform/remote_message_line.h"

#include <QTextBoundaryFinder>
#include <QUrlQuery>

namespace kelmar {
namespace {

using json = nlohmann::json;

// What came back for one request.
struct Answer final {
    std::optional<int> status; // none: not an HTTP answer
    QByteArray body;
    bool transferFailed = false;
    bool timedOut = false;
    bool tooLarge = false; // the body passed maximumAnswerBytes and was dropped
    QString reason; // the network layer's reason when the transfer failed
};

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Control (Cc) or format (Cf) scalars: tabs, line breaks, direction marks, zero widths.
bool hasControlScalar(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

// Every registration request goes the way the account's other requests go: on a
// connection of its own, with the answer capped; each kind of request ends at its own
// time-out.
QCoro::Task<Answer> send(QUrl url, QByteArray verb, QList<QPair<QByteArray, QByteArray>> headers,
                         std::optional<QByteArray> body, int timeoutMilliseconds)
{
    ReelCloudTransportRequest request;
    request.url = std::move(url);
    request.method = std::move(verb);
    request.headers = std::move(headers);
    request.body = std::move(body);
    const ReelCloudTransportOutcome outcome =
        co_await ReelCloudTransport::send(std::move(request), timeoutMilliseconds, timeoutMilliseconds,
                                          ClipboardAccountRegistration::maximumAnswerBytes);
    Answer answer;
    switch (outcome.kind) {
    case ReelCloudTransportOutcome::Kind::answered:
        answer.status = outcome.status;
        answer.body = outcome.body;
        break;
    case ReelCloudTransportOutcome::Kind::transferFailed:
        answer.transferFailed = true;
        answer.reason = outcome.reason;
        break;
    case ReelCloudTransportOutcome::Kind::timedOut:
        answer.timedOut = true;
        break;
    case ReelCloudTransportOutcome::Kind::tooLarge:
        answer.tooLarge = true;
        break;
    case ReelCloudTransportOutcome::Kind::notHttp:
        break;
    }
    co_return answer;
}

// The header fields of a JSON request: its content type; a caller may add more.
QList<QPair<QByteArray, QByteArray>> jsonHeaders()
{
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    return headers;
}

bool isSuccess(const std::optional<int>& status)
{
    return status && *status >= 200 && *status <= 299;
}

// The API key of the identity project from the vendor's configuration reply; nothing when
// registration is not set up or the reply is unusable.
std::optional<QString> apiKeyFrom(const QByteArray& body)
{
    const auto object = strictjson::parseObject(body);
    if (!object)
        return std::nullopt;
    const auto configured = strictjson::requiredBool(*object, "configured");
    const auto firebase = strictjson::requiredOfType(*object, "firebase", json::value_t::object);
    if (!configured || !firebase)
        return std::nullopt;
    const auto key = strictjson::requiredString(**firebase, "apiKey");
    if (!*configured || !key || key->isEmpty())
        return std::nullopt;
    return *key;
}

QString textMember(const json& object, const char* member)
{
    const auto found = object.find(member);
    if (found == object.end() || !found->is_string())
        return {};
    return strictjson::fromJsonString(*found);
}

// One call to the identity service: POST origin/v1/<endpoint>?key=<API key> with a JSON body.
QCoro::Task<Expected<json, ClipboardAccountError>> identityCall(QUrl origin, QString endpoint, QString apiKey,
                                                                QByteArray body, int timeoutMilliseconds)
{
    QUrl url = origin;
    url.setPath(QStringLiteral("/v1/") + endpoint);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), apiKey);
    url.setQuery(query);
    const Answer answer = co_await send(url, QByteArrayLiteral("POST"), jsonHeaders(), body, timeoutMilliseconds);
    // The address carries the key: only the endpoint's name is logged.
    qCInfo(lcAccount) << "Identity call" << endpoint << "answered" << answer.status.value_or(0);
    if (answer.tooLarge)
        co_return unexpected(ClipboardAccountError{ClipboardAccountError::Kind::unreadableReply, {}});
    if (answer.transferFailed)
        co_return unexpected(ClipboardAccountError{ClipboardAccountError::Kind::transfer, answer.reason});
    if (answer.timedOut)
        co_return unexpected(ClipboardAccountError{ClipboardAccountError::Kind::timedOut, {}});
    if (!answer.status)
        co_return unexpected(ClipboardAccountError{ClipboardAccountError::Kind::network, {}});
    auto parsed = strictjson::parseObject(answer.body);
    const json object = parsed ? std::move(*parsed) : json::object();
    if (isSuccess(answer.status))
        co_return object;
    QString code;
    // Shown and logged (an unknown code in the sentence): one line of bounded length.
    if (const auto error = object.find("error"); error != object.end() && error->is_object())
        code = remoteMessageLine(textMember(*error, "message"));
    co_return unexpected(ClipboardAccountError{ClipboardAccountError::Kind::firebase, code});
}

// The code a refusal names, a word the reader can quote to support in any language:
// "WEAK_PASSWORD" of "WEAK_PASSWORD : Password should be at least 6 characters". It is
// the message's first word when that is code-shaped (a capital, then capitals, digits
// and underscores; at least two, at most 64) and reads as a code rather than as the
// start of a sentence: it holds an underscore, or it is the whole message, or a colon
// follows it. "Bad request" and "API key not valid." name none. The English
// explanation after a code is left out.
QString refusalCode(const QString& message)
{
    constexpr qsizetype longestCode = 64;
    qsizetype start = 0;
    while (start < message.size() && message[start] == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    bool underscore = false;
    while (end < message.size()
           && (isAsciiUpperLetter(message[end]) || isAsciiDigit(message[end]) || message[end] == QLatin1Char('_'))) {
        underscore = underscore || message[end] == QLatin1Char('_');
        ++end;
    }
    const qsizetype length = end - start;
    if (length < 2 || length > longestCode || !isAsciiUpperLetter(message[start]))
        return {};
    // The word ends at a blank, a colon or the end; "WEAK_PASSWORDs" is no code.
    if (end < message.size() && message[end] != QLatin1Char(' ') && message[end] != QLatin1Char(':'))
        return {};
    qsizetype next = end;
    while (next < message.size() && message[next] == QLatin1Char(' '))
        ++next;
    const bool alone = next == message.size();
    const bool explained = next < message.size() && message[next] == QLatin1Char(':');
    if (!underscore && !alone && !explained)
        return {};
    return message.mid(start, length);
}

QString firebaseDescription(const QString& message)
{
    const QString code = refusalCode(message);
    if (code == QLatin1String("EMAIL_EXISTS"))
        return KELMAR_MESSAGE("An account already uses this email. Choose Sign In instead.");
    if (code == QLatin1String("INVALID_EMAIL"))
        return KELMAR_MESSAGE("Enter a valid email address.");
    if (code == QLatin1String("WEAK_PASSWORD"))
        return KELMAR_MESSAGE("Use a passphrase with at least five words and 12 characters.");
    if (code == QLatin1String("TOO_MANY_ATTEMPTS_TRY_LATER"))
        return KELMAR_MESSAGE("Too many account attempts. Wait a little, then try again.");
    if (code == QLatin1String("OPERATION_NOT_ALLOWED"))
        return KELMAR_MESSAGE("Email account creation is unavailable. Contact Kelmar support.");
    if (code.isEmpty())
        return KELMAR_MESSAGE("Account creation failed. Check your details and try again.");
    return englishMessage(KELMAR_MESSAGE("Account creation failed (%@). Check your details and try again."), code);
}

// The input a refusal of the identity service is about, when its code names one.
ClipboardAccountRegistration::Input refusedInputOf(const ClipboardAccountError& error)
{
    using Input = ClipboardAccountRegistration::Input;
    if (error.kind != ClipboardAccountError::Kind::firebase)
        return Input::none;
    // The same code the text is chosen by.
    const QString code = refusalCode(error.detail);
    if (code == QLatin1String("EMAIL_EXISTS") || code == QLatin1String("INVALID_EMAIL"))
        return Input::email;
    if (code == QLatin1String("WEAK_PASSWORD"))
        return Input::passphrase;
    return Input::none;
}

} // namespace

QString ClipboardAccountError::description(const QString& vendorHost) const
{
    switch (kind) {
    case Kind::firebase:
        return firebaseDescription(detail);
    case Kind::configurationUnavailable:
        return KELMAR_MESSAGE("Kelmar account setup is temporarily unavailable. Try again later.");
    case Kind::invalidResponse:
        return KELMAR_MESSAGE("Kelmar Account returned an incomplete response. Try again.");
    case Kind::profileSetup:
        return englishMessage(
            KELMAR_MESSAGE("Your account was created, but profile setup did not finish. Verify your email, then sign in "
                           "and update your profile on %@."),
            vendorHost);
    case Kind::network:
        return KELMAR_MESSAGE("The account service could not be reached. Check your connection and try again.");
    case Kind::transfer:
        return ReelCloudError::of(ReelCloudError::Kind::transfer, detail).description();
    case Kind::timedOut:
        return ReelCloudError::of(ReelCloudError::Kind::timedOut).description();
    case Kind::unreadableReply:
        return ReelCloudError::of(ReelCloudError::Kind::decoding).description();
    case Kind::notConfigured:
        return KELMAR_MESSAGE("In-app account creation is not configured: the account and identity service addresses "
                              "must be https addresses.");
    }
    return {};
}

bool ClipboardAccountError::isUnreached() const
{
    switch (kind) {
    case Kind::configurationUnavailable:
    case Kind::network:
    case Kind::transfer:
    case Kind::timedOut:
    case Kind::notConfigured:
    case Kind::unreadableReply:
        return true;
    case Kind::firebase:
    case Kind::invalidResponse:
    case Kind::profileSetup:
        return false;
    }
    return false;
}

Expected<ClipboardAccountRegistration::Checked, ClipboardAccountRegistration::Refusal>
ClipboardAccountRegistration::check(const QString& name, const QString& email, const QString& password,
                                    const QString& confirmation)
{
    Checked checked{name.trimmed(), email.trimmed(), password};
    if (checked.name.isEmpty() || graphemeCount(checked.name) > maximumNameLength || hasControlScalar(checked.name))
        return unexpected(Refusal{KELMAR_MESSAGE("Enter a name under 80 characters."), Input::name});
    if (!checked.email.contains(QLatin1Char('@')) || !checked.email.contains(QLatin1Char('.')))
        return unexpected(Refusal{KELMAR_MESSAGE("Enter a valid email address to create your account."), Input::email});
    if (!isValidPassphrase(password))
        return unexpected(
            Refusal{KELMAR_MESSAGE("Use a passphrase with at least five words and 12 characters."), Input::passphrase});
    if (confirmation != password)
        return unexpected(Refusal{KELMAR_MESSAGE("The two passphrases do not match."), Input::confirmation});
    return checked;
}

bool ClipboardAccountRegistration::isValidPassphrase(const QString& passphrase)
{
    if (graphemeCount(passphrase) < 12)
        return false;
    int words = 0;
    bool inWord = false;
    for (const QChar c : passphrase) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words >= 5;
}

QCoro::Task<ClipboardAccountRegistration::Outcome> ClipboardAccountRegistration::run(std::optional<QUrl> vendorOrigin,
                                                                                   std::optional<QUrl> identityOrigin,
                                                                                   Checked input,
                                                                                   TimeOuts timeOuts)
{
    const QString vendorHost = vendorOrigin ? vendorOrigin->host() : QString();
    // Once the account exists, what was typed has been used, whatever fails after.
    bool accountExists = false;
    const auto fail = [&vendorHost, &accountExists](const ClipboardAccountError& error) {
        const QString description = error.description(vendorHost);
        qCWarning(lcAccount) << "Account registration failed:" << description;
        return Outcome{description, !accountExists && error.isUnreached(), refusedInputOf(error), accountExists};
    };
    if (!vendorOrigin || !identityOrigin)
        co_return fail({ClipboardAccountError::Kind::notConfigured, {}});

    // The client configuration, fetched anew for each run.
    QUrl configURL = *vendorOrigin;
    configURL.setPath(QStringLiteral("/api/auth/config"));
    const QList<QPair<QByteArray, QByteArray>> noHeaders;
    const Answer config = co_await send(configURL, QByteArrayLiteral("GET"), noHeaders, std::nullopt,
                                        timeOuts.configurationMilliseconds);
    qCInfo(lcAccount) << "Registration configuration answered" << config.status.value_or(0);
    if (config.tooLarge)
        co_return fail({ClipboardAccountError::Kind::unreadableReply, {}});
    if (config.transferFailed)
        co_return fail({ClipboardAccountError::Kind::transfer, config.reason});
    if (config.timedOut)
        co_return fail({ClipboardAccountError::Kind::timedOut, {}});
    const std::optional<QString> apiKey = isSuccess(config.status) ? apiKeyFrom(config.body) : std::nullopt;
    if (!apiKey)
        co_return fail({ClipboardAccountError::Kind::configurationUnavailable, {}});

    // WORKAROUND(g++ 12): every body is built member by member in statements of its own;
    // a braced json{{…}} in the same expression as co_await is miscompiled.
    json signUp = json::object();
    signUp["email"] = strictjson::toJsonString(input.email);
    signUp["password"] = strictjson::toJsonString(input.password);
    signUp["returnSecureToken"] = true;
    auto created = co_await identityCall(*identityOrigin, QStringLiteral("accounts:signUp"), *apiKey,
                                         strictjson::compact(signUp), timeOuts.identityCallMilliseconds);
    if (!created)
        co_return fail(created.error());
    const QString signUpToken = textMember(*created, "idToken");
    if (signUpToken.isEmpty())
        co_return fail({ClipboardAccountError::Kind::invalidResponse, {}});
    accountExists = true;

    json update = json::object();
    update["idToken"] = strictjson::toJsonString(signUpToken);
    update["displayName"] = strictjson::toJsonString(input.name);
    update["returnSecureToken"] = true;
    auto updated = co_await identityCall(*identityOrigin, QStringLiteral("accounts:update"), *apiKey,
                                         strictjson::compact(update), timeOuts.identityCallMilliseconds);
    if (!updated)
        co_return fail(updated.error());
    QString token = signUpToken;
    if (const auto found = updated->find("idToken"); found != updated->end() && found->is_string())
        token = strictjson::fromJsonString(*found);

    // The profile draft. Its refusal ends the run before the verification e-mail: the
    // account exists, and the text says to finish the profile on the vendor's site.
    QUrl draftURL = *vendorOrigin;
    draftURL.setPath(QStringLiteral("/api/auth/profile-draft"));
    QList<QPair<QByteArray, QByteArray>> draftHeaders = jsonHeaders();
    draftHeaders.append(qMakePair(QByteArrayLiteral("Origin"), vendorOrigin->toString(QUrl::FullyEncoded).toUtf8()));
    json draft = json::object();
    draft["idToken"] = strictjson::toJsonString(token);
    draft["name"] = strictjson::toJsonString(input.name);
    const QByteArray draftBody = strictjson::compact(draft);
    const Answer drafted = co_await send(draftURL, QByteArrayLiteral("POST"), draftHeaders, draftBody,
                                         timeOuts.profileDraftMilliseconds);
    qCInfo(lcAccount) << "Profile draft answered" << drafted.status.value_or(0);
    if (drafted.transferFailed)
        co_return fail({ClipboardAccountError::Kind::transfer, drafted.reason});
    if (drafted.timedOut)
        co_return fail({ClipboardAccountError::Kind::timedOut, {}});
    if (!isSuccess(drafted.status) || drafted.tooLarge)
        co_return fail({ClipboardAccountError::Kind::profileSetup, {}});

    QUrl continueURL = *vendorOrigin;
    continueURL.setPath(QStringLiteral("/signin"));
    continueURL.setQuery(QStringLiteral("verified=1"));
    json verify = json::object();
    verify["requestType"] = "VERIFY_EMAIL";
    verify["idToken"] = strictjson::toJsonString(token);
    verify["continueUrl"] = strictjson::toJsonString(continueURL.toString(QUrl::FullyEncoded));
    const auto sent = co_await identityCall(*identityOrigin, QStringLiteral("accounts:sendOobCode"), *apiKey,
                                            strictjson::compact(verify), timeOuts.identityCallMilliseconds);

    if (sent)
        co_return Outcome{KELMAR_MESSAGE("Account created. Check your email for the verification link, then sign in here."),
                          false, Input::none, true};
    qCWarning(lcAccount) << "The verification e-mail was not sent:" << sent.error().description(vendorHost);
    co_return Outcome{englishMessage(KELMAR_MESSAGE("Your account was created, but we could not send the verification "
                                                    "email. Try creating it again from %@ or contact support."),
                                     vendorHost),
                      false, Input::none, true};
}

} // namespace kelmar
