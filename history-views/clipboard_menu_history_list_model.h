#pragma once

#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_record_list.h"
#include "history/clipboard_record.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kelmar {

class ClipboardModel;

// The tray panel's list as rows: "Pinned · N" and the pinned records, then "Recent · N"
// and the recent records, each section only while it has records. The records are the
// store's search result. Besides the records, the rows tell which one the pointer is on
// and which one shows the copied pill.
//
// Recent rows are handed to the view in batches as it scrolls (canFetchMore and
// fetchMore), so a long history costs only the rows near the screen. A change that only
// brings new records on top of the recent section (a copy), and drops some at its end
// (the item limit), comes in as those rows; any other change (a search, a pin, a
// deletion) starts again from the store.
class ClipboardMenuHistoryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IsTitleRole = Qt::UserRole + 1, // bool: a section title
        IdRole,                         // the record's id
        HoveredRole,                    // bool
        CopiedRole,                     // bool
        UnsavedRole,                    // bool: not saved yet (the disk is full, or the keyring has no key)
        UnsavedExplanationRole,         // QString: why, as the mark's tooltip says it; empty when saved
    };

    static constexpr int recentRowsInFirstBatch = 30;
    static constexpr int recentRowsPerBatch = 60;

    // One row: a section title (pinnedSectionTitle() or "Recent", an English key, with its
    // count), else a record.
    struct Entry {
        std::optional<QString> title;
        ClipboardRecord record;
        int count = 0;
    };

    explicit ClipboardMenuHistoryListModel(ClipboardModel& store, QObject* parent = nullptr);

    // The key of the pinned section's title ("Pinned" in English): a plural heading,
    // its own entry beside the pin badge of one item.
    static QString pinnedSectionTitle();

    // Reads the store's search result again: the rows that changed, or all of them.
    void refresh();
    // Takes in only a copy (new records on top of the recent section, some gone at its
    // end) as its rows; false, changing nothing, when the store changed otherwise.
    bool takeCopies();
    const std::vector<Entry>& entries() const { return entries_; }
    const ClipboardRecordList& pinnedItems() const { return pinned_; }
    const ClipboardRecordList& recentItems() const { return recent_; }
    const Entry* entryAt(int row) const;
    // The row of the record, or -1 (also while its recent row is not fetched yet).
    int rowOf(const QUuid& id) const;
    // Whether one of these records has a row (in either section), found without a look at
    // every row.
    bool hasRowOfAny(const QList<QUuid>& ids) const;
    // The identity of a row across changes of the list, for its motion: a record's in its
    // section (pinning it makes a new row in the other section), each title's own; and
    // the row that has one now, or -1.
    std::optional<QUuid> motionKeyAt(int row) const;
    int rowOfMotionKey(const QUuid& key) const;

    void setHoveredID(std::optional<QUuid> id);
    void setCopiedID(std::optional<QUuid> id);
    std::optional<QUuid> hoveredID() const { return hoveredID_; }
    std::optional<QUuid> copiedID() const { return copiedID_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Takes the new sections in as rows coming on top of the recent section and going at
    // its end; false (nothing changed) when they differ from this list otherwise.
    bool takeNewOnTop(ClipboardHistorySections& sections);
    void reset(ClipboardHistorySections sections);
    int firstRecentRow() const;
    void rebuildMotionKeys();
    void appendRecent(int count);
    void append(Entry entry);
    void recordChanged(const std::optional<QUuid>& id, int role);

    ClipboardModel& store_;
    ClipboardRecordList pinned_;
    ClipboardRecordList recent_;
    std::vector<Entry> entries_;
    QHash<QUuid, int> rowsByMotionKey_;
    int fetchedRecent_ = 0;
    bool changing_ = false;
    std::optional<QUuid> hoveredID_;
    std::optional<QUuid> copiedID_;
};

} // namespace kelmar
