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

bool UpdateTransaction::isTrustedBundle(const QString& bundle, const QString& bundleID, const QString& expectedTeam)
{
    const auto info = freshInfoDictionary(bundle);
    if (!info || AppBundle::infoText(*info, AppBundle::identifierKey) != bundleID)
        return false;
    return runCodesign(bundle, expectedTeam);
}

bool UpdateTransaction::isExpectedApp(const QString& bundle, const Journal& journal)
{
    const auto info = freshInfoDictionary(bundle);
    if (!info || AppBundle::infoText(*info, AppBundle::identifierKey) != journal.bundleID
        || AppBundle::infoText(*info, AppBundle::shortVersionKey) != journal.version
        || AppBundle::infoText(*info, AppBundle::versionKey) != journal.build)
        return false;
    return isTrustedBundle(bundle, journal.bundleID, journal.expectedTeam);
}

} // namespace kelmar
