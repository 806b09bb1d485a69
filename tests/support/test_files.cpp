/*
 * Small file helpers for tests: writing a file with gtest assertions, reading a whole file, and
 * reading a file's permission bits.
 */
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmar::testing {

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    // ASSERT_* in a void function returns from it at once, so a failed step stops the write.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray testFileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fileModeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file-type bits, so a regular file with st_mode 0100644 gives 0644.
    return static_cast<int>(info.st_mode & 0777);
}

} // namespace kelmar::testing
