/*
 * Tests the panel backdrop decisions and the preview background color parser. decide maps a mode
 * string, a hex color and the covers and compositor flags to a Decision made of a flag, a fill and
 * a color. coversSomething decides from a list of on-screen windows whether any of them counts as
 * lying under the panel. ClipboardPreviewBackground::color reads exactly six hex characters.
 */
#include "app/clipboard_panel_backdrop.h"
#include "history-views/clipboard_preview_background.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace ClipboardPanelBackdrop;

TEST(ClipboardPanelBackdrop, ModesDecideHowThePanelIsPainted)
{
    const Decision window{false, Fill::windowBackground, {}};
    const Decision clear{false, Fill::clear, {}};
    struct Case {
        const char* mode;
        const char* hex;
        bool covers;
        bool compositor;
        Decision expected;
    };
    // Mode names are case-sensitive, so "Solid" is handled like an unknown mode, that is, like
    // desktop. Solid mode sets the flag even when its color fails to parse, and then falls back to
    // the window background.
    const std::vector<Case> cases = {
        {"system", "202124", false, true, window},
        {"transparent", "202124", true, true, clear},
        {"transparent", "202124", false, false, window}, // nothing can show through
        {"solid", "#ff8800", false, true, Decision{true, Fill::solid, QColor(0xFF, 0x88, 0x00)}},
        {"solid", "nope", false, true, Decision{true, Fill::windowBackground, {}}},
        {"desktop", "202124", false, true, clear},
        {"desktop", "202124", true, true, window},
        {"desktop", "202124", false, false, window},
        {"anything else", "202124", false, true, clear}, // unknown modes behave as "desktop"
        {"Solid", "202124", true, true, window},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(QString::fromUtf8(c.mode), QString::fromUtf8(c.hex), c.covers, c.compositor), c.expected)
            << c.mode << " " << c.covers << " " << c.compositor;
}

TEST(ClipboardPanelBackdrop, OnlyOrdinaryWindowsUnderThePanelCount)
{
    // The panel spans x 1000 to 1415 and y 24 to 788. The browser spans x 900 to 1699 and y 100 to
    // 699, so it overlaps the panel.
    const QRect panel(1000, 24, 416, 765);
    const std::int64_t self = 4242;
    const std::uint32_t historyId = 77;
    const std::uint32_t mainId = 78;
    DesktopWindows::OnScreenWindow browser;
    browser.windowId = 10;
    browser.processId = 999;
    browser.bounds = QRect(900, 100, 800, 600);

    auto with = [&](auto change) {
        DesktopWindows::OnScreenWindow w = browser;
        change(w);
        return w;
    };
    struct Case {
        const char* name;
        DesktopWindows::OnScreenWindow window;
        std::vector<std::uint32_t> ours;
        bool covers;
    };
    // "beside" ends at x 899 and never reaches 1000. "small" lies inside the panel's x range yet
    // does not count, so overlap alone is not enough. A window from our own process counts only
    // when its id is in the list passed as ours.
    const std::vector<Case> cases = {
        {"a browser under the panel", browser, {}, true},
        {"beside the panel", with([](auto& w) { w.bounds = QRect(0, 100, 900, 600); }), {}, false},
        {"small", with([](auto& w) { w.bounds = QRect(1100, 100, 80, 600); }), {}, false},
        {"fully transparent", with([](auto& w) { w.alpha = 0.0; }), {}, false},
        {"slightly visible", with([](auto& w) { w.alpha = 0.1; }), {}, true},
        {"a dock", with([](auto& w) { w.layer = 1; }), {}, false},
        {"the desktop", with([](auto& w) { w.isDesktop = true; }), {}, false},
        // Our own windows: the panels (not listed) never count; any other visible one does.
        {"one of our panels", with([&](auto& w) { w.processId = self; }), {historyId, mainId}, false},
        {"our full history window", with([&](auto& w) { w.processId = self; w.windowId = historyId; }), {historyId, mainId}, true},
        {"the main window opened at launch", with([&](auto& w) { w.processId = self; w.windowId = mainId; }), {historyId, mainId}, true},
        {"ours, no longer visible", with([&](auto& w) { w.processId = self; w.windowId = historyId; }), {}, false},
        {"no process known", with([](auto& w) { w.processId.reset(); }), {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coversSomething({c.window}, panel, self, c.ours), c.covers) << c.name;
    // An empty window list never covers the panel.
    EXPECT_FALSE(coversSomething({}, panel, self, {}));
}

TEST(ClipboardPreviewBackground, ExactlySixHexDigits)
{
    EXPECT_EQ(ClipboardPreviewBackground::color(QStringLiteral("202124")), QColor(0x20, 0x21, 0x24));
    // Surrounding whitespace and every "#" are dropped before the six characters are read.
    EXPECT_EQ(ClipboardPreviewBackground::color(QStringLiteral("  #a0B1c2\n")), QColor(0xA0, 0xB1, 0xC2));
    EXPECT_EQ(ClipboardPreviewBackground::color(QStringLiteral("##12#3456")), QColor(0x12, 0x34, 0x56));
    // A plus sign counts as one of the six characters and leaves a five-digit number.
    EXPECT_EQ(ClipboardPreviewBackground::color(QStringLiteral("+12345")), QColor(0x01, 0x23, 0x45));
    // After the "#" is dropped, "+0000f" is six characters with a leading plus.
    EXPECT_EQ(ClipboardPreviewBackground::color(QStringLiteral("#+0000f")), QColor(0x00, 0x00, 0x0F));
    // Rejected inputs: wrong lengths, a non-hex letter, a 0x prefix, an inner space, a minus sign,
    // two pluses, a plus that is not in front, and a plus with spaces around it.
    for (const char* bad : {"", "12345", "1234567", "12345g", "#fff", "0x1234", "12 345", "-12345", "++1234",
                            "1+2345", "+1234", " + 12345"})
        EXPECT_FALSE(ClipboardPreviewBackground::color(QString::fromUtf8(bad))) << bad;
}

} // namespace
} // namespace kelmar
