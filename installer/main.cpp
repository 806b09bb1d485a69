// KelmarUpdateInstaller: exchanges the application bundle for a verified update, or
// recovers an interrupted exchange. Started only by the application.
#include "installer/kelmar_update_installer.h"
#include "platform/log_destination.h"

#include <QString>
#include <QStringList>

int main(int argc, char** argv)
{
    kelmar::LogDestination::install("KelmarUpdateInstaller");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return kelmar::KelmarUpdateInstaller::main(arguments);
}
