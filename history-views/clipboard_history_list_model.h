#pragma once

#include "history-views/clipboard_pro_filter.h"
#include "history-views/clipboard_record_list.h"
#include "history/clipboard_record.h"

#include <QAbstractListModel>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace kelmar {

class ClipboardIdleWarmer;
class ClipboardModel;

// The store's search result split into the pinned and the recent records, each in the
// store's order; `keep`, when given, narrows it further. The lists keep what `keeps` says.
struct ClipboardHistorySections final {
    ClipboardRecordList pinned;
    ClipboardRecordList recent;

    static ClipboardHistorySections of(const ClipboardModel& store,
                                       const std::function<bool(const ClipboardRecord&)>& keep = {},
                                       ClipboardRecordList::Keeps keeps = ClipboardRecordList::Keeps::content);
};

// The history window's list as rows: the PINNED header, the pinned records, the gap
// between the sections, the RECENT header and the recent records, in that order (both
// headers and the gap are always there). The records are the store's search result
// narrowed by the chosen chip. Besides the records, each row tells whether it is the
// selected one, its Ctrl+number (the first nine records, pinned first) and whether its
// "Copied ✓" feedback shows.
//
// Recent rows are handed to the view in batches as it scrolls (canFetchMore and
// fetchMore), so a history of thousands costs only the rows on screen. Pinned rows are
// always all there.
class ClipboardHistoryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { pinnedHeader, pinnedRecord, sectionGap, recentHeader, recentRecord };

    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        IdRole,                      // the record's id
        SelectedRole,                // bool
        ShortcutRole,                // the Ctrl+number, or nothing
        CopiedRole,                  // bool: "Copied ✓" shows
        PinnedRole,                  // bool
        UnsavedRole,                 // bool: not saved yet (the disk is full, or the keyring has no key)
        UnsavedExplanationRole,      // QString: why, as the mark's tooltip says it; empty when saved
    };

    static constexpr int recentRowsInFirstBatch = 20;
    static constexpr int recentRowsPerBatch = 60;

    explicit ClipboardHistoryListModel(ClipboardModel& store, QObject* parent = nullptr);

    // Reads the store's search result again. A change of the items keeps the recent rows
    // the view has fetched (its scroll position stays); a new search starts again with
    // the first batch.
    void refresh(bool keepFetched);
    // Tells the view that every row's texts changed (a new interface language).
    void retranslate();
    ClipboardProFilter filter() const { return filter_; }
    void setFilter(ClipboardProFilter filter);

    // The selection the user made; the shown selection falls back to the first record.
    std::optional<QUuid> selectedID() const { return selectedID_; }
    void setSelectedID(const QUuid& id);
    std::optional<ClipboardRecord> selectedItem() const;
    // The record whose "Copied ✓" shows, or none.
    void setCopiedID(std::optional<QUuid> id);
    std::optional<QUuid> copiedID() const { return copiedID_; }

    // The store's search result under the chip, pinned and recent in the store's order.
    const ClipboardRecordList& pinnedItems() const { return pinned_; }
    const ClipboardRecordList& recentItems() const { return recent_; }
    std::vector<ClipboardRecord> visibleItems() const;
    // The record with that identifier in either section, if any.
    std::optional<ClipboardRecord> recordWithID(const QUuid& id) const;
    // The record with that Ctrl+number (1 to 9), if any.
    std::optional<ClipboardRecord> recordWithShortcut(int number) const;

    RowKind kindAt(int row) const;
    // The record of a record row; nothing for the headers and the gap.
    std::optional<ClipboardRecord> recordAt(int row) const;
    // The identifier of the record a row shows, also after the store changed and before
    // the rows are read again (when recordAt may no longer find it).
    std::optional<QUuid> idAt(int row) const;
    // The row that shows the record, or -1 (also while its recent row is not fetched yet).
    int rowOf(const QUuid& id) const;
    int pinnedHeaderRow() const { return 0; }
    int gapRow() const { return shownPinned_ + 1; }
    int recentHeaderRow() const { return gapRow() + 1; }
    int fetchedRecentCount() const { return fetchedRecent_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // What a screen reader says of a record's row: its name is the row's title (the
    // preview as shown); its description the rest of the row in reading order, each
    // part translated: "Pinned" when pinned, the kind, "Not saved" while it waits for
    // room on the disk, the age and the source.
    static QString accessibleName(const ClipboardRecord& record);
    static QString accessibleDescription(const ClipboardRecord& record, bool unsaved);

Q_SIGNALS:
    // The section counts or the selected record changed.
    void countsChanged();
    void selectionChanged();

private:
    std::optional<int> shortcutOf(int row) const;
    std::optional<QUuid> shownSelectedID() const;
    void emitRecordChanged(const std::optional<QUuid>& id, const QList<int>& roles);

    ClipboardModel& store_;
    // Tells code from the previews on idle turns after the items load or change.
    ClipboardIdleWarmer* codeWarmer_ = nullptr;
    ClipboardProFilter filter_ = ClipboardProFilter::all;
    ClipboardRecordList pinned_;
    ClipboardRecordList recent_;
    // The rows the view has of each section.
    int shownPinned_ = 0;
    int fetchedRecent_ = 0;
    bool changing_ = false;
    std::optional<QUuid> selectedID_;
    std::optional<QUuid> copiedID_;
};

} // namespace kelmar
