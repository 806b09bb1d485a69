#include "platform/desktop_entry_exec.h"

#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Each path is written into an entry and read back the way a desktop reads it.
TEST(DesktopEntryExec, QuotedPathsReadBackUnchanged)
{
    const QString paths[] = {
        QStringLiteral("/opt/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboardWatchdog"),
        QStringLiteral("/home/a\"b/it's here/x"),
        QStringLiteral("/home/$HOME/`id`/x"),
        QStringLiteral("/home/back\\slash/and\\\\two"),
        QStringLiteral("/home/100%/%u %f %%"),
        QStringLiteral("/home/Zwischenablage ä/剪贴板/x;y&z|w<>*?#()~"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto quoted = quotedExecArgument(path);
        ASSERT_TRUE(quoted);
        EXPECT_TRUE(quoted->startsWith(u'"') && quoted->endsWith(u'"'));
        EXPECT_FALSE(quoted->contains(u'\n'));
        const QByteArray file = "[Desktop Entry]\nType=Application\nName=X\nExec=" + quoted->toUtf8() + "\n";
        const auto entry = DesktopEntry::parse(file, QStringLiteral("x.desktop"), QString());
        ASSERT_TRUE(entry);
        EXPECT_EQ(execProgramPath(*entry), path);
    }
}

TEST(DesktopEntryExec, TextsThatCannotBeQuotedSafelyAreRefused)
{
    for (const QString& text : {QString(), QStringLiteral("/a\nExec=/bin/sh"), QStringLiteral("/a\tb"),
                                QStringLiteral("/a\rb"), QString(QStringLiteral("/a")) + QChar(0x7f), QStringLiteral("/a\x1b")})
        EXPECT_FALSE(quotedExecArgument(text)) << text.toStdString();
}

} // namespace
} // namespace kelmar
