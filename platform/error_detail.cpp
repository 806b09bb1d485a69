/*
 * Maps failure codes from Qt's network, socket, file and process classes, from libarchive and from
 * errno onto a fixed set of short phrases, each produced by one helper in the anonymous namespace.
 * Each public mapper picks a phrase with a switch. It then passes that phrase and the library's
 * own text to logged, which writes both to the caller's category as a warning and returns the
 * phrase unchanged. posix returns its phrase without logging, and archive reuses it for system
 * error numbers. phrases() calls the same helpers, so every phrase can be checked in one place.
 */
#include "platform/error_detail.h"

#include "platform/message_format.h"

#include <cerrno>
#include <cstring>

namespace kelmar::ErrorDetail {
namespace {

// The phrases, one place for each.
QString serverUnreachable() { return KELMAR_MESSAGE("the server could not be reached"); }
QString timedOut() { return KELMAR_MESSAGE("the connection timed out"); }
QString serverClosed() { return KELMAR_MESSAGE("the server closed the connection"); }
QString notSecure() { return KELMAR_MESSAGE("a secure connection to the server could not be established"); }
QString cancelled() { return KELMAR_MESSAGE("the request was cancelled"); }
QString accessRefused() { return KELMAR_MESSAGE("the server refused access"); }
QString notFound() { return KELMAR_MESSAGE("the server has nothing at that address"); }
QString serverFault() { return KELMAR_MESSAGE("the server reported a problem of its own"); }
QString unreadableAnswer() { return KELMAR_MESSAGE("the server's answer could not be understood"); }
QString networkFault() { return KELMAR_MESSAGE("a network error occurred"); }
QString offline() { return KELMAR_MESSAGE("this computer is not connected to a network"); }
QString addressUnavailable() { return KELMAR_MESSAGE("the network address is in use or not available"); }

QString permissionDenied() { return KELMAR_MESSAGE("permission was denied"); }
QString doesNotExist() { return KELMAR_MESSAGE("the file or folder does not exist"); }
QString diskFull() { return KELMAR_MESSAGE("the disk is full"); }
QString readOnly() { return KELMAR_MESSAGE("the disk is read-only"); }
QString alreadyExists() { return KELMAR_MESSAGE("a file or folder of that name already exists"); }
QString diskFault() { return KELMAR_MESSAGE("the disk could not be read or written"); }
QString outOfMemory() { return KELMAR_MESSAGE("the computer ran out of memory"); }
QString tooManyFiles() { return KELMAR_MESSAGE("too many files are open"); }
QString unusablePath() { return KELMAR_MESSAGE("the path cannot be used here"); }
QString notAFolder() { return KELMAR_MESSAGE("it is not a folder"); }
QString inUse() { return KELMAR_MESSAGE("the file is in use"); }
QString notEmpty() { return KELMAR_MESSAGE("the folder is not empty"); }
// Unlike the other helpers, this one fills in the number, so 1234 gives "the system reported error
// 1234"; phrases() lists its unfilled format instead.
QString systemError(int number) { return englishMessage("the system reported error %lld", number); }

QString damagedArchive() { return KELMAR_MESSAGE("the archive is damaged or is not a ZIP archive"); }

QString programNotStarted() { return KELMAR_MESSAGE("the program could not be started"); }
QString programStopped() { return KELMAR_MESSAGE("the program stopped unexpectedly"); }
QString programTimedOut() { return KELMAR_MESSAGE("the program did not answer in time"); }

// The library's words go only to the log; the phrase is quoted so that its boundaries show there.
QString logged(const QString& phrase, const QString& libraryWords, const QLoggingCategory& log)
{
    // The warning is built only when the category has warnings enabled, and it carries the
    // caller's category name, so it is filtered like the caller's own messages; no file or line is
    // recorded.
    if (log.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, log.categoryName()).warning().noquote()
            << "Shown as" << ('"' + phrase + '"') << "for:" << libraryWords;
    return phrase;
}

} // namespace

QString network(QNetworkReply::NetworkError error, const QString& libraryWords, const QLoggingCategory& log)
{
    QString phrase;
    switch (error) {
    // Even NoError gets the generic network phrase, so this never returns an empty phrase.
    case QNetworkReply::NoError: phrase = networkFault(); break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: phrase = serverUnreachable(); break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: phrase = timedOut(); break;
    case QNetworkReply::RemoteHostClosedError: phrase = serverClosed(); break;
    case QNetworkReply::SslHandshakeFailedError: phrase = notSecure(); break;
    case QNetworkReply::OperationCanceledError: phrase = cancelled(); break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: phrase = offline(); break;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::AuthenticationRequiredError: phrase = accessRefused(); break;
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError: phrase = notFound(); break;
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError: phrase = serverFault(); break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: phrase = unreadableAnswer(); break;
    case QNetworkReply::UnknownNetworkError: phrase = networkFault(); break;
    }
    // The switch has no default, so a code it does not name, or a value outside the enum, leaves
    // phrase empty and falls back to the generic network phrase here.
    if (phrase.isEmpty())
        phrase = networkFault();
    return logged(phrase, libraryWords, log);
}

QString socket(QAbstractSocket::SocketError error, const QString& libraryWords, const QLoggingCategory& log)
{
    QString phrase;
    // Unlike network(), this switch has a default, so every unlisted code becomes the generic
    // network phrase inside the switch itself.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyAuthenticationRequiredError: phrase = serverUnreachable(); break;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError: phrase = timedOut(); break;
    case QAbstractSocket::RemoteHostClosedError: phrase = serverClosed(); break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: phrase = notSecure(); break;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError: phrase = offline(); break;
    case QAbstractSocket::SocketAccessError: phrase = permissionDenied(); break;
    // A socket running out of resources is worded like running out of open files.
    case QAbstractSocket::SocketResourceError: phrase = tooManyFiles(); break;
    case QAbstractSocket::AddressInUseError:
    case QAbstractSocket::SocketAddressNotAvailableError: phrase = addressUnavailable(); break;
    case QAbstractSocket::ProxyProtocolError: phrase = unreadableAnswer(); break;
    default: phrase = networkFault(); break;
    }
    return logged(phrase, libraryWords, log);
}

QString file(QFileDevice::FileError error, const QString& libraryWords, const QLoggingCategory& log)
{
    QString phrase;
    // Only permission and resource errors get phrases of their own: ResourceError reads as a full
    // disk, and every other code, NoError included, reads as a disk fault.
    switch (error) {
    case QFileDevice::PermissionsError: phrase = permissionDenied(); break;
    case QFileDevice::ResourceError: phrase = diskFull(); break;
    case QFileDevice::OpenError:
    case QFileDevice::ReadError:
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
    case QFileDevice::RemoveError:
    case QFileDevice::RenameError:
    case QFileDevice::PositionError:
    case QFileDevice::CopyError:
    case QFileDevice::AbortError:
    case QFileDevice::TimeOutError:
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::NoError: phrase = diskFault(); break;
    }
    // Catches a value outside the enum, which no case names.
    if (phrase.isEmpty())
        phrase = diskFault();
    return logged(phrase, libraryWords, log);
}

QString process(QProcess::ProcessError error, const QString& libraryWords, const QLoggingCategory& log)
{
    QString phrase;
    // A crash and a broken read or write pipe all read as the program stopping unexpectedly.
    switch (error) {
    case QProcess::FailedToStart: phrase = programNotStarted(); break;
    case QProcess::Timedout: phrase = programTimedOut(); break;
    case QProcess::Crashed:
    case QProcess::ReadError:
    case QProcess::WriteError:
    case QProcess::UnknownError: phrase = programStopped(); break;
    }
    if (phrase.isEmpty())
        phrase = programStopped();
    return logged(phrase, libraryWords, log);
}

// EILSEQ, -1, EINVAL and 0 read as a damaged archive, so a failure without a number counts as a
// format problem; any other number goes through posix, so ENOSPC reads as "the disk is full".
QString archive(int archiveErrorNumber, const QString& libraryWords, const QLoggingCategory& log)
{
    // libarchive reports a broken or foreign format as EILSEQ, its other own failures as -1
    // or EINVAL (its private ARCHIVE_ERRNO_* values on Linux); the rest are the system's.
    const bool format = archiveErrorNumber == EILSEQ || archiveErrorNumber == -1 || archiveErrorNumber == EINVAL
        || archiveErrorNumber == 0;
    return logged(format ? damagedArchive() : posix(archiveErrorNumber), libraryWords, log);
}

QString posix(int errorNumber)
{
    // Codes with the same outcome share a phrase: EDQUOT and EFBIG read as a full disk, ENXIO and
    // ENODEV as a missing file or folder, and unlisted numbers fall through to systemError with
    // the raw number.
    switch (errorNumber) {
    case EACCES:
    case EPERM: return permissionDenied();
    case ENOENT:
    case ENXIO:
    case ENODEV: return doesNotExist();
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull();
    case EROFS: return readOnly();
    case EEXIST: return alreadyExists();
    case EIO: return diskFault();
    case ENOMEM: return outOfMemory();
    case EMFILE:
    case ENFILE: return tooManyFiles();
    case ENOTDIR: return notAFolder();
    // Codes that refuse a path because of its kind, its length, a link loop or a cross-device move
    // all read as an unusable path.
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
    case EINVAL: return unusablePath();
    case EBUSY:
    case ETXTBSY: return inUse();
    case ENOTEMPTY: return notEmpty();
    // Errno values from network calls map onto the same phrases that network() and socket() use,
    // so a failure reads the same whichever layer reported it.
    case ETIMEDOUT: return timedOut();
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH: return serverUnreachable();
    case ECONNRESET:
    case EPIPE: return serverClosed();
    case ENETDOWN: return offline();
    default: return systemError(errorNumber);
    }
}

QStringList phrases()
{
    // systemError appears as its raw format because its filled text changes with the number; the
    // other entries call the helpers, so the list follows any change to them.
    return {serverUnreachable(), timedOut(),     serverClosed(),  notSecure(),       cancelled(),
            accessRefused(),     notFound(),     serverFault(),   unreadableAnswer(), networkFault(),
            offline(),           permissionDenied(), doesNotExist(), diskFull(),    readOnly(),
            alreadyExists(),     diskFault(),    outOfMemory(),   tooManyFiles(),    unusablePath(),
            notAFolder(),        inUse(),             notEmpty(),     KELMAR_MESSAGE("the system reported error %lld"),
            damagedArchive(),    programNotStarted(), programStopped(), programTimedOut(),
            addressUnavailable()};
}

} // namespace kelmar::ErrorDetail
