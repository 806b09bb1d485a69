#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kelmar {

// The signature file of a signed bundle (Contents/_CodeSignature/CodeSignature).
struct CodeSignatureEnvelope final {
    QString algorithm;                   // "ed25519" or "ecdsa-sha256"
    QByteArray signature;                // over the manifest's exact bytes
    std::vector<QByteArray> certificates; // DER, leaf first

    QByteArray encoded() const;
    static std::optional<CodeSignatureEnvelope> decode(const QByteArray& bytes, QString* problem);
};

} // namespace kelmar
