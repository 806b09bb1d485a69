#include "account/clipboard_account_storage.h"

#include "platform/paths.h"

#include <QDir>

namespace kelmar::ClipboardAccountStorage {

QString directory()
{
    // A relative or empty value would put account files wherever the program was started.
    const QString isolated = qEnvironmentVariable("KELMAR_ISOLATED_DATA_DIRECTORY");
    if (!isolated.isEmpty() && QDir::isAbsolutePath(isolated))
        return QDir(isolated).filePath(QStringLiteral("Kelmar Account"));
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("Kelmar Clipboard History/Kelmar Account"));
}

} // namespace kelmar::ClipboardAccountStorage
