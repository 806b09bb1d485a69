#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

typedef struct x509_st X509;

namespace kelmar {

// One X.509 certificate (shared, immutable).
class X509Certificate final {
public:
    static std::optional<X509Certificate> fromDer(const QByteArray& der);
    // Every certificate in a PEM text, in order; empty when there is none or one is damaged.
    static std::vector<X509Certificate> allFromPem(const QByteArray& pem);

    QByteArray der() const;
    QByteArray pem() const;
    // The first value of a subject field, or nothing.
    std::optional<QString> subjectCommonName() const;
    std::optional<QString> subjectOrganizationalUnit() const;
    // Whether the extended key usage names code signing.
    bool isForCodeSigning() const;

    X509* handle() const { return certificate_.get(); }

private:
    explicit X509Certificate(std::shared_ptr<X509> certificate) : certificate_(std::move(certificate)) {}

    std::shared_ptr<X509> certificate_;
};

// Checks that the leaf, helped by the intermediates, leads to one of the roots. Validity
// dates are not checked: a signature stays as good as on the day it was made, and nothing
// here records that day. Returns the library's reason when the chain does not hold.
std::optional<QString> certificateChainProblem(const X509Certificate& leaf,
                                               const std::vector<X509Certificate>& intermediates,
                                               const std::vector<X509Certificate>& roots);

} // namespace kelmar
