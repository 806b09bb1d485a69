// kelmar-install <application folder> <destination folder>
//
// Copies an application folder (e.g. "build/Kelmar Clipboard.app") into the destination
// folder (e.g. ~/Applications) under the same name. The copy is made durably under a
// hidden temporary name beside its final place and then renamed into place without ever
// replacing anything: an existing copy stays untouched, and a failed or interrupted
// install leaves at most the hidden temporary folder, never a half-copied application.
#include "platform/app_bundle.h"
#include "platform/atomic_rename.h"
#include "platform/durable_file.h"
#include "platform/durable_tree_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUuid>

#include <cerrno>
#include <cstdio>

namespace {

int failure(const QString& text)
{
    std::fprintf(stderr, "kelmar-install: %s\n", qUtf8Printable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: kelmar-install <application folder> <destination folder>\n", stderr);
        return 2;
    }
    const QString source = QDir::cleanPath(QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath());
    const QString folder = QDir::cleanPath(QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath());
    const QString name = QFileInfo(source).fileName();
    if (!name.endsWith(QStringLiteral(".app")) || !kelmar::AppBundle::open(source))
        return failure(QStringLiteral("%1 is not an application folder.").arg(source));

    const QString destination = folder + u'/' + name;
    if (kelmar::pathEntryExists(destination))
        return failure(QStringLiteral("%1 already exists and was left as it is. Remove it first to install this build.")
                           .arg(destination));
    if (auto created = kelmar::createPrivateFolder(folder); !created)
        return failure(created.error().description());

    const QString staging = folder + QStringLiteral("/.") + name + QStringLiteral(".installing-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto removeStaging = [&staging] { QDir(staging).removeRecursively(); };
    if (auto copied = kelmar::copyTreeDurably(source, staging); !copied) {
        removeStaging();
        return failure(copied.error().description());
    }
    if (auto renamed = kelmar::renameWithoutReplacing(staging, destination); !renamed) {
        removeStaging();
        if (renamed.error().code == EEXIST)
            return failure(QStringLiteral("%1 appeared meanwhile and was left as it is.").arg(destination));
        return failure(QStringLiteral("%1 could not be put in place: %2").arg(destination, renamed.error().text()));
    }
    if (auto synced = kelmar::syncFolder(folder); !synced)
        return failure(synced.error().description());
    std::printf("Installed %s\n", qUtf8Printable(destination));
    return 0;
}
