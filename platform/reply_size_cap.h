#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace kelmar {

// Keeps a hostile or broken server from making the program hold an answer of any size
// in memory: once a reply announces or delivers more than maximumBytes of body, it is
// aborted. Callers check replyPassedSizeCap() before they look at the reply's error or
// body, and treat such an answer as unreadable.
void capReplySize(QNetworkReply* reply, qint64 maximumBytes);

// Whether capReplySize() stopped this reply.
bool replyPassedSizeCap(const QNetworkReply* reply);

} // namespace kelmar
