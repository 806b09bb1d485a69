/*
 * Routes Qt's log messages into the single live CapturedLog through a process-wide atomic pointer,
 * because the static message handler has no object of its own. Each line is appended under that
 * log's mutex, so readers on other threads see whole lines.
 */
#include "support/captured_log.h"

#include <atomic>

namespace kelmar::testing {
namespace {

std::atomic<CapturedLog*> capturingLog{nullptr};

} // namespace

CapturedLog::CapturedLog()
{
    capturingLog = this;
    // The pointer is set before the handler is installed, so the first message already finds a
    // log.
    previous_ = qInstallMessageHandler(&CapturedLog::record);
}

CapturedLog::~CapturedLog()
{
    qInstallMessageHandler(previous_);
    capturingLog = nullptr;
}

void CapturedLog::record(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    CapturedLog* log = capturingLog;
    // Messages that arrive after the destructor has cleared the pointer are dropped.
    if (!log)
        return;
    std::lock_guard lock(log->mutex_);
    log->lines_.append(QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") + message);
}

QStringList CapturedLog::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

QStringList CapturedLog::linesContaining(const QString& text) const
{
    std::lock_guard lock(mutex_);
    return lines_.filter(text);
}

void CapturedLog::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace kelmar::testing
