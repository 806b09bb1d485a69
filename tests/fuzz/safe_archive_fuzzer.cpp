// ZIP archives of downloaded updates, unpacked by the one safe extractor.
// Properties: extract() refuses whatever list() refuses; whatever happens, nothing is
// written beside the destination folder, and no link inside it leads out of it.

#include "fuzz_support.h"

#include "platform/safe_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Every link below the folder, by its written target and by where the system resolves it.
void checkLinksStayInside(const QString& destination)
{
    const QString realDestination = QFileInfo(destination).canonicalFilePath();
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        FUZZ_CHECK(::lstat(QFile::encodeName(path).constData(), &info) == 0);
        if (!S_ISLNK(info.st_mode))
            continue;
        // Qt gives the target as an absolute path, resolved from the link's folder.
        const QString target = QFile::symLinkTarget(path);
        FUZZ_CHECK(isInside(QDir::cleanPath(target), destination));
        char resolved[PATH_MAX];
        if (::realpath(QFile::encodeName(path).constData(), resolved))
            FUZZ_CHECK(isInside(QFile::decodeName(resolved), realDestination));
    }
}

} // namespace

KELMAR_FUZZ_HARNESS(safe_archive)
{
    using namespace kelmar;
    const QString folder = fuzz::freshFolder(QStringLiteral("archive"));
    const QString archivePath = folder + QStringLiteral("/update.zip");
    const QString destination = folder + QStringLiteral("/unpacked");
    {
        QFile archive(archivePath);
        FUZZ_CHECK(archive.open(QIODevice::WriteOnly));
        FUZZ_CHECK(archive.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    FUZZ_CHECK(QDir().mkpath(destination));

    SafeArchiveRules rules;
    rules.requiredTopLevelSuffix = size > 0 && (data[size - 1] & 1) ? QString() : QStringLiteral(".app");
    rules.maximumEntries = 500;
    rules.maximumTotalBytes = 8 << 20;

    const auto listed = SafeArchive::list(archivePath, rules);
    const auto extracted = SafeArchive::extract(archivePath, destination, rules);
    if (!listed)
        FUZZ_CHECK(!extracted);
    if (!extracted)
        FUZZ_CHECK(!extracted.error().description().isEmpty());

    // Nothing beside the destination, here or one folder up.
    const QStringList around = QDir(fuzz::processFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(around == (QStringList{QStringLiteral("archive"), QStringLiteral("cache"), QStringLiteral("config"),
                                      QStringLiteral("data"), QStringLiteral("home"), QStringLiteral("tmp")}));
    const QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(beside == (QStringList{QStringLiteral("unpacked"), QStringLiteral("update.zip")}));
    checkLinksStayInside(destination);
    return 0;
}
