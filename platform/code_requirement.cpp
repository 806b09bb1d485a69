/*
 * Writes and reads code requirement texts and checks them against signing information. designated
 * composes the text for a signer. parse reads the same clause grammar back with ClauseReader into
 * three optional conditions. isSatisfiedBy tests only the conditions that were set, so a text
 * holding just "anchor trusted" accepts any information it is given.
 */
#include "platform/code_requirement.h"

#include "platform/crypto.h"
#include "platform/file_digest.h"

#include <QRegularExpression>

namespace kelmar {
namespace {

// Reads the clauses one by one from the front of the text.
class ClauseReader final {
public:
    explicit ClauseReader(QString text) : text_(std::move(text)) {}

    // The reader is at its end once every character has been consumed; parse relies on this to
    // stop after the last clause.
    bool atEnd() const { return position_ >= text_.size(); }

    // An exact, case-sensitive prefix match at the current position; the position moves only on a
    // match, and spacing is never loosened.
    bool take(QStringView word)
    {
        if (QStringView(text_).mid(position_).startsWith(word)) {
            position_ += word.size();
            return true;
        }
        return false;
    }

    // A double-quoted text without quotes or backslashes inside.
    std::optional<QString> quoted()
    {
        if (!take(u"\""))
            return std::nullopt;
        // The value runs to the next quote; for "abc" and … the value is abc and the position
        // moves past the closing quote.
        const qsizetype end = text_.indexOf(u'"', position_);
        if (end < 0)
            return std::nullopt;
        const QString value = text_.mid(position_, end - position_);
        // Backslashes are refused because no escapes are read; an unterminated or refused text
        // leaves the position unchanged.
        if (value.contains(u'\\'))
            return std::nullopt;
        position_ = end + 1;
        return value;
    }

private:
    QString text_;
    qsizetype position_ = 0;
};

QString leafDigest(const SigningInformation& information)
{
    return lowerHexText(crypto::sha256(information.leafCertificateDer()));
}

} // namespace

QString CodeRequirement::designated(const SigningInformation& information)
{
    QString text = QStringLiteral("identifier \"%1\" and anchor trusted").arg(information.identifier);
    // The team becomes a clause only when it is non-empty and free of quotes and backslashes,
    // since quoted() would refuse either; otherwise the exact leaf certificate is pinned by its
    // hash.
    if (const auto team = information.teamIdentifier(); team && !team->isEmpty() && !team->contains(u'"') && !team->contains(u'\\'))
        text += QStringLiteral(" and certificate leaf[subject.OU] = \"%1\"").arg(*team);
    else
        text += QStringLiteral(" and certificate leaf = H\"%1\"").arg(leafDigest(information));
    return text;
}

Expected<CodeRequirement, CodeSignatureError> CodeRequirement::parse(const QString& text)
{
    const auto unreadable = [&] {
        return unexpected(CodeSignatureError{CodeSignatureError::Kind::requirementUnreadable, {}, {}, text});
    };
    // anchoredPattern requires the whole value to be exactly 64 hex digits.
    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    CodeRequirement requirement;
    ClauseReader reader(text);
    bool first = true;
    // The loop runs at least once, so an empty text reaches the final else and is unreadable;
    // every later clause needs exactly " and " in front of it.
    while (first || !reader.atEnd()) {
        if (!first && !reader.take(u" and "))
            return unreadable();
        first = false;
        if (reader.take(u"identifier ")) {
            auto value = reader.quoted();
            // A second identifier clause is refused rather than overriding the first; the team and
            // digest clauses do the same.
            if (!value || requirement.identifier_)
                return unreadable();
            requirement.identifier_ = value;
        } else if (reader.take(u"anchor trusted")) {
            // Verification only ever accepts chains that end at a trusted root.
        } else if (reader.take(u"certificate leaf[subject.OU] = ")) {
            auto value = reader.quoted();
            if (!value || requirement.team_)
                return unreadable();
            requirement.team_ = value;
        } else if (reader.take(u"certificate leaf = H")) {
            auto value = reader.quoted();
            if (!value || !digestPattern.match(*value).hasMatch() || requirement.leafDigest_)
                return unreadable();
            // Stored in lower case so it compares equal with lowerHexText whatever the case of the
            // text.
            requirement.leafDigest_ = value->toLower();
        } else {
            return unreadable();
        }
    }
    return requirement;
}

bool CodeRequirement::isSatisfiedBy(const SigningInformation& information) const
{
    if (identifier_ && *identifier_ != information.identifier)
        return false;
    // A required team fails when the leaf names no team, because the empty optional is not equal
    // to the text.
    if (team_ && information.teamIdentifier() != *team_)
        return false;
    if (leafDigest_ && leafDigest(information) != *leafDigest_)
        return false;
    return true;
}

} // namespace kelmar
