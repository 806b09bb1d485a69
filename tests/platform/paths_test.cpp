#include "platform/paths.h"

#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable final {
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : name_(name), old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedVariable() { set(old_); }

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(PathsTest, BaseFoldersFollowTheXdgVariablesAndIgnoreRelativeOnes)
{
    const QString home = testing::TemporaryHome::path();
    struct Row {
        const char* variable;
        std::function<QString()> folder;
        const char* usual;
    };
    const Row rows[] = {
        {"XDG_DATA_HOME", &applicationSupportDirectory, "/.local/share"},
        {"XDG_CACHE_HOME", &cachesDirectory, "/.cache"},
        {"XDG_CONFIG_HOME", &configDirectory, "/.config"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        {
            const ScopedVariable absolute(row.variable, (home + u"/elsewhere//below/"_s).toUtf8());
            EXPECT_EQ(row.folder(), home + u"/elsewhere/below"_s);
        }
        for (const QByteArray& ignored : {QByteArray("relative/folder"), QByteArray()}) {
            const ScopedVariable unusable(row.variable, ignored);
            EXPECT_EQ(row.folder(), home + QLatin1String(row.usual));
        }
        const ScopedVariable unset(row.variable, std::nullopt);
        EXPECT_EQ(row.folder(), home + QLatin1String(row.usual));
    }
    EXPECT_EQ(homeDirectory(), home);
}

TEST(PathsTest, TheRuntimeFolderIsUsedOnlyWhenItIsPrivate)
{
    const QString home = testing::TemporaryHome::path();
    const QString privateRuntime = home + u"/run-private"_s;
    const QString openRuntime = home + u"/run-open"_s;
    ASSERT_TRUE(QDir().mkpath(privateRuntime));
    ASSERT_TRUE(QDir().mkpath(openRuntime));
    ASSERT_TRUE(QFile::setPermissions(privateRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(openRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", privateRuntime.toUtf8());
        EXPECT_EQ(runtimeDirectory(), privateRuntime);
    }
    {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", openRuntime.toUtf8());
        EXPECT_NE(runtimeDirectory(), openRuntime);
        EXPECT_EQ(QFile::permissions(runtimeDirectory()) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    }
    const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(runtimeDirectory(), privateTemporaryDirectory());
}

} // namespace
} // namespace kelmar
