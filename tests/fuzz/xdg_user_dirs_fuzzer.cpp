// The user's folders as $XDG_CONFIG_HOME/user-dirs.dirs records them (lines such as
// XDG_PICTURES_DIR="$HOME/Pictures"), written by the xdg-user-dirs tool, a settings
// program or the user. The input is the file; it is also tried as one recorded value.
// Properties: each folder is a whole absolute path (no zero character the system would
// stop at), clean, and never the home folder itself.

#include "fuzz_support.h"

#include "platform/paths.h"
#include "platform/xdg_user_dirs.h"

#include <QDir>

namespace {

void checkFolder(const QString& folder, const QString& home)
{
    FUZZ_CHECK(folder.startsWith(u'/'));
    FUZZ_CHECK(!folder.contains(QChar(u'\0')));
    FUZZ_CHECK(QDir::cleanPath(folder) == folder);
    FUZZ_CHECK(folder != home);
}

} // namespace

KELMAR_FUZZ_HARNESS(xdg_user_dirs)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const QString home = homeDirectory();
    static const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    fuzz::writeFile(file, bytes);
    checkFolder(picturesDirectory(), home);
    checkFolder(desktopDirectory(), home);
    checkFolder(userFolderOfRecordedValue(QString::fromUtf8(bytes), home, QStringLiteral("Pictures")), home);
    return 0;
}
