#pragma once

#include <QObject>
#include <QString>

#include <stop_token>

namespace kelmar {

// What the Drive backup is doing: one operation at a time (sign-in, a sync round,
// listing, a dated backup, a download, a deletion), its one-line status, replaced by
// every operation, and how many identical items the last counting operation found.
class ClipboardDriveActivity final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(int duplicateCount READ duplicateCount NOTIFY duplicateCountChanged)

public:
    explicit ClipboardDriveActivity(QObject* parent = nullptr);

    const QString& status() const { return status_; }
    // An operation that talks to Google or Drive is under way: no other starts.
    bool isSyncing() const { return isSyncing_; }
    int duplicateCount() const { return duplicateCount_; }

    void setStatus(const QString& value);
    void setSyncing(bool value);
    void setDuplicateCount(int value);
    // Whether the operation under way has to end because the connection it started
    // under ended: then it ends without a word (the status says what ended it).
    bool endIfStopped(const std::stop_token& operation);

Q_SIGNALS:
    void statusChanged();
    void isSyncingChanged();
    void duplicateCountChanged();

private:
    QString status_;
    bool isSyncing_ = false;
    int duplicateCount_ = 0;
};

} // namespace kelmar
