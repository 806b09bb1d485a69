/*
 * Keeps one process-wide ClipboardSettingsServices in a function-local static, which `setServices`
 * replaces as a whole and `services()` reads.
 */
#include "settings/clipboard_settings_services.h"

namespace kelmar {
namespace {

ClipboardSettingsServices& storedServices()
{
    static ClipboardSettingsServices services;
    return services;
}

} // namespace

void ClipboardSettingsServices::setServices(ClipboardSettingsServices services)
{
    storedServices() = std::move(services);
}

const ClipboardSettingsServices& ClipboardSettingsServices::services()
{
    return storedServices();
}

} // namespace kelmar
