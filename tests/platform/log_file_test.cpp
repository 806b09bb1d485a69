#include "platform/log_file.h"

#include "platform/log_destination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar {
namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t logModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Lines of two writers (two programs appending to the same log) go to the file until a
// line would pass the capacity; the full file then becomes the previous one. Nothing
// within the last two files' worth is lost, and neither file ever passes the capacity.
TEST(LogFile, FillsUpToItsCapacityThenKeepsOnePreviousFile)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("state/kelmar-clipboard"));
    constexpr qint64 capacity = 100;
    LogFile application(folder, capacity);
    LogFile watchdog(folder, capacity);
    QList<QByteArray> written;
    for (int i = 0; i < 12; ++i) {
        const QByteArray line = QByteArray(i % 2 ? "watchdog " : "application ") + QByteArray::number(i) + " ....";
        ASSERT_TRUE((i % 2 ? watchdog : application).append(line)) << i;
        written.append(line);
        EXPECT_LE(QFileInfo(application.path()).size(), capacity) << i;
        EXPECT_LE(QFileInfo(application.previousPath()).size(), capacity) << i;
    }
    const QList<QByteArray> kept = (contents(application.previousPath()) + contents(application.path())).split('\n');
    ASSERT_GE(kept.size(), 2);
    QList<QByteArray> lines = kept.mid(0, kept.size() - 1); // after the last line feed
    // The newest lines, in order, none missing between the oldest kept and the last.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines, written.mid(written.size() - lines.size()));
    EXPECT_EQ(logModeOf(folder), 0700u);
    EXPECT_EQ(logModeOf(application.path()), 0600u);
    EXPECT_EQ(logModeOf(application.previousPath()), 0600u);

    // A line longer than a whole file is cut, not refused.
    LogFile small(home.filePath(QStringLiteral("small")), LogFile::longestLine * 4);
    ASSERT_TRUE(small.append(QByteArray(LogFile::longestLine * 2, 'x')));
    EXPECT_EQ(QFileInfo(small.path()).size(), LogFile::longestLine);
}

// A message is one line whatever it holds: a name another program chose (a clipboard
// type, a window title) cannot forge a line of its own or steer the terminal showing it.
TEST(LogFile, WritesEachMessageAsOneLineWithItsControlsEscaped)
{
    QTemporaryDir home;
    LogFile log(home.filePath(QStringLiteral("state")));
    ASSERT_TRUE(log.append("kelmar.history: Read type \"x\n2026-12-16T10:00:00 KelmarClipboard[1] error: forged\r\x1b[2J\x7f\"\n"));
    ASSERT_TRUE(log.append("tabs\tstay"));
    EXPECT_EQ(contents(log.path()),
              "kelmar.history: Read type \"x\\n2026-12-16T10:00:00 KelmarClipboard[1] error: forged\\r\\x1b[2J\\x7f\"\n"
              "tabs\tstay\n");
}

// The log is written only into a folder of this user's that nobody else may enter, and
// never through a link someone put in its place.
TEST(LogFile, WritesNothingThroughALinkAndClosesAnOpenFolder)
{
    QTemporaryDir home;
    const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    const QString linkedFolder = home.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(elsewhere, linkedFolder));
    EXPECT_FALSE(LogFile(linkedFolder).append("through a linked folder"));

    const QString folder = home.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/target"), folder + QLatin1Char('/') + QLatin1String(LogFile::fileName)));
    EXPECT_FALSE(LogFile(folder).append("through a linked file"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/target")));

    const QString open = home.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    LogFile log(open);
    EXPECT_TRUE(log.append("a line"));
    EXPECT_EQ(logModeOf(open), 0700u);
    EXPECT_EQ(contents(log.path()), "a line\n");
}

TEST(LogDestination, TheLogFolderFollowsTheStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(LogDestination::logFolder(), QStringLiteral("/somewhere/state/kelmar-clipboard"));
    qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: ignored
    EXPECT_EQ(LogDestination::logFolder(), QDir::homePath() + QStringLiteral("/.local/state/kelmar-clipboard"));
    qputenv("XDG_STATE_HOME", saved);
}

// Every source folder logs under a category of its own, named after it, so that one
// area can be turned up or looked for in the journal.
TEST(LogCategories, EverySourceFolderHasItsOwn)
{
    const QByteArray table = contents(QStringLiteral(KELMAR_SOURCE_DIR "/tests/layers/allowed_includes.txt"));
    const QByteArray categories = contents(QStringLiteral(KELMAR_SOURCE_DIR "/platform/log_categories.cpp"));
    ASSERT_FALSE(table.isEmpty());
    ASSERT_FALSE(categories.isEmpty());
    int folders = 0;
    for (const QByteArray& line : table.split('\n')) {
        if (line.startsWith('#') || !line.contains(':'))
            continue;
        const QByteArray folder = line.left(line.indexOf(':')).trimmed();
        ++folders;
        EXPECT_TRUE(categories.contains("\"kelmar." + folder + "\"")) << folder.toStdString();
    }
    EXPECT_GE(folders, 16);
}

} // namespace
} // namespace kelmar
