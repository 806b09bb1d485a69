// The "text/uri-list" a clipboard owner offers: the files a copy names, of which the
// capture reads pictures. The input is the list.
// Properties: our reading (of what the selection fetcher took) names the same files, in the
// same order, as Qt's (of the clipboard read through Qt); each is a local file; the path
// the capture opens for it is none for another computer's file, else on this computer
// (not "//host/…"), absolute and whole (no zero character the system would stop at), or
// refused without opening anything.

#include "fuzz_support.h"

#include "history/clipboard_copied_file.h"
#include "history/clipboard_file_list.h"

#include <QMimeData>

#include <cerrno>

KELMAR_FUZZ_HARNESS(uri_list)
{
    using namespace kelmar;
    const QByteArray list = fuzz::inputBytes(data, size);
    const QList<QUrl> files = localFilesOfUriList(list);

    QMimeData offered;
    offered.setData(QStringLiteral("text/uri-list"), list);
    QList<QUrl> qtFiles;
    for (const QUrl& url : offered.urls())
        if (url.isLocalFile())
            qtFiles.append(url);
    FUZZ_CHECK(files == qtFiles);

    for (const QUrl& url : files) {
        FUZZ_CHECK(url.isLocalFile());
        // The path the capture opens: none for another computer's file, else absolute and
        // whole, or the reader refuses it before asking the system anything.
        const QString path = localPathOfFileURL(url);
        if (path.isEmpty())
            continue;
        FUZZ_CHECK(!path.startsWith(u"//"));
        if (path.contains(QChar(u'\0')) || !path.startsWith(u'/')) {
            const auto read = readCopiedFile(path, 0);
            FUZZ_CHECK(!read && read.error() == EINVAL);
        }
    }
    return 0;
}
