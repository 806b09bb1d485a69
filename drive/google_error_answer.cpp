/*
 * Reads the JSON body of a refused Google request in two ways: as a line the user can see, and as
 * a short reason word that is kept for the log. Both ways parse the body through
 * googleAnswerDocument and look under "error". Drive sends that member as an object with a
 * message, and the token endpoint sends it as a string. googleRefusalForLog builds on
 * googleAnswerReason, so the log only ever gets a checked word and no text taken from the body.
 */
#include "drive/google_error_answer.h"

#include "platform/message_format.h"
#include "platform/remote_message_line.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

// Google's reasons are short camel-case or upper-case words.
constexpr std::size_t longestGoogleReason = 64;

nlohmann::json googleAnswerDocument(const QByteArray& body)
{
    // With exceptions off, a malformed body gives a discarded value, and is_object() rejects it,
    // so callers see an empty result and never an exception.
    return nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

QString textMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

QString googleMessageIn(const QByteArray& body)
{
    const nlohmann::json answer = googleAnswerDocument(body);
    if (!answer.is_object())
        return {};
    const auto error = answer.find("error");
    if (error == answer.end())
        return {};
    if (error->is_object())
        return textMember(*error, "message");
    if (error->is_string()) {
        const QString description = textMember(answer, "error_description");
        // For the token endpoint's form, "error_description" is preferred. Without it the bare
        // code is used, so {"error":"invalid_grant"} gives "invalid_grant".
        return description.isEmpty() ? QString::fromStdString(error->get<std::string>()) : description;
    }
    return {};
}

// The value when it is a string that reads as a reason word; empty otherwise.
QString reasonWord(const nlohmann::json& value)
{
    if (!value.is_string())
        return {};
    const std::string& word = value.get_ref<const std::string&>();
    // The length check stops a long string taken from the body from reaching the log as a reason.
    if (word.empty() || word.size() > longestGoogleReason)
        return {};
    for (const char character : word) {
        // A single character outside this set rejects the whole value, so "rate limit" (it has a
        // space) gives empty.
        const bool plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || (character >= '0' && character <= '9') || character == '_' || character == '-' || character == '.';
        if (!plain)
            return {};
    }
    // Every byte passed the check above and is ASCII, so reading it as Latin-1 gives the same
    // characters.
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

} // namespace

QString googleAnswerText(int httpStatus, const QByteArray& body)
{
    const QString message = remoteMessageLine(googleMessageIn(body));
    // A body with no readable message, such as an HTML error page, gives "Google answered HTTP
    // 502." when the status is 502.
    if (message.isEmpty())
        return englishMessage("Google answered HTTP %lld.", static_cast<qint64>(httpStatus));
    return englishMessage("Google answered HTTP %lld: %@", static_cast<qint64>(httpStatus), message);
}

QString googleAnswerReason(const QByteArray& body)
{
    const nlohmann::json answer = googleAnswerDocument(body);
    if (!answer.is_object())
        return {};
    const auto error = answer.find("error");
    if (error == answer.end())
        return {};
    // In the token endpoint's answer, the "error" string is the reason itself.
    if (!error->is_object())
        return reasonWord(*error);
    if (const auto details = error->find("errors"); details != error->end() && details->is_array() && !details->empty()
        && details->front().is_object()) {
        // Only the first entry of "errors" is read. If its reason fails the word check, the status
        // is tried next instead of giving up.
        if (const auto reason = details->front().find("reason"); reason != details->front().end())
            if (QString word = reasonWord(*reason); !word.isEmpty())
                return word;
    }
    if (const auto status = error->find("status"); status != error->end())
        return reasonWord(*status);
    return {};
}

QString googleRefusalForLog(int httpStatus, const QByteArray& body)
{
    const QString reason = googleAnswerReason(body);
    if (reason.isEmpty())
        return QStringLiteral("status %1, no reason given").arg(httpStatus);
    // For status 403 and reason "rateLimitExceeded", this gives "status 403, reason
    // rateLimitExceeded".
    return QStringLiteral("status %1, reason %2").arg(QString::number(httpStatus), reason);
}

} // namespace kelmar
