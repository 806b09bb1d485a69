#pragma once

#include "history/cloud_clipboard_record.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kelmar {

// The items of the opened backup as a list: every record, or those matching the search
// (preview or source application, ignoring case), in the backup's order. The count of
// all records stays available while a search hides some, and one record at most is
// expanded.
class ClipboardBackupRecordsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,      // the ClipboardKind as int
        DetailRole,    // kind title · date · source, untranslated values
        ExpandedRole,  // bool
        HasPayloadRole // bool
    };

    explicit ClipboardBackupRecordsModel(QObject* parent = nullptr);

    void setRecords(std::vector<CloudClipboardRecord> records);
    void setSearch(const QString& search);
    // The expanded record; a second one replaces the first.
    void setExpandedRecord(std::optional<QUuid> id);
    // Expands the record, or collapses it when it is the expanded one.
    void toggleExpanded(const QUuid& id);

    const std::vector<CloudClipboardRecord>& records() const { return records_; }
    const QString& search() const { return search_; }
    const std::optional<QUuid>& expandedRecord() const { return expanded_; }
    // The records the list shows, in order.
    std::vector<CloudClipboardRecord> filteredRecords() const;
    const CloudClipboardRecord& recordAt(int row) const { return records_.at(static_cast<size_t>(shown_.at(row))); }
    // The row of the expanded record among the shown ones; -1 when none shows.
    int expandedRow() const;

    // "title" of a card: the preview, or the kind's title when the preview is empty.
    static QString cardTitle(const CloudClipboardRecord& record);
    // The card's caption values joined as the label "%@ · %@ · %@" (translated template).
    static QString cardDetail(const CloudClipboardRecord& record, const QLocale& locale);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void expandedRecordChanged();

private:
    void refilter();

    std::vector<CloudClipboardRecord> records_;
    std::vector<int> shown_;
    QString search_;
    std::optional<QUuid> expanded_;
    QLocale locale_;
};

} // namespace kelmar
