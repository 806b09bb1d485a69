#pragma once

#include <QString>

namespace kelmar {

// The errors of the install flow; each description is the text of the failure line.
class InstallerError final {
public:
    enum class Case {
        commandFailed, // with the text of the verification that failed
        invalidArguments,
        appStillRunning,
        invalidArchive,
        invalidBundle,
        invalidSignature,
        notNewer,
        relaunchFailed,
    };

    static InstallerError commandFailed(QString output) { return {Case::commandFailed, std::move(output)}; }
    static InstallerError invalidArguments() { return {Case::invalidArguments, {}}; }
    static InstallerError appStillRunning() { return {Case::appStillRunning, {}}; }
    static InstallerError invalidArchive() { return {Case::invalidArchive, {}}; }
    static InstallerError invalidBundle() { return {Case::invalidBundle, {}}; }
    static InstallerError invalidSignature() { return {Case::invalidSignature, {}}; }
    static InstallerError notNewer() { return {Case::notNewer, {}}; }
    static InstallerError relaunchFailed() { return {Case::relaunchFailed, {}}; }

    Case kind = Case::invalidArguments;
    QString output; // commandFailed only

    QString description() const;
    bool operator==(const InstallerError&) const = default;
};

} // namespace kelmar
