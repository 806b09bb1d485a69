/*
 * Fakes clipboard data owned by another application. offer() announces types, optionally with
 * data, and putOnClipboard() hands the object to Qt's clipboard. formats() counts type-list reads,
 * and retrieveData() logs each fetch of an offered type before any blocking delay.
 */
#include "support/foreign_clipboard_content.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

namespace kelmar::testing {

ForeignClipboardContent& ForeignClipboardContent::offer(const QString& type, std::optional<QByteArray> data)
{
    // A type offered again keeps its first place; new data replaces the old.
    if (!types_.contains(type))
        types_.append(type);
    if (data)
        data_.insert(type, *data);
    return *this;
}

ForeignClipboardContent* ForeignClipboardContent::putOnClipboard()
{
    QGuiApplication::clipboard()->setMimeData(this, QClipboard::Clipboard);
    // Lets the clipboard change be processed before the caller goes on.
    QCoreApplication::processEvents();
    return this;
}

QStringList ForeignClipboardContent::formats() const
{
    ++typeListReads_;
    return types_;
}

QVariant ForeignClipboardContent::retrieveData(const QString& type, QMetaType) const
{
    // Like an X11 owner: a type it does not offer is never asked for.
    if (!types_.contains(type))
        return {};
    fetches_.append(type);
    answerLate();
    const auto found = data_.constFind(type);
    if (found == data_.constEnd())
        return {};
    return *found;
}

void ForeignClipboardContent::answerLate() const
{
    if (delayMilliseconds_ > 0)
        QThread::msleep(static_cast<unsigned long>(delayMilliseconds_));
}

} // namespace kelmar::testing
