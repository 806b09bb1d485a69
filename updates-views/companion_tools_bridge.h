#pragma once

namespace kelmar {

class CompanionTools;
class ClipboardToolsSummary;

// Lets the Add Tools section show and drive the companion-tools service: the summary
// follows each published change of the service from now on, and its actions start the
// service's operations. The section lives with the other settings sections, which cannot
// see the updates subsystem; the program joins the two at start.
void bridgeCompanionTools(CompanionTools& tools, ClipboardToolsSummary& summary);

} // namespace kelmar
