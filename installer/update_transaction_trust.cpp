// The trust readers of the update transaction: what the journal's recovery and the
// install flow ask about a bundle at one of the journal's paths.
#include "installer/update_transaction.h"

#include "platform/app_bundle.h"
#include "updates/code_signing_checks.h"
#include "updates/signing_identity.h"

namespace kelmar {

std::optional<nlohmann::json> UpdateTransaction::freshInfoDictionary(const QString& bundle)
{
    return AppBundle::readInfo(bundle);
}

std::optional<QString> UpdateTransaction::certificatePolicy(const QString& bundle)
{
    return CodeSigningChecks::certificatePolicy(bundle);
}

bool UpdateTransaction::permitsExpectedTeam(const QString& identity)
{
    return SigningIdentity::isPermitted(identity);
}

bool UpdateTransaction::runCodesign(const QString& bundle, const QString& expectedTeam)
{
    return CodeSigningChecks::isTrustedBy(bundle, expectedTeam);
}

// Both readers check the signature first: a bundle at a journal's path may be anything
// until its signer is proved (its Info file a pipe, a link or a huge file), so its
// information is read only after that.

bool UpdateTransaction::isTrustedBundle(const QString& bundle, const QString& bundleID, const QString& expectedTeam)
{
    if (!runCodesign(bundle, expectedTeam))
        return false;
    const auto info = freshInfoDictionary(bundle);
    return info && AppBundle::infoText(*info, AppBundle::identifierKey) == bundleID;
}

bool UpdateTransaction::isExpectedApp(const QString& bundle, const Journal& journal)
{
    if (!runCodesign(bundle, journal.expectedTeam))
        return false;
    const auto info = freshInfoDictionary(bundle);
    return info && AppBundle::infoText(*info, AppBundle::identifierKey) == journal.bundleID
        && AppBundle::infoText(*info, AppBundle::shortVersionKey) == journal.version
        && AppBundle::infoText(*info, AppBundle::versionKey) == journal.build;
}

} // namespace kelmar
