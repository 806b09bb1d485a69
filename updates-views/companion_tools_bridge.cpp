/*
 * Joins the companion-tools service to the Add Tools summary: each of three change signals
 * republishes the service's state as one value, and the summary's actions call into the service.
 */
#include "updates-views/companion_tools_bridge.h"

#include "settings/clipboard_tools_summary.h"
#include "updates/companion_tools.h"

namespace kelmar {

void bridgeCompanionTools(CompanionTools& tools, ClipboardToolsSummary& summary)
{
    const auto publish = [&tools, &summary] {
        summary.setState({tools.catalogError(), tools.isInstallingStandalone(), tools.standaloneInstallMessage()});
    };
    for (auto signal : {&CompanionTools::catalogErrorChanged, &CompanionTools::isInstallingStandaloneChanged,
                        &CompanionTools::standaloneInstallMessageChanged})
        QObject::connect(&tools, signal, &summary, publish);
    ClipboardToolsSummary::Actions actions;
    actions.refreshCatalog = [&tools] { (void)tools.refreshCatalog(); };
    actions.installStandaloneApplication = [&tools](const QString& applicationID) {
        (void)tools.installStandaloneApplication(applicationID);
    };
    summary.setActions(std::move(actions));
    // The signals fire only on change, so this seeds the summary with the state the service
    // already has.
    publish();
}

} // namespace kelmar
