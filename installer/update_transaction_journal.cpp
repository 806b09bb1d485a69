/*
 * Turns the update journal to and from one compact JSON object. encoded writes the seven text
 * members in a fixed order and adds the phase only when one is set. decode checks every required
 * member and the phase name before it returns a journal. describesSameExchange compares two
 * journals without looking at appPath or phase.
 */
#include "installer/update_transaction_journal.h"

#include <nlohmann/json.hpp>

namespace kelmar {
namespace {

// Gives each phase the name that decode accepts; these strings must match the ones compared in
// decode, or an encoded journal would not read back.
const char* phaseName(UpdatePhase phase)
{
    switch (phase) {
    case UpdatePhase::staging: return "staging";
    case UpdatePhase::ready: return "ready";
    case UpdatePhase::committing: return "committing";
    }
    return "";
}

} // namespace

QByteArray UpdateTransactionJournal::encoded() const
{
    // ordered_json keeps insertion order, so the file lists the members as written here; dump()
    // with no indent gives a single compact line.
    nlohmann::ordered_json document;
    document["appPath"] = appPath.toStdString();
    document["candidatePath"] = candidatePath.toStdString();
    document["backupPath"] = backupPath.toStdString();
    document["bundleID"] = bundleID.toStdString();
    document["version"] = version.toStdString();
    document["build"] = build.toStdString();
    document["expectedTeam"] = expectedTeam.toStdString();
    if (phase)
        document["phase"] = phaseName(*phase);
    return QByteArray::fromStdString(document.dump());
}

Expected<UpdateTransactionJournal, SystemError> UpdateTransactionJournal::decode(const QByteArray& bytes, const QString& path)
{
    const auto failure = [&](const QString& why) {
        return unexpected(SystemError{QStringLiteral("The update journal \u201C%1\u201D could not be decoded: %2.").arg(path, why)});
    };
    // With no callback and exceptions turned off, invalid input gives a discarded value instead of
    // throwing, and the next line checks for that.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (document.is_discarded())
        return failure(QStringLiteral("it is not valid JSON"));
    if (!document.is_object())
        return failure(QStringLiteral("it is not a JSON object"));

    UpdateTransactionJournal journal;
    // Pairs each required key with the field it fills, so one loop both checks the key and copies
    // its value.
    const std::pair<const char*, QString*> members[] = {
        {"appPath", &journal.appPath},   {"candidatePath", &journal.candidatePath}, {"backupPath", &journal.backupPath},
        {"bundleID", &journal.bundleID}, {"version", &journal.version},             {"build", &journal.build},
        {"expectedTeam", &journal.expectedTeam},
    };
    // Stops at the first missing or non-text member, so the error names only that one; a journal
    // comes back only when all seven are texts.
    for (const auto& [key, field] : members) {
        const auto found = document.find(key);
        if (found == document.end())
            return failure(QStringLiteral("the member \u201C%1\u201D is missing").arg(QLatin1String(key)));
        if (!found->is_string())
            return failure(QStringLiteral("the member \u201C%1\u201D is not a text").arg(QLatin1String(key)));
        *field = QString::fromStdString(found->get<std::string>());
    }
    // A journal with no phase is accepted and leaves phase empty; a phase that is present but is
    // not a text, or is not a known name, fails the whole decode.
    const auto phase = document.find("phase");
    if (phase != document.end()) {
        if (!phase->is_string())
            return failure(QStringLiteral("the member \u201Cphase\u201D is not a text"));
        const std::string name = phase->get<std::string>();
        if (name == "staging")
            journal.phase = UpdatePhase::staging;
        else if (name == "ready")
            journal.phase = UpdatePhase::ready;
        else if (name == "committing")
            journal.phase = UpdatePhase::committing;
        else
            return failure(QStringLiteral("the phase \u201C%1\u201D is unknown").arg(QString::fromStdString(name)));
    }
    return journal;
}

bool UpdateTransactionJournal::describesSameExchange(const UpdateTransactionJournal& other) const
{
    // appPath is compared no more than phase, so two journals with the same candidate, backup and
    // identity match even when they name different app paths.
    return candidatePath == other.candidatePath && backupPath == other.backupPath && bundleID == other.bundleID
        && version == other.version && build == other.build && expectedTeam == other.expectedTeam;
}

} // namespace kelmar
