// The journal a companion tool swap leaves beside the tool (".kelmar-package-<name>.json"),
// which the next start reads to finish or undo the swap. The harness writes the input as
// the journal of "Foo.app" in a Tools folder that holds "Foo.app", "Foo.candidate.app",
// "Foo.previous.app" and a link to a bundle outside; "$TOOLS" in the input stands for
// that folder and "$CANDIDATE_INODE", "$INSTALLED_INODE" and "$PREVIOUS_INODE" for the
// inodes of the three bundles, so that inputs can describe every state of a swap.
// Properties: a journal that is read encodes and decodes back to itself; recovery never
// loses a bundle (every item of the Tools folder but the journal is still there, perhaps
// under another name) and never changes anything outside the Tools folder.

#include "fuzz_support.h"

#include "updates/tool_package_swap.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <sys/stat.h>

namespace {

using namespace kelmar;

quint64 inodeOfEntry(const QString& path)
{
    struct stat status {};
    FUZZ_CHECK(::lstat(QFile::encodeName(path).constData(), &status) == 0);
    return quint64(status.st_ino);
}

// Every entry directly in a folder (links not followed) by name, with its inode.
QMap<QString, quint64> entriesOf(const QString& folder)
{
    QMap<QString, quint64> entries;
    const auto names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        entries.insert(name, inodeOfEntry(folder + QLatin1Char('/') + name));
    return entries;
}

QSet<quint64> inodesOf(const QMap<QString, quint64>& entries)
{
    return QSet<quint64>(entries.cbegin(), entries.cend());
}

void makeBundle(const QString& path)
{
    FUZZ_CHECK(QDir().mkpath(path + QStringLiteral("/Contents")));
    QFile marker(path + QStringLiteral("/Contents/Info.plist"));
    FUZZ_CHECK(marker.open(QIODevice::WriteOnly));
}

} // namespace

KELMAR_FUZZ_HARNESS(tool_package_journal)
{
    QByteArray bytes = fuzz::inputBytes(data, size);
    if (const auto journal = ToolPackageSwap::Journal::decode(bytes)) {
        const auto again = ToolPackageSwap::Journal::decode(journal->encoded());
        FUZZ_CHECK(bool(again));
        FUZZ_CHECK(*again == *journal);
    }

    const QString root = fuzz::freshFolder(QStringLiteral("swap"));
    const QString tools = root + QStringLiteral("/Tools");
    const QString outside = root + QStringLiteral("/outside");
    makeBundle(outside + QStringLiteral("/Outside.app"));
    makeBundle(tools + QStringLiteral("/Foo.app"));
    makeBundle(tools + QStringLiteral("/Foo.candidate.app"));
    makeBundle(tools + QStringLiteral("/Foo.previous.app"));
    FUZZ_CHECK(QFile::link(QStringLiteral("../outside/Outside.app"), tools + QStringLiteral("/Out.app")));

    bytes.replace("$TOOLS", QFile::encodeName(tools));
    bytes.replace("$CANDIDATE_INODE", QByteArray::number(inodeOfEntry(tools + QStringLiteral("/Foo.candidate.app"))));
    bytes.replace("$INSTALLED_INODE", QByteArray::number(inodeOfEntry(tools + QStringLiteral("/Foo.app"))));
    bytes.replace("$PREVIOUS_INODE", QByteArray::number(inodeOfEntry(tools + QStringLiteral("/Foo.previous.app"))));
    const QString journalPath = ToolPackageSwap::journalPath(tools + QStringLiteral("/Foo.app"));
    {
        QFile journal(journalPath);
        FUZZ_CHECK(journal.open(QIODevice::WriteOnly));
        FUZZ_CHECK(journal.write(bytes) == bytes.size());
    }

    const auto rootBefore = entriesOf(root);
    const auto outsideBefore = entriesOf(outside);
    const auto outsideBundleBefore = entriesOf(outside + QStringLiteral("/Outside.app"));
    auto toolsBefore = entriesOf(tools);
    toolsBefore.remove(QFileInfo(journalPath).fileName());

    const auto recovered = ToolPackageSwap::recover(journalPath);
    if (!recovered)
        FUZZ_CHECK(!recovered.error().description().isEmpty());

    FUZZ_CHECK(entriesOf(root) == rootBefore);
    FUZZ_CHECK(entriesOf(outside) == outsideBefore);
    FUZZ_CHECK(entriesOf(outside + QStringLiteral("/Outside.app")) == outsideBundleBefore);
    auto toolsAfter = entriesOf(tools);
    toolsAfter.remove(QFileInfo(journalPath).fileName());
    FUZZ_CHECK(inodesOf(toolsAfter) == inodesOf(toolsBefore));
    return 0;
}
