#pragma once

#include <QSet>
#include <QUuid>

#include <set>

namespace kelmar {

// The history hands out ordered identifier sets; the backup merges work with QSet.
inline QSet<QUuid> uuidSet(const std::set<QUuid>& ids)
{
    QSet<QUuid> set;
    set.reserve(static_cast<qsizetype>(ids.size()));
    for (const QUuid& id : ids)
        set.insert(id);
    return set;
}

} // namespace kelmar
