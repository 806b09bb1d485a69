#include "platform/keyring_threads.h"

#include <QString>
#include <QThreadPool>

namespace kelmar {

QThreadPool* keyringThreads()
{
    // Deliberately never destroyed: destroying a pool waits for its threads.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("kelmar-keyring-calls"));
        return made;
    }();
    return pool;
}

} // namespace kelmar
