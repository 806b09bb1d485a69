// Checks that the translation tables cover every text the code marks for translation.
//   kelmar-translation-checker --resources <resources folder> <source folder>...
// Prints one line per problem and exits with status 1 when there is any.
#include "translation_checker.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString resources;
    QStringList sources;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--resources") && i + 1 < arguments.size())
            resources = arguments[++i];
        else
            sources << arguments[i];
    }
    if (resources.isEmpty() || sources.isEmpty()) {
        std::fprintf(stderr, "usage: kelmar-translation-checker --resources <folder> <source folder>...\n");
        return 2;
    }

    const auto report = kelmar::translation::checkTranslations(resources, sources);
    for (const QString& problem : report.problems)
        std::printf("%s\n", problem.toUtf8().constData());
    std::printf("Translation check: %d texts and messages, %d tables, %d audit keys, %d problems.\n",
                report.usedKeys, report.tables, report.auditKeys, static_cast<int>(report.problems.size()));
    return report.problems.isEmpty() ? 0 : 1;
}
