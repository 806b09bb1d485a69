/*
 * Wraps OpenSSL certificates held by a shared_ptr that frees them with X509_free. fromDer and
 * allFromPem parse bytes into certificates, and der() and pem() encode them back. Subject fields
 * are read through one helper that finds an entry for a NID and converts it to UTF-8.
 * certificateChainProblem builds a fresh store from the roots and an untrusted stack from the
 * intermediates, then verifies the leaf under strict rules without date checks. It returns the
 * library's error text, or nothing when the chain holds.
 */
#include "platform/x509_certificate.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kelmar {
namespace {

// The search starts after index -1, so the first entry for the NID is read; a missing field or a
// value that cannot be converted to UTF-8 gives nothing.
std::optional<QString> subjectField(X509* certificate, int nid)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
        return std::nullopt;
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return std::nullopt;
    // ASN1_STRING_to_UTF8 allocated utf8 for the caller, so it is freed once its bytes have been
    // copied into the QString.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

std::shared_ptr<X509> adopt(X509* certificate)
{
    // The last copy of any X509Certificate sharing this pointer frees the certificate, so each
    // copy stays valid while it lives.
    return std::shared_ptr<X509>(certificate, X509_free);
}

} // namespace

std::optional<X509Certificate> X509Certificate::fromDer(const QByteArray& der)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 moves cursor past the bytes it consumed, which the next check compares with the end
    // of the input.
    X509* certificate = d2i_X509(nullptr, &cursor, der.size());
    if (!certificate)
        return std::nullopt;
    // Trailing bytes after the certificate make the encoding ambiguous: refuse them.
    if (cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        // The certificate has not been adopted yet, so nothing else would free it.
        X509_free(certificate);
        return std::nullopt;
    }
    return X509Certificate(adopt(certificate));
}

std::vector<X509Certificate> X509Certificate::allFromPem(const QByteArray& pem)
{
    std::vector<X509Certificate> certificates;
    // The memory BIO reads from pem's own buffer, so pem must stay alive while it is read.
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), BIO_free);
    if (!input)
        return {};
    // The loop ends when PEM_read_bio_X509 returns null, at the end of the text or at a block it
    // cannot read; certificates read before that are returned.
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr))
        certificates.push_back(X509Certificate(adopt(certificate)));
    return certificates;
}

QByteArray X509Certificate::der() const
{
    unsigned char* bytes = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself; it is copied into out and
    // then freed.
    const int length = i2d_X509(certificate_.get(), &bytes);
    if (length <= 0)
        return {};
    QByteArray out(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    return out;
}

QByteArray X509Certificate::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> output(BIO_new(BIO_s_mem()), BIO_free);
    if (!output || PEM_write_bio_X509(output.get(), certificate_.get()) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(output.get(), &data);
    // The QByteArray copies the BIO's memory before the BIO is freed at scope exit.
    return QByteArray(data, static_cast<qsizetype>(length));
}

std::optional<QString> X509Certificate::subjectCommonName() const
{
    return subjectField(certificate_.get(), NID_commonName);
}

std::optional<QString> X509Certificate::subjectOrganizationalUnit() const
{
    return subjectField(certificate_.get(), NID_organizationalUnitName);
}

bool X509Certificate::isForCodeSigning() const
{
    const uint32_t usage = X509_get_extended_key_usage(certificate_.get());
    // X509_get_extended_key_usage reports every usage as allowed when the certificate has no such
    // extension, so the flag check makes a certificate without the extension count as not for code
    // signing.
    return (X509_get_extension_flags(certificate_.get()) & EXFLAG_XKUSAGE) && (usage & XKU_CODE_SIGN);
}

std::optional<QString> certificateChainProblem(const X509Certificate& leaf,
                                               const std::vector<X509Certificate>& intermediates,
                                               const std::vector<X509Certificate>& roots)
{
    // With no root nothing could end the chain, so verification is not attempted.
    if (roots.empty())
        return QStringLiteral("no trusted root is known");
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // sk_X509_free frees only the stack; the certificates pushed onto it stay owned by their
    // X509Certificate objects.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(sk_X509_new_null(),
                                                                         [](STACK_OF(X509)* s) { sk_X509_free(s); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !untrusted || !context)
        return QStringLiteral("out of memory");
    // Roots go into the store, which the chain must reach; intermediates only go on the untrusted
    // stack, so they can link the chain but never end it.
    for (const X509Certificate& root : roots)
        X509_STORE_add_cert(store.get(), root.handle());
    for (const X509Certificate& intermediate : intermediates)
        sk_X509_push(untrusted.get(), intermediate.handle());
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.handle(), untrusted.get()) != 1)
        return QStringLiteral("the chain could not be prepared");
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // NO_CHECK_TIME drops the validity dates; X509_STRICT makes the library reject certificates
    // that break its stricter encoding rules.
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_X509_STRICT);
    if (X509_verify_cert(context.get()) == 1)
        return std::nullopt;
    // The error code of the failed verification becomes the library's own text for it.
    return QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
}

} // namespace kelmar
