#pragma once

namespace kelmar {

class CompanionTools;
class ClipboardToolsSummary;

// Lets the Add Tools section show and drive the companion-tools service: the summary
// follows each published change of the service from now on, and its actions start the
// service's operations. The settings library cannot see the updates subsystem, so the
// program (and the tests that drive both) joins them here (companion_tools_bridge.cxx).
void bridgeCompanionTools(CompanionTools& tools, ClipboardToolsSummary& summary);

} // namespace kelmar
