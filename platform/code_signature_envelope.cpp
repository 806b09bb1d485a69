/*
 * Turns a signature envelope into the JSON text stored as a bundle's signature file, and reads
 * such text back while refusing anything outside the expected shape. encoded writes the four keys
 * in a fixed order with Base64 values. decode parses without exceptions and demands exactly four
 * keys, the known format and algorithm, and strictly decoded, non-empty Base64 for the signature
 * and for one to eight certificates. A failure returns no envelope and, when a problem pointer is
 * given, a short English reason.
 */
#include "platform/code_signature_envelope.h"

#include "platform/code_signature.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

// With AbortOnBase64DecodingErrors any character outside Base64 makes the decoding fail, so such
// text is refused instead of being partly decoded.
std::optional<QByteArray> strictBase64(const std::string& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

QByteArray CodeSignatureEnvelope::encoded() const
{
    // ordered_json keeps insertion order, so the keys always come out as format, algorithm,
    // signature, certificates.
    nlohmann::ordered_json document;
    document["format"] = CodeSignature::formatName;
    document["algorithm"] = algorithm.toStdString();
    document["signature"] = signature.toBase64().toStdString();
    nlohmann::ordered_json chain = nlohmann::ordered_json::array();
    for (const QByteArray& certificate : certificates)
        chain.push_back(certificate.toBase64().toStdString());
    document["certificates"] = std::move(chain);
    // dump(1) indents each level by one space; a trailing newline ends the file.
    return QByteArray::fromStdString(document.dump(1) + "\n");
}

std::optional<CodeSignatureEnvelope> CodeSignatureEnvelope::decode(const QByteArray& bytes, QString* problem)
{
    const auto fail = [&](const char* why) -> std::optional<CodeSignatureEnvelope> {
        if (problem)
            *problem = QString::fromLatin1(why);
        return std::nullopt;
    };
    // The last argument turns exceptions off, so malformed JSON yields a discarded value, which is
    // tested next.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Requiring exactly four members refuses an extra key even when the four expected ones are all
    // present.
    if (document.is_discarded() || !document.is_object() || document.size() != 4)
        return fail("the signature file is not the expected JSON object");
    const auto format = document.find("format");
    const auto algorithm = document.find("algorithm");
    const auto signature = document.find("signature");
    const auto certificates = document.find("certificates");
    if (format == document.end() || !format->is_string() || format->get<std::string>() != CodeSignature::formatName)
        return fail("the signature format is unknown");
    if (algorithm == document.end() || !algorithm->is_string())
        return fail("the signature names no algorithm");
    CodeSignatureEnvelope envelope;
    envelope.algorithm = QString::fromStdString(algorithm->get<std::string>());
    if (envelope.algorithm != CodeSignature::ed25519Algorithm && envelope.algorithm != CodeSignature::ecdsaAlgorithm)
        return fail("the signature algorithm is not supported");
    if (signature == document.end() || !signature->is_string())
        return fail("the signature value is missing");
    const auto signatureBytes = strictBase64(signature->get<std::string>());
    // A signature that decodes to nothing is refused along with bad Base64.
    if (!signatureBytes || signatureBytes->isEmpty())
        return fail("the signature value is not Base64");
    envelope.signature = *signatureBytes;
    // The chain must hold one to eight entries, so no more than eight certificates are decoded
    // from one file.
    if (certificates == document.end() || !certificates->is_array() || certificates->empty() || certificates->size() > 8)
        return fail("the signature carries no certificate chain");
    for (const nlohmann::json& certificate : *certificates) {
        if (!certificate.is_string())
            return fail("a certificate is not text");
        const auto der = strictBase64(certificate.get<std::string>());
        if (!der || der->isEmpty())
            return fail("a certificate is not Base64");
        envelope.certificates.push_back(*der);
    }
    return envelope;
}

} // namespace kelmar
