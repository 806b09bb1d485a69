/*
 * Turns a signature error into one English sentence for the user. The sentence template is chosen
 * by the error's kind, and its slots are filled from the bundle path, the entry inside the bundle
 * and the detail text. In each call, the arguments follow the order of the %@ slots in its
 * template.
 */
#include "platform/code_signature_error.h"

#include "platform/message_format.h"

namespace kelmar {

QString CodeSignatureError::description() const
{
    // These are only short aliases; being references, they copy nothing.
    const QString& bundle = bundlePath;
    const QString& item = entry;
    switch (kind) {
    // Kinds that concern the whole bundle pass only its path, while kinds about a single item pass
    // the entry first and then the bundle.
    case Kind::notSigned: return englishMessage("“%@” is not signed.", bundle);
    case Kind::damagedSignature: return englishMessage("The signature of “%@” is damaged: %@.", bundle, detail);
    case Kind::untrustedChain:
        return englishMessage("The signing certificate of “%@” does not lead to a trusted root: %@.", bundle, detail);
    case Kind::signatureMismatch: return englishMessage("The signature of “%@” does not match its manifest.", bundle);
    case Kind::fileMissing: return englishMessage("“%@” is missing from the signed bundle “%@”.", item, bundle);
    case Kind::fileAdded: return englishMessage("“%@” was added to the signed bundle “%@”.", item, bundle);
    case Kind::fileModified: return englishMessage("“%@” in “%@” was changed after signing.", item, bundle);
    case Kind::permissionsChanged:
        return englishMessage("The permissions of “%@” in “%@” changed after signing.", item, bundle);
    case Kind::linkChanged:
        return englishMessage("The link “%@” in “%@” points elsewhere than when it was signed.", item, bundle);
    case Kind::kindChanged:
        return englishMessage("“%@” in “%@” is no longer the kind of item that was signed.", item, bundle);
    case Kind::linkEscapes: return englishMessage("The link “%@” in “%@” points outside the bundle.", item, bundle);
    case Kind::unsupportedEntry:
        return englishMessage("“%@” in “%@” is not a plain file, folder or link.", item, bundle);
    case Kind::identifierMismatch:
        return englishMessage("The signed identifier of “%@” differs from its bundle information.", bundle);
    case Kind::nestedBundle:
        // The nested bundle's own description goes in as detail after this sentence. For bundles
        // nested several levels deep, the message therefore chains one sentence per level.
        return englishMessage("The nested bundle “%@” in “%@” is not valid. %@", item, bundle, detail);
    // This is the one kind with no bundle in its message: the detail, the requirement text, is its
    // only argument.
    case Kind::requirementUnreadable: return englishMessage("The code requirement “%@” could not be read.", detail);
    case Kind::requirementNotMet:
        return englishMessage("“%@” does not satisfy the code requirement “%@”.", bundle, detail);
    case Kind::notForCodeSigning:
        return englishMessage("The signing certificate of “%@” is not meant for signing programs.", bundle);
    case Kind::noProgram: return englishMessage("“%@” names no program to run.", bundle);
    case Kind::unreadable: return englishMessage("“%@” in “%@” could not be read: %@.", item, bundle, detail);
    case Kind::signingFailed: return englishMessage("“%@” could not be signed: %@.", bundle, detail);
    }
    // This is reached only for a value outside the enumeration, such as one cast from an integer,
    // and it yields an empty string.
    return {};
}

} // namespace kelmar
