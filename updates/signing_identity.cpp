/*
 * Recognises the two accepted forms of signer identity through anchored patterns and derives the
 * certificate form from a leaf certificate's DER bytes.
 */
#include "updates/signing_identity.h"

#include "platform/crypto.h"
#include "platform/file_digest.h"

#include <QRegularExpression>

namespace kelmar {

bool SigningIdentity::isTeamIdentifier(const QString& identity)
{
    // anchoredPattern matches only the whole text, so no prefix, suffix or final line feed is
    // accepted.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]{10}")));
    return pattern.match(identity).hasMatch();
}

bool SigningIdentity::isCertificateIdentity(const QString& identity)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("CERTSHA256:[a-f0-9]{64}")));
    return pattern.match(identity).hasMatch();
}

QString SigningIdentity::certificateIdentity(const QByteArray& leafCertificateDer)
{
    return QLatin1String(certificatePrefix) + lowerHexText(crypto::sha256(leafCertificateDer));
}

} // namespace kelmar
