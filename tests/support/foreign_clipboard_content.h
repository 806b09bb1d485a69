#pragma once

#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::testing {

// Clipboard content as another application offers it: types in the owner's order,
// data that may be missing (announced but not there yet), an answer that can take a
// while, and a record of what readers asked for.
class ForeignClipboardContent final : public QMimeData {
public:
    // Announces a type; a type offered without data answers with nothing.
    ForeignClipboardContent& offer(const QString& type, std::optional<QByteArray> data = std::nullopt);
    // The data of an announced type arrives (or changes).
    void provide(const QString& type, const QByteArray& data) { data_.insert(type, data); }
    // Every data answer takes this long. The reader asks synchronously, so the answer
    // blocks for the whole delay, as a reader waiting on a slow owner would.
    void setAnswerDelay(int milliseconds) { delayMilliseconds_ = milliseconds; }

    int typeListReads() const { return typeListReads_; }
    // The types whose data was asked for, in order, repeats included.
    QStringList fetches() const { return fetches_; }

    // Puts the content on the application's clipboard, which takes it over.
    ForeignClipboardContent* putOnClipboard();

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override { return types_.contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override;

private:
    void answerLate() const;

    QStringList types_;
    QHash<QString, QByteArray> data_;
    int delayMilliseconds_ = 0;
    mutable int typeListReads_ = 0;
    mutable QStringList fetches_;
};

} // namespace kelmar::testing
