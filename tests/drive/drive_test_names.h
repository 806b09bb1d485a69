#pragma once

#include "history/clipboard_model.h"
#include "history/cloud_clipboard_archive.h"
#include "history/cloud_clipboard_record.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace kelmar::testing {

// The names and markers the backup's files carry in the Drive folder, as a person sees them.
inline const QString mainName = QStringLiteral("Kelmar Clipboard History Backup.json");
inline const QString deletionsName = QStringLiteral("Kelmar Clipboard Deletions.json");
inline const QMap<QString, QString> deltaMarker{{"kelmarClipboardDelta", "1"}};
inline const QMap<QString, QString> archiveMarker{{"kelmarClipboardArchive", "1"}};

// A backed-up text record, made now (with the text as its payload when asked).
inline CloudClipboardRecord textRecord(const QString& text, double createdAt, bool withPayload = false)
{
    CloudClipboardRecord record;
    record.id = QUuid::createUuid();
    record.kind = ClipboardKind::text;
    record.preview = text;
    record.createdAt = Timestamp{createdAt};
    if (withPayload)
        record.payload = text.toUtf8();
    return record;
}

// A backup file's content: these records and tombstones.
inline QByteArray archiveOf(std::vector<CloudClipboardRecord> records, QSet<QUuid> deleted = {})
{
    CloudClipboardArchive archive;
    archive.records = std::move(records);
    archive.deletedIDs = std::move(deleted);
    return archive.encoded();
}

inline void addText(ClipboardModel& model, const QString& text)
{
    model.add(ClipboardKind::text, text, text.toUtf8(), QStringLiteral("txt"));
}

// The history item with this preview (the test fails without one).
inline ClipboardRecord itemNamed(const ClipboardModel& model, const QString& preview)
{
    for (const ClipboardRecord& item : model.items())
        if (item.preview == preview)
            return item;
    ADD_FAILURE() << "no item " << preview.toStdString();
    return {};
}

// The texts of the items a history or a backup holds.
inline QSet<QString> previews(const ClipboardModel& model)
{
    QSet<QString> texts;
    for (const ClipboardRecord& item : model.items())
        texts.insert(item.preview);
    return texts;
}

inline QSet<QString> previews(const std::vector<CloudClipboardRecord>& records)
{
    QSet<QString> texts;
    for (const auto& record : records)
        texts.insert(record.preview);
    return texts;
}

} // namespace kelmar::testing
