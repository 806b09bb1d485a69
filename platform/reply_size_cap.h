#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace kelmar {

// Keeps a hostile or broken server from making the program hold an answer of any size
// in memory: once a reply announces, or has delivered, more than maximumBytes of body, it
// is aborted. Callers check replyPassedSizeCap() before they look at the reply's error or
// body, and treat such an answer as unreadable.
//
// Qt's HTTP reply holds what its network thread delivers without bound (it ignores the
// read buffer size) and withholds readyRead and downloadProgress for as long as more
// deliveries are queued behind the one at hand: on a busy thread a fast server can pile up
// tens of megabytes before either signal comes. So the reply is also weighed on a short
// timer while it runs, by what it holds plus what its reader has taken out of it.
void capReplySize(QNetworkReply* reply, qint64 maximumBytes);

// For a reader that takes the body out as it comes: adds what it just took, which the cap
// weighs with what the reply still holds.
void countBytesTakenFromReply(QNetworkReply* reply, qint64 bytes);

// Stops the reply as past its cap (for a reader that finds more than it may take). The
// abort waits for the signal being delivered to return.
void stopReplyPastSizeCap(QNetworkReply* reply);

// Whether the reply was stopped past its cap.
bool replyPassedSizeCap(const QNetworkReply* reply);

} // namespace kelmar
