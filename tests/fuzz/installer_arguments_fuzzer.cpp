// The update installer's command line, which any local process can hand it. The input is
// the argument list, arguments separated by zero bytes.
// Properties: an accepted install request names a process above 0, absolute paths, an
// application folder ending in ".app" and a backup beside it; a recovery names an
// absolute application path; a refusal is the invalid-arguments error.

#include "fuzz_support.h"

#include "installer/installer_arguments.h"

#include <QDir>
#include <QFileInfo>

KELMAR_FUZZ_HARNESS(installer_arguments)
{
    using namespace kelmar;
    QStringList arguments;
    if (size > 0)
        for (const QByteArray& part : fuzz::inputBytes(data, size).split('\0'))
            arguments.append(QString::fromUtf8(part));

    const auto command = parseInstallerArguments(arguments);
    if (!command) {
        FUZZ_CHECK(command.error() == InstallerError::invalidArguments());
        return 0;
    }
    if (const auto* recovery = std::get_if<RecoveryRequest>(&*command)) {
        FUZZ_CHECK(QDir::isAbsolutePath(recovery->appPath));
        return 0;
    }
    const auto& request = std::get<InstallRequest>(*command);
    FUZZ_CHECK(request.commandLinePid > 0);
    for (const QString* path : {&request.archivePath, &request.appPath, &request.backupPath})
        FUZZ_CHECK(QDir::isAbsolutePath(*path));
    FUZZ_CHECK(request.appPath.endsWith(QStringLiteral(".app")));
    FUZZ_CHECK(QFileInfo(request.backupPath).absolutePath() == QFileInfo(request.appPath).absolutePath());
    return 0;
}
