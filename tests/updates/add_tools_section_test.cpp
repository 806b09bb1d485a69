// The Add Tools section driven through its buttons, joined to the real companion-tools
// service the way the program joins them, against the fake release host serving a tools
// catalog, a release catalog and a signed standalone application.
#include "companion_tools_fixture.h"
#include "settings/clipboard_add_tools_section.h"
#include "settings/clipboard_tools_summary.h"
#include "support/wait_until.h"
#include "updates-views/companion_tools_bridge.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace testing;

class AddToolsSectionTest : public StandaloneInstallTest {
public:
    std::unique_ptr<CompanionTools> tools = makeTools();
    ClipboardToolsSummary summary;
    std::unique_ptr<ClipboardAddToolsSection> section;

    void SetUp() override
    {
        StandaloneInstallTest::SetUp();
        bridgeCompanionTools(*tools, summary);
        section = std::make_unique<ClipboardAddToolsSection>(summary);
        section->show();
    }
    void TearDown() override
    {
        // Nothing the buttons started may still run when the service goes.
        ASSERT_TRUE(waitUntil([this] { return !tools->isLoading() && !tools->isInstallingStandalone(); }, 30000));
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool anyInstallEnabled() const
    {
        for (QPushButton* button : section->installButtons())
            if (button->isEnabled())
                return true;
        return false;
    }
};

TEST_F(AddToolsSectionTest, RefreshShowsTheServiceOutcomeAndOnePressAtATimeReachesTheHost)
{
    host.serve(QStringLiteral("/tools.json"), catalogOf({"alpha"}, 2));
    EXPECT_FALSE(section->catalogErrorLabel()->isVisible());
    click(section->refreshButton());
    EXPECT_TRUE(section->refreshButton()->isEnabled()) << "the refresh button is never disabled";
    click(section->refreshButton()); // ignored by the service while the first one runs
    ASSERT_TRUE(waitUntil([this] { return !tools->isLoading(); }, 30000));
    EXPECT_EQ(host.requestedPaths(), QStringList{"/tools.json"});
    EXPECT_TRUE(section->catalogErrorLabel()->isVisible());
    EXPECT_EQ(section->catalogErrorLabel()->text(), couldNotLoad);

    host.serve(QStringLiteral("/tools.json"), catalogOf({"alpha"}));
    click(section->refreshButton());
    ASSERT_TRUE(waitUntil([this] { return !tools->isLoading(); }, 30000));
    EXPECT_FALSE(section->catalogErrorLabel()->isVisible());
    for (QPushButton* install : section->installButtons())
        EXPECT_TRUE(install->isEnabled()) << "a refresh leaves the offered applications alone";
}

TEST_F(AddToolsSectionTest, InstallingDisablesEveryInstallButtonUntilItEnds)
{
    makeArchive();
    publish(release(archive), archive);
    ASSERT_EQ(section->installButtons().size(), 3);
    QPushButton* reelFetcher = section->findChild<QPushButton*>(QStringLiteral("clipboard-install-com.kelmar.reelfetcher"));
    ASSERT_NE(reelFetcher, nullptr);
    click(reelFetcher);
    EXPECT_FALSE(anyInstallEnabled());
    click(section->installButtons().first()); // disabled: starts nothing
    ASSERT_TRUE(waitUntil([this] { return !tools->isInstallingStandalone(); }, 30000));
    EXPECT_TRUE(section->installButtons().first()->isEnabled());
    EXPECT_EQ(host.requestedPaths().count(QStringLiteral("/modular-releases.json")), 1);
    EXPECT_TRUE(section->installMessageLabel()->isVisible());
    EXPECT_EQ(section->installMessageLabel()->text(), "Installed Kelmar Reel Fetcher 2.1 in ~/Applications.");

    // A refused install ends the same way: buttons back, the reason shown.
    click(reelFetcher);
    ASSERT_TRUE(waitUntil([this] { return !tools->isInstallingStandalone(); }, 30000));
    EXPECT_TRUE(anyInstallEnabled());
    EXPECT_EQ(section->installMessageLabel()->text(),
              "Kelmar Reel Fetcher is already installed in ~/Applications. Use Updates to manage its version.");
    expectNothingLeftBehind();
}

} // namespace
} // namespace kelmar
