/*
 * Turns the store's pinned and recent records into one flat list of rows for the tray panel: a
 * title row before each non-empty section, then that section's records. refresh first tries
 * takeNewOnTop, which splices new records in above the shown recent rows and trims rows from the
 * end, and falls back to reset, which rebuilds every row. Recent rows after the first batch are
 * added only when the view asks through canFetchMore and fetchMore, and changing_ blocks that
 * while rows are being replaced. rowsByMotionKey_ maps each row's motion key to its row and must
 * be rebuilt whenever rows shift.
 */
#include "history-views/clipboard_menu_history_list_model.h"

#include "translations/clipboard_l10n.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_item_badges.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"

#include <algorithm>

namespace kelmar {
namespace {

// Fixed keys for the two title rows, so each title keeps one identity across rebuilds whatever its
// count or position.
const QUuid menuPinnedTitleKey(0x6b656c6d, 0x6172, 0x4802, 0x80, 0, 0, 0, 0, 0, 0, 1);
const QUuid menuRecentTitleKey(0x6b656c6d, 0x6172, 0x4802, 0x80, 0, 0, 0, 0, 0, 0, 2);

// A record's row in the pinned section: its id with the last byte turned over, so that
// it is another row than the record's recent one.
QUuid pinnedRowKey(QUuid id)
{
    // Flipping the byte is its own inverse, so hasRowOfAny can derive the pinned key from a plain
    // record id.
    id.data4[7] ^= 0xFF;
    return id;
}

std::optional<QUuid> motionKeyOf(const ClipboardMenuHistoryListModel::Entry& entry)
{
    // A title row's key depends only on which section it heads.
    if (entry.title) {
        const bool pinned = *entry.title == ClipboardMenuHistoryListModel::pinnedSectionTitle();
        return pinned ? menuPinnedTitleKey : menuRecentTitleKey;
    }
    // A null id marks an empty placeholder row, a record the store no longer had; it gets no key
    // and never enters rowsByMotionKey_.
    if (entry.record.id.isNull())
        return std::nullopt;
    return entry.record.isPinned ? pinnedRowKey(entry.record.id) : entry.record.id;
}

} // namespace

QString ClipboardMenuHistoryListModel::pinnedSectionTitle()
{
    return KELMAR_TEXT("Pinned|tray section title");
}

ClipboardMenuHistoryListModel::ClipboardMenuHistoryListModel(ClipboardModel& store, QObject* parent)
    : QAbstractListModel(parent), store_(store)
{
    // On an empty model takeNewOnTop always refuses (recent_ is empty), so this first refresh
    // always goes through reset.
    refresh();
    connect(&store_, &ClipboardModel::unsavedItemsChanged, this, [this] {
        // With no rows, index(rowCount() - 1) would be index(-1), so the signal is skipped.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1),
                               {UnsavedRole, UnsavedExplanationRole, Qt::AccessibleDescriptionRole});
    });
}

void ClipboardMenuHistoryListModel::refresh()
{
    // The rows hold their records themselves: the sections need no digests.
    ClipboardHistorySections sections = ClipboardHistorySections::of(store_, {}, ClipboardRecordList::Keeps::identifiers);
    if (!takeNewOnTop(sections))
        reset(std::move(sections));
}

// Unlike refresh, leaves the rows untouched when the change is not a copy, so the caller decides
// what to do instead.
bool ClipboardMenuHistoryListModel::takeCopies()
{
    ClipboardHistorySections sections = ClipboardHistorySections::of(store_, {}, ClipboardRecordList::Keeps::identifiers);
    return takeNewOnTop(sections);
}

void ClipboardMenuHistoryListModel::reset(ClipboardHistorySections sections)
{
    // Views may ask for more rows while handling the reset signals; canFetchMore answers false
    // until the new rows are all in place.
    changing_ = true;
    beginResetModel();
    pinned_ = std::move(sections.pinned);
    recent_ = std::move(sections.recent);
    entries_.clear();
    rowsByMotionKey_.clear();
    fetchedRecent_ = 0;
    if (!pinned_.empty()) {
        // The title carries the section's full size, not the number of rows fetched.
        append({pinnedSectionTitle(), {}, static_cast<int>(pinned_.size())});
        for (ClipboardRecord& record : pinned_.records())
            append({std::nullopt, std::move(record)});
    }
    if (!recent_.empty())
        append({QString(KELMAR_TEXT("Recent")), {}, static_cast<int>(recent_.size())});
    // With 100 recent records this makes 30 rows; fetchMore then adds 60, and then the last 10.
    appendRecent(std::min(static_cast<int>(recent_.size()), recentRowsInFirstBatch));
    endResetModel();
    changing_ = false;
}

int ClipboardMenuHistoryListModel::firstRecentRow() const
{
    // With no pinned records the recent title is row 0 and this is 1; with 3 pinned it is 1 + 3 +
    // 1 = 5. Only meaningful while a recent title row exists.
    return (pinned_.empty() ? 0 : 1 + static_cast<int>(pinned_.size())) + 1;
}

bool ClipboardMenuHistoryListModel::takeNewOnTop(ClipboardHistorySections& sections)
{
    // The pinned rows as they were, and the recent rows the view has below some new
    // records, less some at the end. Records past the rows the view has may have changed
    // in any way: they are read from the new sections when fetched.
    const ClipboardRecordList& recent = sections.recent;
    // A changed pinned count, an empty section on either side, or no fetched recent row leaves
    // nothing to anchor on, so the caller rebuilds.
    if (sections.pinned.size() != pinned_.size() || recent_.empty() || recent.empty() || fetchedRecent_ == 0)
        return false;
    for (size_t index = 0; index < pinned_.size(); ++index)
        if (sections.pinned.idAt(index) != pinned_.idAt(index))
            return false;
    const int firstRecent = firstRecentRow();
    const auto shownID = [this, firstRecent](int index) {
        return entries_[static_cast<size_t>(firstRecent + index)].record.id;
    };
    size_t added = 0;
    // Counts the new records ahead of the first shown recent row. If that row's id is gone, added
    // reaches recent.size(), kept becomes 0 and the rebuild path is taken.
    while (added < recent.size() && recent.idAt(added) != shownID(0))
        ++added;
    // Example: rows show C, B, A (fetchedRecent_ 3) and the new recent list is D, C, B; added is 1
    // and kept is min(2, 3) = 2.
    const size_t kept = std::min(recent.size() - added, static_cast<size_t>(fetchedRecent_));
    if (kept == 0)
        return false;
    for (size_t index = 0; index < kept; ++index)
        if (recent.idAt(added + index) != shownID(static_cast<int>(index)))
            return false;

    pinned_ = std::move(sections.pinned);
    recent_ = std::move(sections.recent);
    // Whoever is told of rows coming or going may ask for more: not before they are all in.
    changing_ = true;
    // The new records' rows on top: the rows below are then the recent section's, as it is now.
    if (added > 0) {
        // New rows go directly under the recent title, above the old first recent row.
        beginInsertRows(QModelIndex(), firstRecent, firstRecent + static_cast<int>(added) - 1);
        std::vector<Entry> rows;
        rows.reserve(added);
        for (size_t index = 0; index < added; ++index)
            rows.push_back({std::nullopt, recent_.at(index).value_or(ClipboardRecord{})});
        entries_.insert(entries_.begin() + firstRecent, std::make_move_iterator(rows.begin()),
                        std::make_move_iterator(rows.end()));
        fetchedRecent_ += static_cast<int>(added);
        // Every row below the insertion moved down by added, so the key map is rebuilt before the
        // view hears of the insert.
        rebuildMotionKeys();
        endInsertRows();
    }
    // The rows of the records that went from the end.
    const int shown = static_cast<int>(added + kept);
    // In the example, fetchedRecent_ is 4 after the insert but shown is 3, so row A goes; recent
    // rows are last, so erasing to the end removes only them.
    if (fetchedRecent_ > shown) {
        beginRemoveRows(QModelIndex(), firstRecent + shown, firstRecent + fetchedRecent_ - 1);
        entries_.erase(entries_.begin() + firstRecent + shown, entries_.end());
        fetchedRecent_ = shown;
        rebuildMotionKeys();
        endRemoveRows();
    }
    changing_ = false;
    // The recent title's count, and the rows whose records changed meanwhile.
    const int title = firstRecent - 1;
    entries_[static_cast<size_t>(title)].count = static_cast<int>(recent_.size());
    Q_EMIT dataChanged(index(title), index(title));
    // Every record row is compared with the new sections, and one that now reads differently takes
    // the new copy and is repainted. Pinned rows sit at row - 1 in pinned_ because the pinned
    // title is row 0.
    for (int row = 0; row < rowCount(); ++row) {
        Entry& entry = entries_[static_cast<size_t>(row)];
        if (entry.title)
            continue;
        const bool pinned = row < title;
        const std::optional<ClipboardRecord> now
            = pinned ? pinned_.at(static_cast<size_t>(row - 1)) : recent_.at(static_cast<size_t>(row - firstRecent));
        if (now && *now != entry.record) {
            entry.record = *now;
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    return true;
}

void ClipboardMenuHistoryListModel::rebuildMotionKeys()
{
    rowsByMotionKey_.clear();
    for (size_t row = 0; row < entries_.size(); ++row)
        if (const std::optional<QUuid> key = motionKeyOf(entries_[row]))
            rowsByMotionKey_.insert(*key, static_cast<int>(row));
}

void ClipboardMenuHistoryListModel::appendRecent(int count)
{
    // A record the store no longer has (it changed and this list is about to be rebuilt)
    // keeps its row, empty, so the row count stays what the view was told.
    for (int index = 0; index < count; ++index)
        append({std::nullopt, recent_.at(static_cast<size_t>(fetchedRecent_ + index)).value_or(ClipboardRecord{})});
    // Advanced only after appending, so each at() above reads the position after the rows already
    // fetched.
    fetchedRecent_ += count;
}

void ClipboardMenuHistoryListModel::append(Entry entry)
{
    // The key maps to entries_.size() before the push, which is the row the entry is about to
    // take.
    if (const std::optional<QUuid> key = motionKeyOf(entry))
        rowsByMotionKey_.insert(*key, static_cast<int>(entries_.size()));
    entries_.push_back(std::move(entry));
}

std::optional<QUuid> ClipboardMenuHistoryListModel::motionKeyAt(int row) const
{
    const Entry* entry = entryAt(row);
    return entry ? motionKeyOf(*entry) : std::nullopt;
}

int ClipboardMenuHistoryListModel::rowOfMotionKey(const QUuid& key) const
{
    return rowsByMotionKey_.value(key, -1);
}

const ClipboardMenuHistoryListModel::Entry* ClipboardMenuHistoryListModel::entryAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return nullptr;
    return &entries_[static_cast<size_t>(row)];
}

bool ClipboardMenuHistoryListModel::hasRowOfAny(const QList<QUuid>& ids) const
{
    return std::any_of(ids.begin(), ids.end(), [this](const QUuid& id) {
        // Tries both keys a record can have, its recent-row key and its pinned-row key, with hash
        // lookups over fetched rows only.
        return rowsByMotionKey_.contains(id) || rowsByMotionKey_.contains(pinnedRowKey(id));
    });
}

int ClipboardMenuHistoryListModel::rowOf(const QUuid& id) const
{
    // Scans in row order, so only fetched rows are found and the first match wins.
    for (size_t row = 0; row < entries_.size(); ++row)
        if (!entries_[row].title && entries_[row].record.id == id)
            return static_cast<int>(row);
    return -1;
}

void ClipboardMenuHistoryListModel::recordChanged(const std::optional<QUuid>& id, int role)
{
    if (!id)
        return;
    const int row = rowOf(*id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {role});
}

void ClipboardMenuHistoryListModel::setHoveredID(std::optional<QUuid> id)
{
    // An unchanged id emits nothing; otherwise the row losing the state and the row gaining it are
    // both repainted.
    if (id == hoveredID_)
        return;
    const std::optional<QUuid> before = hoveredID_;
    hoveredID_ = id;
    recordChanged(before, HoveredRole);
    recordChanged(hoveredID_, HoveredRole);
}

void ClipboardMenuHistoryListModel::setCopiedID(std::optional<QUuid> id)
{
    if (id == copiedID_)
        return;
    const std::optional<QUuid> before = copiedID_;
    copiedID_ = id;
    recordChanged(before, CopiedRole);
    recordChanged(copiedID_, CopiedRole);
}

int ClipboardMenuHistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ClipboardMenuHistoryListModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes from another model, out of range, or with a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = entries_[static_cast<size_t>(index.row())];
    if (role == IsTitleRole)
        return entry.title.has_value();
    if (entry.title) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return ClipboardL10n::string(*entry.title) + ClipboardL10n::format(" · %lld", entry.count);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return entry.record.localizedPreview();
    case Qt::AccessibleTextRole:
        return ClipboardHistoryListModel::accessibleName(entry.record);
    case Qt::AccessibleDescriptionRole:
        return ClipboardHistoryListModel::accessibleDescription(entry.record, store_.isNotSaved(entry.record.id));
    case IdRole:
        return entry.record.id;
    case HoveredRole:
        return hoveredID_ == entry.record.id;
    case CopiedRole:
        return copiedID_ == entry.record.id;
    case UnsavedRole:
        // The unsaved state is read from the store on every call, which is why the constructor
        // only has to announce dataChanged when it changes.
        return store_.isNotSaved(entry.record.id);
    case UnsavedExplanationRole:
        return store_.isNotSaved(entry.record.id) ? ClipboardItemBadges::unsavedExplanation(store_.saveWait()) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags ClipboardMenuHistoryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only records are rows the keyboard lands on; the section titles are passed over.
    const Entry* entry = entryAt(index.row());
    return entry && !entry->title ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

bool ClipboardMenuHistoryListModel::canFetchMore(const QModelIndex& parent) const
{
    // No fetching while rows are being replaced, and none once every recent record has a row.
    return !parent.isValid() && !changing_ && fetchedRecent_ < static_cast<int>(recent_.size());
}

void ClipboardMenuHistoryListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // At most one batch, clipped to what is left: with 100 records and 90 fetched, 10.
    const int more = std::min(recentRowsPerBatch, static_cast<int>(recent_.size()) - fetchedRecent_);
    // Recent rows are last in entries_, so new ones always start at the current end.
    const int first = static_cast<int>(entries_.size());
    changing_ = true;
    beginInsertRows(QModelIndex(), first, first + more - 1);
    appendRecent(more);
    endInsertRows();
    changing_ = false;
}

} // namespace kelmar

#include "moc_clipboard_menu_history_list_model.cpp"
