#pragma once

// Another program's copies on the X server of DISPLAY, made with xclip, for the
// benchmarks that measure how many of a burst the history keeps.
#include "history/clipboard_record.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <vector>

namespace kelmar::bench {

// One xclip offering a text (or data of another type) until the next owner takes over
// (or it is killed).
inline std::unique_ptr<QProcess> copyWithXclip(const QByteArray& text, const QString& type = QString())
{
    auto xclip = std::make_unique<QProcess>();
    QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")};
    if (!type.isEmpty())
        arguments << QStringLiteral("-t") << type;
    xclip->start(QStandardPaths::findExecutable(QStringLiteral("xclip")), arguments);
    xclip->waitForStarted(5000);
    xclip->write(text);
    while (xclip->bytesToWrite() > 0 && xclip->waitForBytesWritten(5000)) {
    }
    xclip->closeWriteChannel();
    return xclip;
}

// Whether the X clipboard offers this text now (asked with xclip).
inline bool clipboardHolds(const QByteArray& text)
{
    QProcess reader;
    reader.start(QStandardPaths::findExecutable(QStringLiteral("xclip")),
                 {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    return reader.waitForFinished(5000) && reader.readAllStandardOutput() == text;
}

// Copies `texts` one after another, each started 20 ms after the one before holds the
// clipboard, and keeps the owners until `settleMilliseconds` after the last; blocks the
// calling thread (the history's own thread must go on serving its event loop meanwhile).
inline void copyBurstWithXclip(const QStringList& texts, int settleMilliseconds)
{
    std::vector<std::unique_ptr<QProcess>> owners;
    QElapsedTimer pace;
    for (const QString& text : texts) {
        while (pace.isValid() && pace.elapsed() < 20)
            QThread::usleep(500);
        const QByteArray bytes = text.toUtf8();
        owners.push_back(copyWithXclip(bytes));
        QElapsedTimer held;
        held.start();
        while (!clipboardHolds(bytes) && held.elapsed() < 5000)
            QThread::usleep(500);
        pace.start();
    }
    QThread::msleep(static_cast<unsigned long>(settleMilliseconds));
    for (const auto& owner : owners) {
        owner->kill();
        owner->waitForFinished(5000);
    }
}

// How many of the newest unpinned records are the given previews, newest first.
inline int newestInOrder(const std::vector<ClipboardRecord>& records, const QStringList& newestFirst)
{
    std::vector<ClipboardRecord> unpinned;
    for (const ClipboardRecord& record : records)
        if (!record.isPinned)
            unpinned.push_back(record);
    int inOrder = 0;
    for (int i = 0; i < newestFirst.size() && i < int(unpinned.size()); ++i)
        if (unpinned[size_t(i)].preview == newestFirst[i])
            ++inOrder;
    return inOrder;
}

} // namespace kelmar::bench
