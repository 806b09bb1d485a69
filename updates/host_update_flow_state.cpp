/*
 * Builds the update flow states and turns each one into its English status line. The factories
 * build on one another: awaitingConfirmation, installing and succeeded start from updateAvailable
 * and then change the kind, and recoveryRequired starts from failed. As a result, each state
 * carries exactly the fields its message and equality need, and every other field keeps its
 * default.
 */
#include "updates/host_update_flow_state.h"

#include "platform/message_format.h"

#include <cmath>

namespace kelmar {

HostUpdateFlowState HostUpdateFlowState::updateAvailable(QString version, QString build)
{
    HostUpdateFlowState state = of(Kind::updateAvailable);
    state.version = std::move(version);
    state.build = std::move(build);
    return state;
}

HostUpdateFlowState HostUpdateFlowState::downloading(double progress)
{
    HostUpdateFlowState state = of(Kind::downloading);
    state.progress = progress;
    return state;
}

HostUpdateFlowState HostUpdateFlowState::awaitingConfirmation(QString version, QString build)
{
    // Starting from updateAvailable fills version and build; only the kind is overwritten.
    HostUpdateFlowState state = updateAvailable(std::move(version), std::move(build));
    state.kind = Kind::awaitingConfirmation;
    return state;
}

HostUpdateFlowState HostUpdateFlowState::installing(QString version, QString build)
{
    HostUpdateFlowState state = updateAvailable(std::move(version), std::move(build));
    state.kind = Kind::installing;
    return state;
}

HostUpdateFlowState HostUpdateFlowState::succeeded(QString version, QString build)
{
    HostUpdateFlowState state = updateAvailable(std::move(version), std::move(build));
    state.kind = Kind::succeeded;
    return state;
}

HostUpdateFlowState HostUpdateFlowState::rolledBack(QString version)
{
    HostUpdateFlowState state = of(Kind::rolledBack);
    state.version = std::move(version);
    return state;
}

HostUpdateFlowState HostUpdateFlowState::failed(QString message)
{
    HostUpdateFlowState state = of(Kind::failed);
    state.message = std::move(message);
    return state;
}

HostUpdateFlowState HostUpdateFlowState::recoveryRequired(QString message)
{
    // Reuses failed so that the message is set the same way; the kind then marks that recovery is
    // needed.
    HostUpdateFlowState state = failed(std::move(message));
    state.kind = Kind::recoveryRequired;
    return state;
}

std::optional<QString> HostUpdateFlowState::userMessage() const
{
    // Every enumerator has a case, so adding a kind without a case here makes the switch
    // incomplete.
    switch (kind) {
    case Kind::updateAvailable:
        return englishMessage(KELMAR_MESSAGE("Version %@ is available."), version);
    case Kind::downloading: {
        // Truncated, never rounded up: 0.999 reads 99.
        const auto percent = static_cast<qint64>(std::floor(progress * 100.0));
        return englishMessage(KELMAR_MESSAGE("Downloading and verifying update: %lld%."), percent);
    }
    case Kind::awaitingConfirmation:
        return englishMessage(KELMAR_MESSAGE("Verified version %@ is ready. Confirm before installation."), version);
    case Kind::installing:
        return englishMessage(KELMAR_MESSAGE("Installing version %@; the app will relaunch."), version);
    case Kind::succeeded:
        return englishMessage(KELMAR_MESSAGE("Update complete. Running version %@."), version);
    case Kind::rolledBack:
        return englishMessage(KELMAR_MESSAGE("The update did not complete. Version %@ was restored."), version);
    case Kind::failed:
        // Fills the placeholder with the carried message text, not the version.
        return englishMessage(KELMAR_MESSAGE("Update failed: %@"), message);
    case Kind::recoveryRequired:
        return englishMessage(KELMAR_MESSAGE("Update recovery needs attention: %@"), message);
    case Kind::idle:
        return std::nullopt;
    case Kind::checking:
        // States with no carried value return fixed text without formatting.
        return KELMAR_MESSAGE("Checking the official release catalog…");
    case Kind::upToDate:
        return KELMAR_MESSAGE("This app is up to date.");
    case Kind::recovering:
        return KELMAR_MESSAGE("Recovering the interrupted update transaction…");
    }
    // Reached only if kind holds a value outside the listed enumerators.
    return std::nullopt;
}

} // namespace kelmar
