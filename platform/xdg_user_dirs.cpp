#include "platform/xdg_user_dirs.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>

namespace kelmar {
namespace {

// The value of one assignment line, or none when the line is not `KEY="value"`.
std::optional<QString> quotedValue(const QString& line, const QString& key)
{
    const QString prefix = key + QStringLiteral("=\"");
    if (!line.startsWith(prefix) || !line.endsWith(QLatin1Char('"')) || line.size() < prefix.size() + 1)
        return std::nullopt;
    QString value = line.mid(prefix.size(), line.size() - prefix.size() - 1);
    // The tool escapes only quotes and backslashes.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    return unescaped;
}

} // namespace

std::optional<QString> userDirectory(const QString& name)
{
    QFile file(configDirectory() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString key = QStringLiteral("XDG_%1_DIR").arg(name);
    const QString home = homeDirectory();
    std::optional<QString> found;
    // The last assignment counts, as when the shell reads the file.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const auto value = quotedValue(line, key);
        if (!value)
            continue;
        if (*value == QLatin1String("$HOME") || value->startsWith(QLatin1String("$HOME/")))
            found = QDir::cleanPath(home + value->mid(5));
        else if (value->startsWith(QLatin1Char('/')))
            found = QDir::cleanPath(*value);
        else
            found.reset();
    }
    if (found && *found == home)
        return std::nullopt;
    return found;
}

QString picturesDirectory()
{
    return userDirectory(QStringLiteral("PICTURES")).value_or(homeDirectory() + QStringLiteral("/Pictures"));
}

QString desktopDirectory()
{
    return userDirectory(QStringLiteral("DESKTOP")).value_or(homeDirectory() + QStringLiteral("/Desktop"));
}

} // namespace kelmar
