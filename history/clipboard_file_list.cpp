#include "history/clipboard_file_list.h"

namespace kelmar {

QList<QUrl> localFilesOfUriList(const QByteArray& list)
{
    // Some owners end the list with a zero byte, as a C string; Qt's own reading drops it too.
    QByteArray text = list;
    if (text.endsWith('\0'))
        text.chop(1);
    QList<QUrl> files;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(trimmed);
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QString localPathOfFileURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Qt makes "//host/path" of a host, which this system reads as "/host/path".
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return {};
    QUrl here(url);
    here.setHost(QString());
    const QString path = here.toLocalFile();
    // A path that starts with "//" (file:////host/…) is read that way too.
    return path.startsWith(u"//") ? QString() : path;
}

} // namespace kelmar
