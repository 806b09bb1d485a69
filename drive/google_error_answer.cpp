#include "drive/google_error_answer.h"

#include "platform/message_format.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

// Enough for any message Google writes; a longer one is cut.
constexpr qsizetype longestGoogleMessage = 300;
constexpr qsizetype longestLoggedAnswer = 4096;

QString textMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

QString googleMessageIn(const QByteArray& body)
{
    const nlohmann::json answer = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!answer.is_object())
        return {};
    const auto error = answer.find("error");
    if (error == answer.end())
        return {};
    if (error->is_object())
        return textMember(*error, "message");
    if (error->is_string()) {
        const QString description = textMember(answer, "error_description");
        return description.isEmpty() ? QString::fromStdString(error->get<std::string>()) : description;
    }
    return {};
}

// One line: control characters and runs of blanks become one blank.
QString oneLine(QString text)
{
    for (QChar& character : text)
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator)
            character = QLatin1Char(' ');
    text = text.simplified();
    if (text.size() > longestGoogleMessage) {
        // Never between the two halves of a character beyond the basic plane.
        const qsizetype cut = text.at(longestGoogleMessage).isLowSurrogate() ? longestGoogleMessage - 1 : longestGoogleMessage;
        text = text.left(cut) + QStringLiteral("…");
    }
    return text;
}

} // namespace

QString googleAnswerText(int httpStatus, const QByteArray& body)
{
    const QString message = oneLine(googleMessageIn(body));
    if (message.isEmpty())
        return englishMessage("Google answered HTTP %lld.", static_cast<qint64>(httpStatus));
    return englishMessage("Google answered HTTP %lld: %@", static_cast<qint64>(httpStatus), message);
}

QString googleAnswerForLog(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(longestLoggedAnswer));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

} // namespace kelmar
