/*
 * Turns the store's search result, narrowed by the chosen chip, into one flat list of rows: the
 * PINNED header, the pinned records, a gap, the RECENT header and the recent records. refresh()
 * rebuilds both sections through ClipboardHistorySections::of and tells the view which rows went,
 * changed or came. shownPinned_ and fetchedRecent_ count the rows the view already has, and every
 * row number is derived from them, so they must only move between the matching begin and end
 * calls. Recent rows beyond the first batch arrive through fetchMore. The selected and copied
 * marks are kept as ids and sent again as single-row changes.
 */
#include "history-views/clipboard_history_list_model.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "history-views/clipboard_item_badges.h"
#include "history-views/clipboard_relative_time.h"
#include "history/clipboard_idle_warmer.h"
#include "history/clipboard_model.h"

#include <algorithm>

namespace kelmar {

ClipboardHistoryListModel::ClipboardHistoryListModel(ClipboardModel& store, QObject* parent)
    : QAbstractListModel(parent), store_(store)
{
    // No view can be attached yet, so this only fills pinned_, recent_ and the first batch of
    // recent rows.
    refresh(false);
    // The first pick of the Code chip would run the code detection over every item in
    // one frame.
    const ClipboardModel& items = store_;
    // The getter returns a reference to the store's own vector, so each time the warmer asks it
    // sees the items as they are then, not as they were here.
    codeWarmer_ = new ClipboardIdleWarmer([&items]() -> const std::vector<ClipboardRecord>& { return items.items(); },
                                          warmCodeVerdicts, codeVerdictsPerWarmSlice, this);
    // Every change of the items starts the warmer again; the start call below covers the items
    // already loaded.
    connect(&store_, &ClipboardModel::itemsChanged, codeWarmer_, &ClipboardIdleWarmer::start);
    codeWarmer_->start();
    // Only while items wait to be saved and when they are: every row is looked at.
    connect(&store_, &ClipboardModel::unsavedItemsChanged, this, [this] {
        // The header and gap rows fall inside the range, but they answer no value for these roles,
        // so only record rows really change for the view.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1),
                               {UnsavedRole, UnsavedExplanationRole, Qt::AccessibleDescriptionRole});
    });
}

QString ClipboardHistoryListModel::accessibleName(const ClipboardRecord& record)
{
    return record.localizedPreview();
}

QString ClipboardHistoryListModel::accessibleDescription(const ClipboardRecord& record, bool unsaved)
{
    QStringList parts;
    if (record.isPinned)
        parts << ClipboardL10n::string("Pinned|item badge");
    parts << ClipboardL10n::string(title(record.kind));
    if (unsaved)
        parts << ClipboardL10n::string("Not saved");
    parts << ClipboardRelativeTime::text(record.createdAt.toDateTime(), ClipboardLanguage::storedCode());
    // A source that is absent or empty adds no part, so no empty item or extra separator appears.
    if (record.sourceApp && !record.sourceApp->isEmpty())
        parts << *record.sourceApp;
    // parts always holds at least the kind's title, so takeFirst never meets an empty list. Each
    // further part is joined through the translated "%@, %@" pattern: a pinned, saved record
    // without a source grows "Pinned", then "Pinned, <kind>", then "Pinned, <kind>, <age>".
    QString description = parts.takeFirst();
    for (const QString& part : std::as_const(parts))
        description = ClipboardL10n::format("%@, %@", description, part);
    return description;
}

ClipboardHistorySections ClipboardHistorySections::of(const ClipboardModel& store,
                                                     const std::function<bool(const ClipboardRecord&)>& keep,
                                                     ClipboardRecordList::Keeps keeps)
{
    // The positions index store.items(); keep only removes positions, so the store's order
    // survives the narrowing.
    std::vector<std::size_t> positions = store.filteredPositions();
    const std::vector<ClipboardRecord>& items = store.items();
    if (keep)
        std::erase_if(positions, [&](std::size_t position) { return !keep(items[position]); });
    // Sized exactly: the lists hold thousands of records for as long as a list lives.
    const auto pinnedCount = std::count_if(positions.begin(), positions.end(),
                                           [&items](std::size_t position) { return items[position].isPinned; });
    ClipboardHistorySections sections{ClipboardRecordList(store, keeps), ClipboardRecordList(store, keeps)};
    sections.pinned.reserve(static_cast<size_t>(pinnedCount));
    // This cannot wrap, since pinnedCount counts a subset of positions.
    sections.recent.reserve(positions.size() - static_cast<size_t>(pinnedCount));
    // Each position goes to exactly one section and keeps the order it came in, so both sections
    // stay in the store's order.
    for (const std::size_t position : positions)
        (items[position].isPinned ? sections.pinned : sections.recent).append(position);
    return sections;
}

void ClipboardHistoryListModel::retranslate()
{
    // No roles named: the rows' heights are measured again, as their texts' widths change.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ClipboardHistoryListModel::refresh(bool keepFetched)
{
    // This is built before anything changes, while pinned_ and recent_ still describe the rows the
    // view has.
    auto [pinned, recent] = ClipboardHistorySections::of(
        store_, [this](const ClipboardRecord& record) { return passes(record, filter_); });
    // This is read from the old lists, so a move of the shown selection caused by this refresh can
    // be told at the end.
    const std::optional<QUuid> selectedBefore = shownSelectedID();
    const int pinnedBefore = static_cast<int>(pinned_.size());
    const int recentBefore = static_cast<int>(recent_.size());

    // Each section changes in three steps, so that no row changes in the same step as
    // rows come or go: the rows no longer needed go, the rows that stay take their new
    // records, the new rows come. The headers and the gap keep their rows throughout.
    const int pinnedCount = static_cast<int>(pinned.size());
    // For example, with 5 pinned rows shown and 3 now, rows 4 to 5 go. pinned_ still holds the old
    // list while they go, so the rows that remain still read their old records.
    if (pinnedCount < shownPinned_) {
        changing_ = true;
        beginRemoveRows(QModelIndex(), 1 + pinnedCount, shownPinned_);
        shownPinned_ = pinnedCount;
        endRemoveRows();
        changing_ = false;
    }
    // The comparison is made before the move. When the lists differ at all, every pinned row that
    // stayed is marked changed in one range.
    const bool pinnedChanged = pinned != pinned_;
    pinned_ = std::move(pinned);
    if (pinnedChanged && shownPinned_ > 0)
        Q_EMIT dataChanged(index(1), index(shownPinned_));
    // The new rows already read the new list, which is in pinned_ by now.
    if (pinnedCount > shownPinned_) {
        changing_ = true;
        beginInsertRows(QModelIndex(), 1 + shownPinned_, pinnedCount);
        shownPinned_ = pinnedCount;
        endInsertRows();
        changing_ = false;
    }

    // For example, say the view had fetched 80 recent rows. A change of items (keepFetched) wants
    // 80, and a new search wants 20. Either is then cut to the records there are, so 50 records
    // give 50 rows.
    const int wanted = keepFetched ? std::max(fetchedRecent_, recentRowsInFirstBatch) : recentRowsInFirstBatch;
    const int fetched = std::min(static_cast<int>(recent.size()), wanted);
    // This is computed after the pinned steps: shownPinned_ already has its new value, so the
    // recent rows start right after the RECENT header's new row.
    const int firstRecent = recentHeaderRow() + 1;
    // Rows are taken off the end of the fetched rows, so the rows that stay keep their numbers.
    if (fetched < fetchedRecent_) {
        changing_ = true;
        beginRemoveRows(QModelIndex(), firstRecent + fetched, firstRecent + fetchedRecent_ - 1);
        fetchedRecent_ = fetched;
        endRemoveRows();
        changing_ = false;
    }
    const bool recentChanged = recent != recent_;
    recent_ = std::move(recent);
    if (recentChanged && fetchedRecent_ > 0)
        Q_EMIT dataChanged(index(firstRecent), index(firstRecent + fetchedRecent_ - 1));
    if (fetched > fetchedRecent_) {
        changing_ = true;
        beginInsertRows(QModelIndex(), firstRecent + fetchedRecent_, firstRecent + fetched - 1);
        fetchedRecent_ = fetched;
        endInsertRows();
        changing_ = false;
    }

    // Headers show the counts; the Ctrl+numbers and the selection follow the new order.
    if (pinnedBefore != static_cast<int>(pinned_.size()) || recentBefore != static_cast<int>(recent_.size())) {
        // Both headers are sent again when either count moves, even if only one of them changed.
        Q_EMIT dataChanged(index(pinnedHeaderRow()), index(pinnedHeaderRow()));
        Q_EMIT dataChanged(index(recentHeaderRow()), index(recentHeaderRow()));
        Q_EMIT countsChanged();
    }
    // The fallback to the first record can move the shown selection without any change to
    // selectedID_. For example, this happens when the first pinned record goes while the user had
    // chosen none.
    if (shownSelectedID() != selectedBefore) {
        emitRecordChanged(shownSelectedID(), {SelectedRole});
        Q_EMIT selectionChanged();
    }
}

void ClipboardHistoryListModel::setFilter(ClipboardProFilter filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    // A new chip starts the recent rows from the first batch again; the scroll position is not
    // kept.
    refresh(false);
}

std::optional<QUuid> ClipboardHistoryListModel::shownSelectedID() const
{
    // This is the chosen record if it is still in either section, otherwise the fallback of
    // selectedItem.
    const std::optional<ClipboardRecord> shown = selectedItem();
    return shown ? std::optional<QUuid>(shown->id) : std::nullopt;
}

std::optional<ClipboardRecord> ClipboardHistoryListModel::selectedItem() const
{
    // recordWithID searches both whole sections, so a chosen recent record still counts while its
    // row is not fetched. The fallback is the first pinned record, then the first recent one; the
    // result is nothing only when both sections are empty.
    if (selectedID_)
        if (std::optional<ClipboardRecord> selected = recordWithID(*selectedID_))
            return selected;
    if (!pinned_.empty())
        return pinned_.at(0);
    if (!recent_.empty())
        return recent_.at(0);
    return std::nullopt;
}

void ClipboardHistoryListModel::setSelectedID(const QUuid& id)
{
    const std::optional<QUuid> before = shownSelectedID();
    // selectedID_ is stored even when the shown selection stays. For example, choosing the record
    // the fallback already showed sends no signal.
    selectedID_ = id;
    const std::optional<QUuid> after = shownSelectedID();
    if (before == after)
        return;
    // Both the row losing the mark and the row gaining it are sent; emitRecordChanged skips either
    // one when it is not a row the view has.
    emitRecordChanged(before, {SelectedRole});
    emitRecordChanged(after, {SelectedRole});
    Q_EMIT selectionChanged();
}

void ClipboardHistoryListModel::setCopiedID(std::optional<QUuid> id)
{
    if (id == copiedID_)
        return;
    const std::optional<QUuid> before = copiedID_;
    copiedID_ = id;
    emitRecordChanged(before, {CopiedRole});
    emitRecordChanged(copiedID_, {CopiedRole});
}

void ClipboardHistoryListModel::emitRecordChanged(const std::optional<QUuid>& id, const QList<int>& roles)
{
    // rowOf finds only pinned rows shown and recent rows fetched. A record without such a row gets
    // no signal and reads its current state when the view fetches it.
    if (!id)
        return;
    const int row = rowOf(*id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), roles);
}

std::vector<ClipboardRecord> ClipboardHistoryListModel::visibleItems() const
{
    // The store's order: pinned and recent records interleave there as they were found.
    std::vector<ClipboardRecord> visible;
    // This reserves exactly the number of records that pass the chip below.
    visible.reserve(pinned_.size() + recent_.size());
    for (const ClipboardRecord& record : store_.filteredItems())
        if (passes(record, filter_))
            visible.push_back(record);
    return visible;
}

std::optional<ClipboardRecord> ClipboardHistoryListModel::recordWithID(const QUuid& id) const
{
    for (const ClipboardRecordList* section : {&pinned_, &recent_})
        if (const auto index = section->indexOf(id))
            return section->at(*index);
    return std::nullopt;
}

std::optional<ClipboardRecord> ClipboardHistoryListModel::recordWithShortcut(int number) const
{
    if (number < 1 || number > 9)
        return std::nullopt;
    // Positions run over all of pinned_ and then all of recent_, not only the fetched rows. With 3
    // pinned records, number 5 is position 4, which is recent_.at(1). The subtraction below cannot
    // wrap, because position is at least pinned_.size() there.
    const size_t position = static_cast<size_t>(number - 1);
    if (position < pinned_.size())
        return pinned_.at(position);
    if (position - pinned_.size() < recent_.size())
        return recent_.at(position - pinned_.size());
    return std::nullopt;
}

ClipboardHistoryListModel::RowKind ClipboardHistoryListModel::kindAt(int row) const
{
    // The order of these checks matters. With 2 pinned rows, rows 1 to 2 are pinned records, row 3
    // is the gap, row 4 is the RECENT header, and rows 5 on are recent records.
    if (row == pinnedHeaderRow())
        return RowKind::pinnedHeader;
    if (row < gapRow())
        return RowKind::pinnedRecord;
    if (row == gapRow())
        return RowKind::sectionGap;
    if (row == recentHeaderRow())
        return RowKind::recentHeader;
    return RowKind::recentRecord;
}

std::optional<ClipboardRecord> ClipboardHistoryListModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    // Only the rows the view has are records: a section may hold more than it shows
    // while it changes.
    switch (kindAt(row)) {
    case RowKind::pinnedRecord:
        // Row 1 is the first pinned record, so row − 1 is its place in pinned_.
        return pinned_.at(static_cast<size_t>(row - 1));
    case RowKind::recentRecord:
        return recent_.at(static_cast<size_t>(row - recentHeaderRow() - 1));
    default:
        return std::nullopt;
    }
}

std::optional<QUuid> ClipboardHistoryListModel::idAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    switch (kindAt(row)) {
    case RowKind::pinnedRecord:
        // The section gives the id alone, without building a ClipboardRecord.
        return pinned_.idAt(static_cast<size_t>(row - 1));
    case RowKind::recentRecord:
        return recent_.idAt(static_cast<size_t>(row - recentHeaderRow() - 1));
    default:
        return std::nullopt;
    }
}

int ClipboardHistoryListModel::rowOf(const QUuid& id) const
{
    // Only the rows the view has are scanned. For example, with 2 pinned rows, recent position 0
    // is at row 2 + 2 + 1 = 5.
    for (int position = 0; position < shownPinned_; ++position)
        if (pinned_.idAt(static_cast<size_t>(position)) == id)
            return position + 1;
    for (int position = 0; position < fetchedRecent_; ++position)
        if (recent_.idAt(static_cast<size_t>(position)) == id)
            return recentHeaderRow() + 1 + position;
    return -1;
}

std::optional<int> ClipboardHistoryListModel::shortcutOf(int row) const
{
    // Pinned first, then recent: the first nine records of that order get 1 to 9.
    int position = -1;
    // With 2 pinned rows, row 6 is recent position 1, giving 2 + 6 − 4 − 1 = 3 and so Ctrl+4.
    // Headers and the gap keep −1 and get no number.
    if (kindAt(row) == RowKind::pinnedRecord)
        position = row - 1;
    else if (kindAt(row) == RowKind::recentRecord)
        position = shownPinned_ + row - recentHeaderRow() - 1;
    if (position < 0 || position >= 9)
        return std::nullopt;
    return position + 1;
}

int ClipboardHistoryListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The 3 rows are the two headers and the gap, which are always present; the rest are the rows
    // each section has handed to the view.
    return shownPinned_ + 3 + fetchedRecent_;
}

QVariant ClipboardHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowKind kind = kindAt(index.row());
    // KindRole is answered for every row before the record is looked up, so the delegate can tell
    // headers and the gap from records.
    if (role == KindRole)
        return static_cast<int>(kind);
    const std::optional<ClipboardRecord> record = recordAt(index.row());
    if (!record) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The header counts are the whole section sizes, not the fetched rows. With 20 of 1200
            // recent records fetched, the RECENT header still shows 1200.
            if (kind == RowKind::pinnedHeader)
                return ClipboardL10n::string("PINNED") + QLatin1Char(' ')
                       + ClipboardL10n::format("%lld", static_cast<qint64>(pinned_.size()));
            if (kind == RowKind::recentHeader)
                return ClipboardL10n::string("RECENT") + QLatin1Char(' ')
                       + ClipboardL10n::format("%lld", static_cast<qint64>(recent_.size()));
            return {};
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return record->localizedPreview();
    case Qt::AccessibleTextRole:
        return accessibleName(*record);
    case Qt::AccessibleDescriptionRole:
        return accessibleDescription(*record, store_.isNotSaved(record->id));
    case IdRole:
        return record->id;
    case SelectedRole:
        // The comparison is with the shown selection, so the fallback first record reads as
        // selected while the user has chosen none.
        return shownSelectedID() == record->id;
    case ShortcutRole: {
        const std::optional<int> number = shortcutOf(index.row());
        return number ? QVariant(*number) : QVariant();
    }
    case CopiedRole:
        return copiedID_ == record->id;
    case PinnedRole:
        return record->isPinned;
    case UnsavedRole:
        return store_.isNotSaved(record->id);
    case UnsavedExplanationRole:
        // The explanation follows the store's current save wait, and it is empty for a saved
        // record.
        return store_.isNotSaved(record->id) ? ClipboardItemBadges::unsavedExplanation(store_.saveWait()) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags ClipboardHistoryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only records are rows the keyboard lands on; headers and the gap are passed over.
    const RowKind kind = kindAt(index.row());
    const bool record = kind == RowKind::pinnedRecord || kind == RowKind::recentRecord;
    return record ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

bool ClipboardHistoryListModel::canFetchMore(const QModelIndex& parent) const
{
    // Never from inside a change: whoever is told of rows coming or going may ask.
    return !parent.isValid() && !changing_ && fetchedRecent_ < static_cast<int>(recent_.size());
}

void ClipboardHistoryListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // For example, with 100 recent records and 20 fetched, 60 rows come now and the last 20 come
    // on the next call; after that canFetchMore is false.
    const int more = std::min(recentRowsPerBatch, static_cast<int>(recent_.size()) - fetchedRecent_);
    const int first = recentHeaderRow() + 1 + fetchedRecent_;
    changing_ = true;
    // changing_ stays set during the insertion, so a listener that asks for more rows in the
    // middle of it gets none.
    beginInsertRows(QModelIndex(), first, first + more - 1);
    fetchedRecent_ += more;
    endInsertRows();
    changing_ = false;
}

} // namespace kelmar

#include "moc_clipboard_history_list_model.cpp"
