// kelmar-sign sign --key <key.pem> --certificates <chain.pem> [--deep] <bundle>
// kelmar-sign verify --root <root.pem> [--root <root.pem> …] <bundle>
// kelmar-sign display <bundle>
// kelmar-sign development-identity <folder>
#include "development_identity.h"
#include "platform/code_requirement.h"
#include "platform/code_signature.h"
#include "platform/code_signer.h"
#include "platform/durable_file.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// Exit code 2 marks a usage error, apart from 1 for failures.
int usage()
{
    std::fputs("usage: kelmar-sign sign --key <key.pem> --certificates <chain.pem> [--deep] <bundle>\n"
               "       kelmar-sign verify --root <root.pem> [--root <root.pem> ...] <bundle>\n"
               "       kelmar-sign display <bundle>\n"
               "       kelmar-sign development-identity <folder>\n",
               stderr);
    return 2;
}

// The text is written in the local 8-bit encoding with a newline added.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

int failure(const QString& text)
{
    print(stderr, text);
    return 1;
}

// The error is printed here, so callers only need to return 1.
std::optional<QByteArray> readFile(const QString& path)
{
    auto bytes = kelmar::readWholeFile(path);
    if (!bytes) {
        print(stderr, bytes.error().description());
        return std::nullopt;
    }
    return *bytes;
}

int sign(const QStringList& arguments)
{
    // Only one bundle is taken. A second positional argument, an unknown flag, or a flag missing
    // its value prints the usage.
    QString key, certificates, bundle;
    bool deep = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--key" && i + 1 < arguments.size())
            key = arguments[++i];
        else if (arguments[i] == "--certificates" && i + 1 < arguments.size())
            certificates = arguments[++i];
        else if (arguments[i] == "--deep")
            deep = true;
        else if (bundle.isEmpty() && !arguments[i].startsWith("--"))
            bundle = arguments[i];
        else
            return usage();
    }
    if (key.isEmpty() || certificates.isEmpty() || bundle.isEmpty())
        return usage();
    // Both files are read before checking, so a problem with each is reported.
    const auto keyPem = readFile(key);
    const auto chainPem = readFile(certificates);
    if (!keyPem || !chainPem)
        return 1;
    if (auto signedBundle = kelmar::CodeSigner::sign(bundle, *keyPem, *chainPem, deep); !signedBundle)
        return failure(signedBundle.error().description());
    return 0;
}

int verify(const QStringList& arguments)
{
    // Each --root file may hold several certificates, and all of them become roots.
    std::vector<kelmar::X509Certificate> roots;
    QString bundle;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--root" && i + 1 < arguments.size()) {
            const auto pem = readFile(arguments[++i]);
            if (!pem)
                return 1;
            for (auto& certificate : kelmar::X509Certificate::allFromPem(*pem))
                roots.push_back(std::move(certificate));
        } else if (bundle.isEmpty() && !arguments[i].startsWith("--")) {
            bundle = arguments[i];
        } else {
            return usage();
        }
    }
    // A root file that holds no certificates adds nothing, so a run with only such files prints
    // the usage.
    if (roots.empty() || bundle.isEmpty())
        return usage();
    if (auto verified = kelmar::CodeSignature::verify(bundle, roots); !verified)
        return failure(verified.error().description());
    print(stdout, QStringLiteral("%1: valid and trusted").arg(bundle));
    return 0;
}

int display(const QStringList& arguments)
{
    // Exactly one argument, the bundle.
    if (arguments.size() != 1)
        return usage();
    const auto information = kelmar::CodeSignature::read(arguments.first());
    if (!information)
        return failure(information.error().description());
    print(stdout, QStringLiteral("Identifier=%1").arg(information->identifier));
    for (const QString& authority : information->authorities())
        print(stdout, QStringLiteral("Authority=%1").arg(authority));
    // An unset team identifier prints "not set".
    print(stdout, QStringLiteral("TeamIdentifier=%1").arg(information->teamIdentifier().value_or(QStringLiteral("not set"))));
    print(stdout, QStringLiteral("designated => %1").arg(kelmar::CodeRequirement::designated(*information)));
    return 0;
}

// Makes the signing identity of a build folder once; later calls keep it.
int developmentIdentity(const QStringList& arguments)
{
    // An argument that looks like a flag is refused rather than taken as a folder name.
    if (arguments.size() != 1 || arguments.first().startsWith("--"))
        return usage();
    bool created = false;
    if (const auto problem = kelmar::DevelopmentIdentity::ensure(arguments.first(), &created))
        return failure(*problem);
    // A message is printed only for a new identity; keeping an existing one is silent.
    if (created)
        print(stdout, QStringLiteral("%1: new development signing identity").arg(arguments.first()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.isEmpty())
        return usage();
    // The command is removed, so each subcommand sees only its own arguments.
    const QString command = arguments.takeFirst();
    if (command == "sign")
        return sign(arguments);
    if (command == "verify")
        return verify(arguments);
    if (command == "display")
        return display(arguments);
    if (command == "development-identity")
        return developmentIdentity(arguments);
    return usage();
}
