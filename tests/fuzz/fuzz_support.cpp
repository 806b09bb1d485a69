/*
 * Gives every harness a private process once: a temporary folder kept for the whole run, HOME, the
 * XDG folders and TMPDIR pointed into it, an in-memory keychain and a QCoreApplication.
 * processFolder and freshFolder call prepareProcess themselves, so they work even before
 * LLVMFuzzerInitialize runs. Any setup or scratch-file failure aborts with a message rather than
 * letting a harness run in a half-made home.
 */
#include "fuzz_support.h"

#include "platform/keychain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelmar::fuzz {
namespace {

// Stays null until prepareProcess has made the folder; its being set is the guard that makes later
// calls return at once.
QTemporaryDir* home = nullptr;

} // namespace

void prepareProcess()
{
    if (home)
        return;
    // Kept for the whole run; the folder goes when the process ends normally.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelmar-fuzz-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "The fuzz harness could not make its temporary folder.\n");
        std::abort();
    }
    home = &folder;
    const QByteArray base = QFile::encodeName(folder.path());
    // The subfolders exist before the environment names them.
    for (const char* sub : {"home", "data", "config", "cache", "tmp"})
        QDir().mkpath(folder.path() + QLatin1Char('/') + QLatin1String(sub));
    qputenv("HOME", base + "/home");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("TMPDIR", base + "/tmp");
    Keychain::setShared(std::make_shared<InMemoryKeychain>());

    // Kept static because QCoreApplication holds on to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kelmar-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QString processFolder()
{
    prepareProcess();
    return home->path();
}

QString freshFolder(const QString& name)
{
    QDir folder(processFolder() + QLatin1Char('/') + name);
    // Leftover files from an earlier input would change what the harness reads, so a failed
    // removal stops the run.
    if (folder.exists() && !folder.removeRecursively()) {
        std::fprintf(stderr, "The fuzz harness could not empty its scratch folder.\n");
        std::abort();
    }
    QDir().mkpath(folder.path());
    return folder.path();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure too; for example, 7 of 10 bytes written aborts.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "The fuzz harness could not write its scratch file.\n");
        std::abort();
    }
}

} // namespace kelmar::fuzz

// libFuzzer calls this once before the first input; the replay main does the same.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelmar::fuzz::prepareProcess();
    return 0;
}
