#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace kelmar {

// The local files a "text/uri-list" names, in order: one URL a line (CR LF or LF), white
// space around it ignored, lines starting with "#" are comments, a zero byte ending the list
// is no part of it, and URLs that are not local files are left out. The list comes from whichever program owns the clipboard.
QList<QUrl> localFilesOfUriList(const QByteArray& list);

// The path on this computer of a file URL: empty for any other URL and for a file of
// another computer ("file://host/…"; "localhost" is this one).
QString localPathOfFileURL(const QUrl& url);

} // namespace kelmar
