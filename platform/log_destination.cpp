/*
 * Installs a Qt message handler that sends each message to the journal while that works, and
 * otherwise appends a timestamped line to a LogFile. It also copies each message to standard error
 * when install() chose that. All outputs share one Destination behind one mutex. Once the journal
 * refuses a message, the file takes over for the rest of the process. install() must run before
 * any message arrives, because the handler uses the destination without checking it.
 */
#include "platform/log_destination.h"

#include "platform/journal_library.h"
#include "platform/log_file.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/uio.h>
#include <unistd.h>

namespace kelmar::LogDestination {
namespace {

// Where journald listens; without it the session has no journal to write to.
constexpr const char* journalSocket = "/run/systemd/journal/socket";

// journal and file are read and changed under mutex; identifier and standardError are set by
// install() before it puts the handler in place.
struct Destination final {
    const char* identifier = "";
    bool journal = false;
    bool standardError = false;
    std::mutex mutex;
    std::optional<LogFile> file; // made with the first line that goes to it
};

// Made once by install() and never destroyed: messages may come until the very end.
Destination* destination = nullptr;

// Maps Qt levels onto syslog priorities, from debug 7 to fatal 2; any other value falls back to
// info's 6.
int journalPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

bool sendToJournal(QtMsgType type, const QMessageLogContext& context, const QByteArray& category, const QByteArray& text)
{
    const JournalLibrary* library = JournalLibrary::shared();
    if (!library)
        return false;
    // The iovec entries built below point into these buffers, so the vector must stay unchanged
    // until sendv returns.
    std::vector<QByteArray> fields{
        "MESSAGE=" + text,
        "PRIORITY=" + QByteArray::number(journalPriority(type)),
        "SYSLOG_IDENTIFIER=" + QByteArray(destination->identifier),
        "QT_CATEGORY=" + category,
    };
    // Debug builds (or QT_MESSAGELOGCONTEXT) say where a message comes from.
    if (context.file) {
        fields.push_back("CODE_FILE=" + QByteArray(context.file));
        fields.push_back("CODE_LINE=" + QByteArray::number(context.line));
        if (context.function)
            fields.push_back("CODE_FUNC=" + QByteArray(context.function));
    }
    std::vector<iovec> vector;
    for (QByteArray& field : fields)
        vector.push_back({field.data(), static_cast<size_t>(field.size())});
    // sd_journal_sendv returns a negative number on failure, which makes this false.
    return library->sendv(vector.data(), static_cast<int>(vector.size())) >= 0;
}

QByteArray fileLine(QtMsgType type, const QByteArray& category, const QByteArray& text)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Converting to an explicit offset makes the ISO text end in the local UTC offset; the line
    // reads "time identifier[pid] level category: text".
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8() + ' '
        + destination->identifier + '[' + QByteArray::number(::getpid()) + "] " + levelName(type) + ' ' + category
        + ": " + text;
}

void writeToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // qFormatLogMessage applies Qt's message pattern, so the terminal shows Qt's usual format
    // rather than the file's.
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message raised while one is being written (by what writes it) only goes to
    // standard error: anything else would wait for itself.
    thread_local bool writing = false;
    // writing is per thread, so another thread's message still goes through the mutex normally.
    if (writing) {
        writeToStandardError(type, context, message);
        return;
    }
    writing = true;
    if (destination->standardError)
        writeToStandardError(type, context, message);
    // A message without a category is filed under "default".
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArrayLiteral("default");
    const QByteArray text = message.toUtf8();
    {
        const std::lock_guard lock(destination->mutex);
        // A journal that refuses (it went away) is not asked again: the file takes over.
        if (destination->journal && !sendToJournal(type, context, category, text))
            destination->journal = false;
        if (!destination->journal) {
            // The LogFile is made only when the journal is not used, so a process that logs only
            // to the journal never makes one.
            if (!destination->file)
                destination->file.emplace(logFolder());
            // A line the file cannot take still reaches standard error, unless it was already
            // written there above.
            if (!destination->file->append(fileLine(type, category, text)) && !destination->standardError)
                writeToStandardError(type, context, message);
        }
    }
    writing = false;
}

} // namespace

void install(const char* identifier)
{
    // Calling install again reuses the same Destination and only resets its settings.
    if (!destination)
        destination = new Destination;
    destination->identifier = identifier;
    // Decided at install: a writable journal socket means the journal is tried first.
    destination->journal = ::access(journalSocket, W_OK) == 0;
    destination->standardError = ::isatty(STDERR_FILENO) == 1 || qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") == 1;
    qInstallMessageHandler(handleMessage);
}

QString logFolder() { return stateDirectory() + QStringLiteral("/kelmar-clipboard"); }

} // namespace kelmar::LogDestination
