#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qlogging.h>

#include <mutex>

namespace kelmar::testing {

// Records what one log category says, from any thread, while it lives (one at a time);
// everything is still passed on to the handler that was installed before.
class RecordedLog final {
public:
    explicit RecordedLog(QByteArray category);
    ~RecordedLog();
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    QStringList lines() const;
    // How many lines contain the text.
    int count(const QString& text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace kelmar::testing
