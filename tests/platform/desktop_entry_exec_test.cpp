#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// Each path is written as an Exec argument into an entry and read back the way a desktop
// reads it: the program comes back unchanged.
TEST(DesktopEntryExec, WrittenProgramsReadBackUnchanged)
{
    const QString paths[] = {
        QStringLiteral("/opt/Kelmar Clipboard.app/Contents/MacOS/KelmarClipboardWatchdog"),
        QStringLiteral("/home/a\"b/it's here/x"),
        QStringLiteral("/home/$HOME/`id`/x"),
        QStringLiteral("/home/back\\slash/and\\\\two"),
        QStringLiteral("/home/100%/%u %f %%"),
        QStringLiteral("/home/50%off/x"),
        QStringLiteral("/home/Zwischenablage ä/剪贴板/x;y&z|w<>*?#()~"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto argument = DesktopEntry::execArgument(path);
        ASSERT_TRUE(argument);
        const QByteArray file = "[Desktop Entry]\nType=Application\nName=X\nExec=" + argument->toUtf8() + "\n";
        const auto entry = DesktopEntry::parse(file, QStringLiteral("x.desktop"), QString());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->program, path);
    }
}

} // namespace
} // namespace kelmar
