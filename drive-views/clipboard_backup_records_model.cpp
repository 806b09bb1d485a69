/*
 * Keeps every record of the opened backup in records_ and the positions of those that pass the
 * search in shown_, so a row number maps through shown_ to a record. setRecords and setSearch
 * rebuild shown_ inside a model reset, so views never see the two out of step. The expanded record
 * is kept by id, not by row, which lets it outlive a search that hides it and return when the
 * search clears. expandedRow finds its current row, and setExpandedRecord repaints both affected
 * rows before emitting expandedRecordChanged.
 */
#include "drive-views/clipboard_backup_records_model.h"

#include "translations/clipboard_l10n.h"
#include "drive-views/clipboard_backup_screen_rules.h"
#include "widgets/clipboard_kind_view.h"

#include "translations/clipboard_language.h"

#include <QDateTime>

namespace kelmar {

ClipboardBackupRecordsModel::ClipboardBackupRecordsModel(QObject* parent) : QAbstractListModel(parent) {}

void ClipboardBackupRecordsModel::setRecords(std::vector<CloudClipboardRecord> records)
{
    beginResetModel();
    // The locale is read again on each setRecords and kept for the captions that data() builds.
    locale_ = ClipboardLanguage::locale(ClipboardLanguage::storedCode());
    records_ = std::move(records);
    refilter();
    endResetModel();
}

void ClipboardBackupRecordsModel::setSearch(const QString& search)
{
    // An unchanged search returns early, so it causes no reset and no rebuild of the expanded
    // preview.
    if (search == search_)
        return;
    beginResetModel();
    search_ = search;
    refilter();
    endResetModel();
}

void ClipboardBackupRecordsModel::refilter()
{
    shown_.clear();
    shown_.reserve(records_.size());
    // shown_ keeps records_ order; an empty search matches every record.
    for (size_t i = 0; i < records_.size(); ++i)
        if (ClipboardBackupScreenRules::matchesSearch(records_[i], search_))
            shown_.push_back(static_cast<int>(i));
}

std::vector<CloudClipboardRecord> ClipboardBackupRecordsModel::filteredRecords() const
{
    std::vector<CloudClipboardRecord> result;
    result.reserve(shown_.size());
    for (int index : shown_)
        result.push_back(records_[static_cast<size_t>(index)]);
    return result;
}

int ClipboardBackupRecordsModel::expandedRow() const
{
    if (!expanded_)
        return -1;
    // A linear scan of the shown rows; -1 when nothing is expanded or the expanded record is
    // filtered out.
    for (size_t row = 0; row < shown_.size(); ++row)
        if (records_[static_cast<size_t>(shown_[row])].id == *expanded_)
            return static_cast<int>(row);
    return -1;
}

void ClipboardBackupRecordsModel::setExpandedRecord(std::optional<QUuid> id)
{
    // Also true when both are nullopt, so collapsing twice emits nothing.
    if (id == expanded_)
        return;
    // The row is taken before and after the change so the old card and the new one both repaint
    // and are measured again; SizeHintRole is included because an expanded card is taller.
    const int before = expandedRow();
    expanded_ = id;
    const int after = expandedRow();
    for (int row : {before, after})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {ExpandedRole, Qt::SizeHintRole});
    Q_EMIT expandedRecordChanged();
}

void ClipboardBackupRecordsModel::toggleExpanded(const QUuid& id)
{
    // Expanded A: toggling A gives nullopt; toggling B makes B the expanded record, replacing A.
    setExpandedRecord(expanded_ == id ? std::nullopt : std::optional<QUuid>(id));
}

QString ClipboardBackupRecordsModel::cardTitle(const CloudClipboardRecord& record)
{
    // Falls back to the kind's title when the preview is empty or isCapturedKind is false for the
    // kind; otherwise the preview itself is the title.
    return record.preview.isEmpty() || !isCapturedKind(record.kind) ? ClipboardL10n::string(title(record.kind))
                                                                    : record.preview;
}

QString ClipboardBackupRecordsModel::cardDetail(const CloudClipboardRecord& record, const QLocale& locale)
{
    const QDateTime created = record.createdAt.toDateTime();
    // An invalid creation time leaves the date part empty, while the separators stay in place.
    const QString date = created.isValid() ? locale.toString(created.toLocalTime(), QLocale::ShortFormat) : QString();
    const QString source = record.sourceApp ? *record.sourceApp : ClipboardL10n::string("Unknown source");
    return ClipboardL10n::format("%@ · %@ · %@", ClipboardL10n::string(title(record.kind)), date, source);
}

int ClipboardBackupRecordsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant ClipboardBackupRecordsModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and indexes with a parent get an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CloudClipboardRecord& record = recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cardTitle(record);
    case Qt::AccessibleTextRole:
        // A photo's card shows its thumbnail, which is read out as such.
        return isImageKind(record.kind) && record.payload ? ClipboardL10n::string("Backed-up photo")
                                                                     : cardTitle(record);
    case IdRole:
        return record.id;
    case KindRole:
        return static_cast<int>(record.kind);
    case DetailRole:
        return cardDetail(record, locale_);
    case Qt::AccessibleDescriptionRole:
        // Its Restore is dimmed; the description says why.
        if (const ClipboardKindView& view = kindView(record.kind); !view.restores())
            return ClipboardL10n::format("%@ · %@", cardDetail(record, locale_),
                                         ClipboardL10n::string(view.restoreUnavailableReason));
        return cardDetail(record, locale_);
    case ExpandedRole:
        return expanded_ == record.id;
    case HasPayloadRole:
        return record.payload.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipboardBackupRecordsModel::roleNames() const
{
    // The base roles are kept, so display and accessibility roles stay reachable by name next to
    // these.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(KindRole, "kind");
    names.insert(DetailRole, "detail");
    names.insert(ExpandedRole, "expanded");
    names.insert(HasPayloadRole, "hasPayload");
    return names;
}

} // namespace kelmar

#include "moc_clipboard_backup_records_model.cpp"
