#include "platform/code_signature_error.h"

namespace kelmar {

QString CodeSignatureError::description() const
{
    const QString bundle = bundlePath;
    const QString item = entry;
    switch (kind) {
    case Kind::notSigned: return QStringLiteral("\u201C%1\u201D is not signed.").arg(bundle);
    case Kind::damagedSignature:
        return QStringLiteral("The signature of \u201C%1\u201D is damaged: %2.").arg(bundle, detail);
    case Kind::untrustedChain:
        return QStringLiteral("The signing certificate of \u201C%1\u201D does not lead to a trusted root: %2.").arg(bundle, detail);
    case Kind::signatureMismatch:
        return QStringLiteral("The signature of \u201C%1\u201D does not match its manifest.").arg(bundle);
    case Kind::fileMissing:
        return QStringLiteral("\u201C%1\u201D is missing from the signed bundle \u201C%2\u201D.").arg(item, bundle);
    case Kind::fileAdded:
        return QStringLiteral("\u201C%1\u201D was added to the signed bundle \u201C%2\u201D.").arg(item, bundle);
    case Kind::fileModified:
        return QStringLiteral("\u201C%1\u201D in \u201C%2\u201D was changed after signing.").arg(item, bundle);
    case Kind::permissionsChanged:
        return QStringLiteral("The permissions of \u201C%1\u201D in \u201C%2\u201D changed after signing.").arg(item, bundle);
    case Kind::linkChanged:
        return QStringLiteral("The link \u201C%1\u201D in \u201C%2\u201D points elsewhere than when it was signed.").arg(item, bundle);
    case Kind::kindChanged:
        return QStringLiteral("\u201C%1\u201D in \u201C%2\u201D is no longer the kind of item that was signed.").arg(item, bundle);
    case Kind::linkEscapes:
        return QStringLiteral("The link \u201C%1\u201D in \u201C%2\u201D points outside the bundle.").arg(item, bundle);
    case Kind::unsupportedEntry:
        return QStringLiteral("\u201C%1\u201D in \u201C%2\u201D is not a plain file, folder or link.").arg(item, bundle);
    case Kind::identifierMismatch:
        return QStringLiteral("The signed identifier of \u201C%1\u201D differs from its bundle information.").arg(bundle);
    case Kind::nestedBundle:
        return QStringLiteral("The nested bundle \u201C%1\u201D in \u201C%2\u201D is not valid. %3").arg(item, bundle, detail);
    case Kind::requirementUnreadable:
        return QStringLiteral("The code requirement \u201C%1\u201D could not be read.").arg(detail);
    case Kind::requirementNotMet:
        return QStringLiteral("\u201C%1\u201D does not satisfy the code requirement \u201C%2\u201D.").arg(bundle, detail);
    case Kind::notForCodeSigning:
        return QStringLiteral("The signing certificate of \u201C%1\u201D is not meant for signing programs.").arg(bundle);
    case Kind::noProgram:
        return QStringLiteral("\u201C%1\u201D names no program to run.").arg(bundle);
    case Kind::unreadable:
        return QStringLiteral("\u201C%1\u201D in \u201C%2\u201D could not be read: %3.").arg(item, bundle, detail);
    case Kind::signingFailed: return QStringLiteral("\u201C%1\u201D could not be signed: %2.").arg(bundle, detail);
    }
    return {};
}

} // namespace kelmar
