/*
 * Tests how DeviceIdentity reads the machine id, product name and OS version from files whose
 * paths are passed in. Each check writes its content to a fresh file under the temporary home.
 * Missing, empty or unusable content yields no value or the given fallback.
 */
#include "platform/device_identity.h"

#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

QString fileWith(const QByteArray& content)
{
    // The counter gives every call its own file. Write errors are not checked.
    static int counter = 0;
    const QString path = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("identity-%1").arg(++counter));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

TEST(DeviceIdentity, MachineIdIsTheFirstLine)
{
    EXPECT_EQ(DeviceIdentity::machineId(fileWith("4c4c4544004235108051b4c04f4e4e32\n")),
              QStringLiteral("4c4c4544004235108051b4c04f4e4e32"));
    // An empty first line yields no id.
    EXPECT_FALSE(DeviceIdentity::machineId(fileWith("\n")));
    EXPECT_FALSE(DeviceIdentity::machineId(QStringLiteral("/nonexistent/machine-id")));
}

TEST(DeviceIdentity, ProductNameIsSafeForAHeader)
{
    const QString fallback = QStringLiteral("Mac");
    EXPECT_EQ(DeviceIdentity::productName(fallback, fileWith("ThinkPad X1 Carbon Gen 9\n")),
              QStringLiteral("ThinkPad X1 Carbon Gen 9"));
    // The CR is removed and the rest kept, so the name can't start a second header line.
    EXPECT_EQ(DeviceIdentity::productName(fallback, fileWith("Evil\rX-Injected: 1\n")), QStringLiteral("EvilX-Injected: 1"));
    // A leading NUL byte leads to the fallback.
    EXPECT_EQ(DeviceIdentity::productName(fallback, fileWith(QByteArray("\0abc", 4))), fallback);
    EXPECT_EQ(DeviceIdentity::productName(fallback, fileWith("   \n")), fallback);
    EXPECT_EQ(DeviceIdentity::productName(fallback, QStringLiteral("/nonexistent/product_name")), fallback);
    // 300 characters are cut to 126.
    EXPECT_EQ(DeviceIdentity::productName(fallback, fileWith(QByteArray(300, 'a'))).size(), 126);
}

TEST(DeviceIdentity, SystemVersionHasThreeNumbers)
{
    // The quotes around VERSION_ID are removed. "22.04" gives 22.4.0 because each part is read as
    // a number, and missing parts become 0. Parts past the third are dropped. A value that isn't a
    // number, or no VERSION_ID at all, gives 0.0.0.
    const std::pair<QByteArray, const char*> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0.0"},
        {"VERSION_ID=22.04\n", "22.4.0"},
        {"VERSION_ID='1.2.3.4'\n", "1.2.3"},
        {"VERSION_ID=rolling\n", "0.0.0"},
        {"NAME=Arch\n", "0.0.0"}};
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(DeviceIdentity::systemVersion(fileWith(content)), QString::fromUtf8(expected)) << content.constData();
    EXPECT_EQ(DeviceIdentity::systemVersion(QStringLiteral("/nonexistent/os-release")), QStringLiteral("0.0.0"));
}

} // namespace
} // namespace kelmar
