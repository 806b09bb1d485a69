/*
 * Sets up a private session bus and a fake desktop portal on it once per test program, as a gtest
 * global environment. It also provides helpers that change the portal's settings and wait for
 * DesktopAppearance to catch up. The bus and portal live in function-local statics, so the helpers
 * reach them without a global object and see null when setup failed. Each helper returns false
 * when no portal is registered or when the change is not seen within five seconds.
 */
#include "desktop_portal_environment.h"

#include "platform/desktop_appearance.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QDBusPendingCallWatcher>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kelmar::testing {
namespace {

std::unique_ptr<FakeDesktopPortal>& portalSlot()
{
    static std::unique_ptr<FakeDesktopPortal> portal;
    return portal;
}

std::unique_ptr<PrivateSessionBus>& busSlot()
{
    static std::unique_ptr<PrivateSessionBus> bus;
    return bus;
}

class DesktopPortalEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A bus of this program's own, so that test programs run side by side each
        // have their portal.
        busSlot() = std::make_unique<PrivateSessionBus>();
        // Without a running bus no portal is made, so fakeDesktopPortal stays null and the helpers
        // return false.
        if (!busSlot()->isRunning())
            return;
        portalSlot() = std::make_unique<FakeDesktopPortal>();
        if (!portalSlot()->isRegistered())
            return;
        // Start the desktop appearance now and let it read the portal once: each read is
        // answered and applied when its watcher goes.
        DesktopAppearance& appearance = DesktopAppearance::shared();
        EXPECT_TRUE(waitUntil([&] { return appearance.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }, 10'000))
            << "the portal did not answer the first reads";
    }
    void TearDown() override
    {
        // The portal is released before the bus it sits on.
        portalSlot().reset();
        busSlot().reset();
    }
};

// Registering during static initialisation adds the environment before the tests run; gtest takes
// ownership of the pointer.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DesktopPortalEnvironment);

} // namespace

FakeDesktopPortal* fakeDesktopPortal()
{
    auto& portal = portalSlot();
    return portal && portal->isRegistered() ? portal.get() : nullptr;
}

bool setDesktopAnimations(bool enabled)
{
    FakeDesktopPortal* portal = fakeDesktopPortal();
    if (!portal)
        return false;
    portal->setAnimationsEnabled(enabled);
    // reducesMotion is the inverse of the animation setting, so the wait is for it to equal
    // !enabled.
    return QTest::qWaitFor([enabled] { return DesktopAppearance::shared().reducesMotion() == !enabled; }, 5000);
}

bool setDesktopColorScheme(uint preference)
{
    FakeDesktopPortal* portal = fakeDesktopPortal();
    if (!portal)
        return false;
    portal->setColorScheme(preference);
    // Any preference other than 1 is awaited as light.
    const ColorScheme expected = preference == 1 ? ColorScheme::dark : ColorScheme::light;
    return QTest::qWaitFor([expected] { return DesktopAppearance::shared().colorScheme() == expected; }, 5000);
}

} // namespace kelmar::testing
