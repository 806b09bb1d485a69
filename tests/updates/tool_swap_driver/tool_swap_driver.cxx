// Test driver of the tool package swap:
//   kelmar_tool_swap_driver replace <candidate> <destination> <commit-marker>
//       swaps the candidate in; the commit writes the marker file (a stand-in for the
//       installed records) and fails when the marker's folder is missing.
//   kelmar_tool_swap_driver recover-all <folder>
//       recovers every journal of the folder and prints one issue per line.
// The exit status is 0 on success, 1 on a failure (its text on standard error).
#include "updates/tool_package_swap.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments[1] == QLatin1String("replace")) {
        const QString marker = arguments[4];
        const auto commit = [&marker]() -> kelmar::Expected<void, QString> {
            QFile file(marker);
            if (!file.open(QIODevice::WriteOnly))
                return kelmar::unexpected(QStringLiteral("The records could not be saved."));
            file.write("committed\n");
            return {};
        };
        const auto replaced = kelmar::ToolPackageSwap::replace(arguments[2], arguments[3], commit);
        if (!replaced) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(replaced.error().description()));
            return 1;
        }
        std::printf("%s\n", qUtf8Printable(replaced->value_or(QString())));
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("recover-all")) {
        for (const QString& issue : kelmar::ToolPackageSwap::recoverAll(arguments[2]))
            std::printf("%s\n", qUtf8Printable(issue));
        return 0;
    }
    std::fprintf(stderr, "usage: kelmar_tool_swap_driver replace <candidate> <destination> <marker> | recover-all <folder>\n");
    return 2;
}
