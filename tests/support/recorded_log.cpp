/*
 * Collects the messages of one logging category while passing every message on to the handler
 * installed before. The handler is a plain function, so it reaches the active recorder through a
 * global atomic pointer that the constructor sets and the destructor clears.
 */
#include "support/recorded_log.h"

#include <algorithm>
#include <atomic>

namespace kelmar::testing {
namespace {

std::atomic<RecordedLog*> recordingLog{nullptr};

} // namespace

RecordedLog::RecordedLog(QByteArray category) : category_(std::move(category))
{
    // Set before the handler is installed, so the first message it sees already finds this
    // recorder.
    recordingLog = this;
    previous_ = qInstallMessageHandler(&RecordedLog::handle);
}

RecordedLog::~RecordedLog()
{
    qInstallMessageHandler(previous_);
    recordingLog = nullptr;
}

QStringList RecordedLog::lines() const
{
    const std::lock_guard lock(mutex_);
    return lines_;
}

int RecordedLog::count(const QString& text) const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&text](const QString& line) { return line.contains(text); }));
}

void RecordedLog::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (RecordedLog* log = recordingLog.load()) {
        // Messages without a category are never recorded.
        if (context.category && log->category_ == context.category) {
            const std::lock_guard lock(log->mutex_);
            log->lines_.append(text);
        }
        if (log->previous_)
            log->previous_(type, context, text);
    }
}

} // namespace kelmar::testing
