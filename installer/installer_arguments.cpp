/*
 * Turns the installer's argument list into one of two requests: an exact four-word recovery form,
 * or an install form of option/value pairs that are gathered into a hash and then checked. Paths
 * are made absolute against the working folder and process numbers go through parsePid. Every
 * rejection returns the same invalidArguments error, so a caller cannot tell which check failed.
 */
#include "installer/installer_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <limits>

namespace kelmar {
namespace {

// Shared shorthand, so that each rejection in this file yields the identical error value.
Unexpected<InstallerError> invalid()
{
    return unexpected(InstallerError::invalidArguments());
}

// A decimal integer with an optional leading "+" or "-", no spaces, that fits 32 bits.
std::optional<qint32> parsePid(const QString& text)
{
    // Works on a view, so dropping the sign makes no copy; for example "-42" gives negative true
    // and digits "42".
    QStringView digits(text);
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    // An empty string or a bare sign is refused here. Eleven digits at most keeps the qint64 sum
    // from overflowing (99,999,999,999 fits easily) while still letting leading zeros through; the
    // 32-bit range check below sets the real bound.
    if (digits.isEmpty() || digits.size() > 11)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // For example, "2147483648" adds up to 2,147,483,648 in 64 bits, which the range check
        // then refuses.
        value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        value = -value;
    // Both limits are inclusive, so "-2147483648" is accepted and "2147483648" is not.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

// A file-system path, made absolute against the working folder.
QString absolutePath(const QString& path)
{
    // A relative path resolves against the process's current folder, and cleanPath folds "." and
    // ".." parts; for example "x/../A.app" run from /home/u becomes /home/u/A.app. Links are not
    // resolved and nothing needs to exist.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

Expected<InstallerCommand, InstallerError> parseInstallerArguments(const QStringList& arguments)
{
    // A list of exactly four words can only be the recovery form; any other four-word list is
    // refused rather than read as options.
    if (arguments.size() == 4) {
        if (arguments[0] != "--recover" || arguments[1] != "1" || arguments[2] != "--app" || arguments[3].isEmpty())
            return invalid();
        return InstallerCommand(RecoveryRequest{absolutePath(arguments[3])});
    }

    // An odd count would leave an option without a value. Fewer than twelve words cannot hold the
    // required options, whose presence is still checked one by one below.
    if (arguments.size() < 12 || arguments.size() % 2 != 0)
        return invalid();
    QHash<QString, QString> options;
    // Each even index is an option name and the next index is its value; the even count keeps i +
    // 1 in range. Names are not checked here, so unknown options are stored and ignored.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        // A repeated option is refused instead of letting the later value win.
        if (options.contains(arguments[i]))
            return invalid();
        options.insert(arguments[i], arguments[i + 1]);
    }

    InstallRequest request;
    // The process to check and end. A number of 0 or less would name a whole process
    // group, or every process, to the system's signal call: such numbers are refused.
    const QString pidOption = options.contains("--manager-pid") ? QStringLiteral("--manager-pid") : QStringLiteral("--parent-pid");
    if (!options.contains(pidOption))
        return invalid();
    const auto pid = parsePid(options.value(pidOption));
    if (!pid || *pid <= 0)
        return invalid();
    request.commandLinePid = *pid;
    // Kept apart from the number itself, because checkedProcess treats commandLinePid as a process
    // to end only when "--parent-pid" was given.
    request.parentPidGiven = options.contains("--parent-pid");
    // An absent or malformed target becomes 0. A negative parsed target is kept as it is, and
    // checkedProcess treats it as a case of its own.
    if (options.contains("--target-pid"))
        request.targetPid = parsePid(options.value("--target-pid")).value_or(0);

    // All seven options must be present, though their values may be empty.
    for (const char* required : {"--archive", "--app", "--backup", "--bundle-id", "--version", "--build", "--team-id"}) {
        if (!options.contains(QLatin1String(required)))
            return invalid();
    }
    request.archivePath = absolutePath(options.value("--archive"));
    request.appPath = absolutePath(options.value("--app"));
    request.backupPath = absolutePath(options.value("--backup"));
    request.bundleID = options.value("--bundle-id");
    request.version = options.value("--version");
    request.build = options.value("--build");
    request.teamID = options.value("--team-id");
    if (options.contains("--sha256"))
        request.sha256 = options.value("--sha256");

    // Checked on the cleaned absolute path, so "Foo.app/" passes. QFileInfo takes the text after
    // the last dot, and the comparison is case-sensitive.
    if (QFileInfo(request.appPath).suffix() != "app")
        return invalid();
    // The backup must sit in the app's own folder, which UpdateTransaction::validatePaths also
    // demands of the journal.
    if (QFileInfo(request.backupPath).path() != QFileInfo(request.appPath).path())
        return invalid();
    return InstallerCommand(std::move(request));
}

} // namespace kelmar
