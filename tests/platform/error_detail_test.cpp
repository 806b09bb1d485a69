/*
 * Checks that ErrorDetail turns library error codes and POSIX error numbers into fixed lower-case
 * phrases, and logs each library's own message under the category the caller passes. A temporary
 * Qt message handler collects those log lines into a static list so the test can compare them.
 * PosixError is checked against the same phrases, and the full phrase list is checked for sentence
 * form and uniqueness.
 */
#include "platform/error_detail.h"
#include "support/qstring_printer.h"

#include "platform/log_categories.h"
#include "platform/posix_error.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// A function-local static lets recordMessage, which must be a plain function pointer with no
// captures, reach the list.
QStringList& loggedLines()
{
    static QStringList lines;
    return lines;
}

// Each line is stored as "category: text". The message type is ignored, so a message at any level
// is counted.
void recordMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    loggedLines() << QString::fromLatin1(context.category) + u": "_s + text;
}

// Each failure a library reports maps to the phrase that says what went wrong; the
// library's own words go to the log, under the caller's category, and nowhere else.
TEST(ErrorDetail, MapsLibraryFailuresToThePhrasesTheTablesTranslate)
{
    struct Case {
        QString shown;
        QString expected;
    };
    loggedLines().clear();
    // The handler must be in place before the cases array is built, because each ErrorDetail call
    // logs while it is constructed.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    // Several different codes share one phrase: refused and host not found both read as "could not
    // be reached", and EILSEQ and -1 both read as a damaged archive. The category argument varies
    // so the log lines can be told apart.
    const Case cases[] = {
        {ErrorDetail::network(QNetworkReply::ConnectionRefusedError, u"Connection refused"_s, lcDrive()),
         u"the server could not be reached"_s},
        {ErrorDetail::network(QNetworkReply::HostNotFoundError, u"Host oauth2.example not found"_s, lcDrive()),
         u"the server could not be reached"_s},
        {ErrorDetail::network(QNetworkReply::TimeoutError, u"Socket operation timed out"_s, lcDrive()),
         u"the connection timed out"_s},
        {ErrorDetail::network(QNetworkReply::SslHandshakeFailedError, u"The host name did not match"_s, lcDrive()),
         u"a secure connection to the server could not be established"_s},
        {ErrorDetail::network(QNetworkReply::ContentNotFoundError, u"Error transferring - server replied: Not Found"_s,
                              lcUpdates()),
         u"the server has nothing at that address"_s},
        {ErrorDetail::network(QNetworkReply::ServiceUnavailableError, u"server replied: Service Unavailable"_s, lcUpdates()),
         u"the server reported a problem of its own"_s},
        {ErrorDetail::network(QNetworkReply::TooManyRedirectsError, u"Too many redirects"_s, lcUpdates()),
         u"the server's answer could not be understood"_s},
        {ErrorDetail::socket(QAbstractSocket::RemoteHostClosedError, u"The remote host closed the connection"_s, lcAccount()),
         u"the server closed the connection"_s},
        {ErrorDetail::socket(QAbstractSocket::NetworkError, u"Network unreachable"_s, lcAccount()),
         u"this computer is not connected to a network"_s},
        {ErrorDetail::socket(QAbstractSocket::AddressInUseError, u"The bound address is already in use"_s, lcDrive()),
         u"the network address is in use or not available"_s},
        {ErrorDetail::file(QFileDevice::PermissionsError, u"Permission denied"_s, lcUpdates()), u"permission was denied"_s},
        {ErrorDetail::file(QFileDevice::WriteError, u"No space left on device"_s, lcUpdates()),
         u"the disk could not be read or written"_s},
        {ErrorDetail::process(QProcess::FailedToStart, u"execve: No such file or directory"_s, lcUpdates()),
         u"the program could not be started"_s},
        {ErrorDetail::process(QProcess::Crashed, u"Process crashed"_s, lcUpdates()), u"the program stopped unexpectedly"_s},
        {ErrorDetail::archive(EILSEQ, u"Unrecognized archive format"_s, lcPlatform()),
         u"the archive is damaged or is not a ZIP archive"_s},
        {ErrorDetail::archive(-1, u"Truncated ZIP file header"_s, lcPlatform()),
         u"the archive is damaged or is not a ZIP archive"_s},
        {ErrorDetail::archive(ENOSPC, u"Write failed"_s, lcPlatform()), u"the disk is full"_s},
    };
    // Restored as soon as the cases exist, so later messages from gtest or other tests stay out of
    // the list.
    qInstallMessageHandler(previous);
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
    // Logged once each, with the library's words and the phrase shown for them.
    ASSERT_EQ(loggedLines().size(), static_cast<qsizetype>(std::size(cases)));
    // This pins the line format, "category: Shown as "phrase" for: library text", using the first
    // case.
    EXPECT_EQ(loggedLines()[0], u"kelmar.drive: Shown as \"the server could not be reached\" for: Connection refused"_s);
    // Index 7 is the RemoteHostClosedError socket case, the only one given lcAccount. Index 16 is
    // the last case, ENOSPC from the archive.
    EXPECT_TRUE(loggedLines()[7].startsWith(u"kelmar.account: "_s)) << loggedLines()[7].toStdString();
    EXPECT_TRUE(loggedLines()[16].endsWith(u"for: Write failed"_s)) << loggedLines()[16].toStdString();
}

TEST(ErrorDetail, SystemErrorNumbersReadAsPhrases)
{
    // Distinct numbers may share one phrase, for example EACCES and EPERM, or ENOSPC and EDQUOT. A
    // number with no phrase of its own, such as 200, reads as "the system reported error 200" and
    // keeps the number.
    const std::pair<int, const char*> cases[] = {
        {EACCES, "permission was denied"},   {EPERM, "permission was denied"},
        {ENOENT, "the file or folder does not exist"}, {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full"},        {EROFS, "the disk is read-only"},
        {EEXIST, "a file or folder of that name already exists"}, {EIO, "the disk could not be read or written"},
        {ENOMEM, "the computer ran out of memory"}, {EMFILE, "too many files are open"},
        {ENAMETOOLONG, "the path cannot be used here"}, {EXDEV, "the path cannot be used here"},
        {ENOTDIR, "it is not a folder"},
        {EBUSY, "the file is in use"},        {ENOTEMPTY, "the folder is not empty"},
        {ETIMEDOUT, "the connection timed out"}, {ECONNREFUSED, "the server could not be reached"},
        {200, "the system reported error 200"},
    };
    for (const auto& [number, phrase] : cases) {
        EXPECT_EQ(ErrorDetail::posix(number), QString::fromUtf8(phrase)) << number;
        // PosixError::text must give exactly the phrase ErrorDetail::posix gives for the same
        // number.
        EXPECT_EQ(PosixError{number}.text(), QString::fromUtf8(phrase)) << number;
    }
    // The system's words stay available for the log.
    EXPECT_FALSE(PosixError{ENOENT}.systemText().isEmpty());
    // systemText carries the system's own wording, which differs from the phrase shown to the
    // user.
    EXPECT_NE(PosixError{ENOENT}.systemText(), PosixError{ENOENT}.text());
}

// Every phrase completes "…: %@": it starts in lower case and ends without a full stop, so
// the message around it reads as one sentence.
TEST(ErrorDetail, EveryPhraseCompletesASentence)
{
    const QStringList phrases = ErrorDetail::phrases();
    // The count is pinned, so adding or removing a phrase fails here until this number is updated.
    EXPECT_EQ(phrases.size(), 29);
    for (const QString& phrase : phrases) {
        EXPECT_TRUE(phrase[0].isLower()) << phrase.toStdString();
        EXPECT_FALSE(phrase.endsWith(u'.')) << phrase.toStdString();
    }
    // Building a set from the list and comparing sizes shows that no phrase appears twice.
    EXPECT_EQ(QSet<QString>(phrases.begin(), phrases.end()).size(), phrases.size());
}

} // namespace
} // namespace kelmar
