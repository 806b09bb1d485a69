#pragma once

#include <QUrl>

namespace kelmar {

// Where a Drive download may be redirected. Google serves some "alt=media" downloads
// from its content hosts; a redirect is followed only over https, without user
// information, to the Drive base's own origin, or to one of Google's hosts:
// www.googleapis.com, content.googleapis.com, drive.google.com, docs.google.com,
// drive.usercontent.google.com and any host below googleusercontent.com. A Drive base on
// the loopback address (a local server) may also redirect to the loopback names.
bool isFollowedDriveRedirect(const QUrl& driveBase, const QUrl& target);

// Whether two addresses share scheme, host and port. The bearer token goes only to the
// origin it was meant for.
bool isSameDriveOrigin(const QUrl& a, const QUrl& b);

} // namespace kelmar
