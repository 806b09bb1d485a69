/*
 * Checks how ClipboardLaunchOptions::parse reads a launch argument list and what a second start
 * sends to the running instance. Exact-case switches set their flags wherever they appear. Some
 * other arguments are kept as URLs in the order given, and handOverMessage picks activate,
 * nothing, or open with those URLs.
 */
#include "app/clipboard_launch_options.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(ClipboardLaunchOptions, SwitchesAnywhereAndURLsInOrder)
{
    // Both switches come after a URL and among non-switch arguments. The "=1" form and "not a url"
    // are left out of urls, while "x:second" is kept.
    const auto options = ClipboardLaunchOptions::parse(
        {QStringLiteral("kelmar-clipboard://auth-callback?code=1"), QStringLiteral("--show-clipboard-popover"),
         QStringLiteral("--clipboard-background-launch"), QStringLiteral("not a url"),
         QStringLiteral("--clipboard-background-launch=1"), QStringLiteral("x:second")});
    EXPECT_TRUE(options.backgroundLaunch);
    EXPECT_TRUE(options.showPopover);
    EXPECT_EQ(options.urls, (QStringList{QStringLiteral("kelmar-clipboard://auth-callback?code=1"), QStringLiteral("x:second")}));

    // Switch matching is case-sensitive, so the mixed-case spelling sets neither flag.
    const auto plain = ClipboardLaunchOptions::parse({QStringLiteral("--Clipboard-Background-Launch")});
    EXPECT_FALSE(plain.backgroundLaunch);
    EXPECT_FALSE(plain.showPopover);
}

TEST(ClipboardLaunchOptions, WhatASecondStartHandsOver)
{
    // With no arguments, a second start asks the running instance only to activate.
    EXPECT_EQ(ClipboardLaunchOptions::parse({}).handOverMessage(), SingleInstanceMessage::activate());
    // The watchdog's background start asks a running instance for nothing.
    EXPECT_FALSE(ClipboardLaunchOptions::parse({QStringLiteral("--clipboard-background-launch")}).handOverMessage());
    // With a URL present, even a background launch hands that URL over as an open message.
    const QString url = QStringLiteral("kelmar-clipboard://auth-callback?code=1");
    EXPECT_EQ(ClipboardLaunchOptions::parse({QStringLiteral("--clipboard-background-launch"), url}).handOverMessage(),
              SingleInstanceMessage::open({url}));
}

} // namespace
} // namespace kelmar
