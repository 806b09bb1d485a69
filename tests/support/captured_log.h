#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace kelmar::testing {

// Collects every line the program logs (from any thread) while it exists, each as
// "<category>: <message>", in place of the usual output; the handler before it comes
// back when it goes. One at a time.
class CapturedLog final {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QStringList lines() const;
    // The lines that contain the text.
    QStringList linesContaining(const QString& text) const;
    bool contains(const QString& text) const { return !linesContaining(text).isEmpty(); }
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace kelmar::testing
