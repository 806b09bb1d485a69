/*
 * Checks how the folder functions choose where data, caches, settings, runtime and temporary files
 * go, each case run against a temporary home. ScopedVariable sets an XDG variable or TMPDIR for
 * one block and restores it afterwards. The data, cache and config folders take an absolute
 * variable, tidied of extra slashes, and otherwise fall back to the usual folder under the home.
 * The runtime and temporary folders are used only when they are this user's real folder with mode
 * 0700; otherwise another private folder is used.
 */
#include "platform/paths.h"

#include "support/qstring_printer.h"
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable final {
public:
    // Records whether the variable was set at all, not only its value, so an unset variable is
    // unset again rather than left set to empty.
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : name_(name), old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedVariable() { set(old_); }

private:
    // A present value, even an empty one, is put into the environment; only nullopt removes the
    // variable.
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
            // Doubled and trailing slashes are dropped: home + "/elsewhere//below/" comes back as
            // home + "/elsewhere/below".
            const ScopedVariable absolute(row.variable, (home + u"/elsewhere//below/"_s).toUtf8());
            EXPECT_EQ(row.folder(), home + u"/elsewhere/below"_s);
        }
        // A relative path and an empty value both give the usual folder, just as an unset variable
        // does.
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
        // A runtime folder others may read is passed over, and whatever is returned instead gives
        // others no read, write or search access.
        EXPECT_NE(runtimeDirectory(), openRuntime);
        EXPECT_EQ(QFile::permissions(runtimeDirectory()) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    }
    const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(runtimeDirectory(), privateTemporaryDirectory());
}

// Whether a path is a real folder (no link) of this user with mode 0700.
bool isOwnPrivateFolderForTest(const QString& path)
{
    struct stat info {};
    // lstat does not follow links, so a link to a private folder fails the S_ISDIR check.
    // Comparing all of 07777 makes a setuid, setgid or sticky bit fail it too.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

TEST(PathsTest, TheSharedTemporaryFolderIsUsedOnlyWhenItIsThisUsersPrivateFolder)
{
    const QString home = testing::TemporaryHome::path();
    const auto makeFolder = [](const QString& path, mode_t mode) {
        // mkdir's mode is reduced by the umask, so the chmod afterwards sets exactly the mode each
        // row asks for, including modes wider than 0700.
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    const struct {
        const char* name;
        // Prepares what another user (or an accident) left at the shared name; false to skip.
        std::function<bool(const QString& shared, const QString& base)> prepare;
        bool used;
    } rows[] = {
        {"missing", [](const QString&, const QString&) { return true; }, true},
        {"private", [&](const QString& shared, const QString&) { return makeFolder(shared, 0700); }, true},
        {"open to everyone", [&](const QString& shared, const QString&) { return makeFolder(shared, 0777); }, false},
        {"readable by the group", [&](const QString& shared, const QString&) { return makeFolder(shared, 0750); }, false},
        {"a link to a private folder",
         [&](const QString& shared, const QString& base) {
             return makeFolder(base + u"/elsewhere"_s, 0700)
                 && ::symlink(QFile::encodeName(base + u"/elsewhere"_s).constData(), QFile::encodeName(shared).constData()) == 0;
         },
         false},
        {"a file",
         [](const QString& shared, const QString&) {
             QFile file(shared);
             return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
         },
         false},
        {"another user's",
         [&](const QString& shared, const QString&) {
             // Only root can give a folder away; others skip this row.
             return ::geteuid() == 0 && makeFolder(shared, 0700) && ::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0;
         },
         false},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own TMPDIR, so nothing one row leaves behind affects the next.
        const QString base = home + u"/tmp-case-%1"_s.arg(++index);
        ASSERT_TRUE(QDir().mkpath(base));
        const ScopedVariable tmp("TMPDIR", base.toUtf8());
        const QString shared = base + u"/kelmar-clipboard-%1"_s.arg(::geteuid());
        if (!row.prepare(shared, base))
            continue;
        const QString chosen = privateTemporaryDirectory();
        EXPECT_TRUE(isOwnPrivateFolderForTest(chosen)) << chosen.toStdString();
        // Only the missing and private rows expect the shared name itself; in the missing row the
        // call creates it.
        EXPECT_EQ(chosen == shared, row.used) << chosen.toStdString();
        if (row.used)
            continue;
        // Otherwise a fresh folder is made whose name is the shared name plus a dash and more, and
        // it is never the link's target.
        EXPECT_TRUE(chosen.startsWith(shared + u"-"_s)) << chosen.toStdString();
        EXPECT_NE(chosen, base + u"/elsewhere"_s);
        // The fresh folder stays this run's, even once the shared name becomes usable.
        QFile::remove(shared);
        ::rmdir(QFile::encodeName(shared).constData());
        // Removing what stood at the shared name does not change the answer: later calls keep
        // returning the folder chosen first.
        EXPECT_EQ(privateTemporaryDirectory(), chosen);
    }
}

TEST(PathsTest, WithoutARuntimeVariableEveryProcessFindsTheSameRuntimeFolder)
{
    const QString base = testing::TemporaryHome::path() + u"/tmp-taken"_s;
    ASSERT_TRUE(QDir().mkpath(base));
    const ScopedVariable tmp("TMPDIR", base.toUtf8());
    const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
    const QString shared = base + u"/kelmar-clipboard-%1"_s.arg(::geteuid());
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0700), 0);
    // Opened to everyone, so the shared temporary folder cannot serve as the runtime folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);

    // Not a random folder: a second instance must meet the first one's lock.
    const QString runtime = runtimeDirectory();
    EXPECT_NE(runtime, shared);
    // The fallback is a fixed path under the caches folder rather than a fresh random name, so
    // separate processes agree on it; it is private and stays the same across calls.
    EXPECT_EQ(runtime, cachesDirectory() + u"/com.kelmar.clipboard/runtime"_s);
    EXPECT_TRUE(isOwnPrivateFolderForTest(runtime));
    EXPECT_EQ(runtimeDirectory(), runtime);
}

} // namespace
} // namespace kelmar
