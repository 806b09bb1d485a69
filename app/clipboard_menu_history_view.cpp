/*
 * Builds the tray panel's history view. It has a header with mark, title, item count and gear; a
 * search field tied to the model's search; a scrolling list of Pinned and Recent sections with an
 * empty-state overlay; a backdrop chooser that replaces search and list; a monitoring status line;
 * and a row of commands. itemsChanged and searchChanged rebuild the flat entries_ list and its y
 * offsets in entryTops_. materializeRows then creates widgets only for entries near the scrolled
 * viewport, keyed in built_ by entry index, and deletes those that move away. Rows report back
 * through rowClicked, rowDoubleClicked and rowHovered, which delay previews with per-record
 * single-shot timers. copy marks one row as copied until copyTask_ fires, and actions outside the
 * panel go through the contract's callbacks.
 */
#include "app/clipboard_menu_history_view.h"

#include "app/clipboard_app_delegate.h"
#include "app/clipboard_edit_copy_dialog.h"
#include "app/clipboard_menu_history_row.h"
#include "app/clipboard_preview_background.h"
#include "app/clipboard_preview_background_settings.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_l10n.h"
#include "appearance/clipboard_language.h"
#include "appearance/clipboard_monitoring_dot.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_window_appearance.h"
#include "history-views/clipboard_relative_time.h"
#include "history-views/clipboard_ui_artwork.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// Both rebuildEntries and materializeRows use these heights. They must agree for the offsets in
// entryTops_ to match the placed widgets.
constexpr int sectionTitleHeight = 22;
constexpr int rowSpacing = 4;
// The backdrop chooser is given the same key, so the panel and the chooser read and write the same
// stored mode and colour. defaultBackdropMode is the fallback mode for the stored lookup.
const QString backdropPreference = QStringLiteral("history");
const QString defaultBackdropMode = QStringLiteral("system");

// Read fresh on each call, so a choice made in the chooser shows at the next refresh or paint.
QString backgroundMode()
{
    return ClipboardPreviewBackground::storedMode(backdropPreference, defaultBackdropMode);
}

QString backgroundHex()
{
    return ClipboardPreviewBackground::storedHex(backdropPreference);
}

// The started timer stays alive after it fires until something deletes it. Callers keep it in a
// hash and dispose of it through cancel or searchChanged. Connecting with owner as context keeps
// the action from running after owner is gone.
QTimer* singleShot(QObject* owner, int milliseconds, std::function<void()> action)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(action));
    timer->start();
    return timer;
}

// take removes the entry and yields null for an unknown id, so cancelling an absent task does
// nothing. stop runs at once, so the timer cannot fire before the deferred delete.
void cancel(QHash<QUuid, QTimer*>& tasks, const QUuid& id)
{
    if (QTimer* task = tasks.take(id))
        task->deleteLater(), task->stop();
}

} // namespace

// The view is created without a parent; the caller places it.
QWidget* ClipboardMenuHistoryView::make(const ClipboardMenuHistoryViewContract& contract)
{
    return new ClipboardMenuHistoryView(contract);
}


// model_ binds to *contract.model, so the contract must carry a model that outlives the view.
ClipboardMenuHistoryView::ClipboardMenuHistoryView(const ClipboardMenuHistoryViewContract& contract, QWidget* parent)
    : QWidget(parent), contract_(contract), model_(*contract.model)
{
    setObjectName(QStringLiteral("clipboard-menu-history"));
    setFixedSize(viewWidth, contract.popoverHeight);
    const QString language = ClipboardLanguage::storedCode();
    setLocale(ClipboardLanguage::locale(language));
    setLayoutDirection(ClipboardLanguage::layoutDirection(language));
    // The Quit button calls this only while it is set. It marks the quit as complete before
    // terminating.
    quit_ = [] {
        ClipboardAppDelegate::completeQuitRequested = true;
        ClipboardAppDelegate::terminate();
    };

    ClipboardAppearanceModifier::Options options;
    options.menu = true;
    options.panelMode = backgroundMode();
    options.panelHex = backgroundHex();
    modifier_ = new ClipboardAppearanceModifier(this, options);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    // Header.
    auto* header = new QWidget(this);
    header->setFixedWidth(contentWidth);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto* mark = new QLabel(header);
    mark->setFixedSize(20, 20);
    mark->setAccessibleName(QStringLiteral("Kelmar Clipboard History")); // the product name, as it stands
    // Artwork is scaled into 40 by 40, twice the label size. The block below then sets the device
    // pixel ratio to width / 20, so square artwork gets 2.0 and shows 20 logical pixels wide. The
    // fallback icon is rescaled the same way.
    if (const auto& artwork = ClipboardUIArtwork::image())
        mark->setPixmap(QPixmap::fromImage(*artwork).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        mark->setPixmap(ClipboardIcon::pixmap(QStringLiteral("clipboard.fill"), palette().color(QPalette::WindowText),
                                              20, devicePixelRatioF()));
    if (!mark->pixmap().isNull()) {
        QPixmap scaled = mark->pixmap();
        scaled.setDevicePixelRatio(scaled.width() / 20.0);
        mark->setPixmap(scaled);
    }
    auto* title = new QLabel(ClipboardL10n::string(QStringLiteral("Clipboard History")), header);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    count_ = new QLabel(header);
    QFont caption = count_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    count_->setFont(caption);
    count_->setForegroundRole(QPalette::PlaceholderText);
    auto* gear = new QToolButton(header);
    gear->setAutoRaise(true);
    gear->setIcon(ClipboardIcon::icon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText)));
    gear->setToolTip(ClipboardL10n::string(QStringLiteral("Preview background settings")));
    // The gear toggles the chooser open and closed.
    connect(gear, &QToolButton::clicked, this, [this] { setShowingBackgroundSettings(!showingBackgroundSettings_); });
    headerRow->addWidget(mark);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(count_);
    headerRow->addWidget(gear);
    column->addWidget(header);

    // Search.
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(ClipboardL10n::string(QStringLiteral("Search copied items")));
    search_->setFixedWidth(contentWidth - 12);
    search_->setText(model_.search());
    search_->setClearButtonEnabled(true);
    // textEdited fires only on user edits, so searchChanged's setText does not echo back into the
    // model.
    connect(search_, &QLineEdit::textEdited, &model_, &ClipboardModel::setSearch);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->addWidget(search_);
    searchRow->addStretch(1);
    column->addLayout(searchRow);

    // The list.
    scroll_ = new QScrollArea(this);
    scroll_->setFixedSize(contentWidth, contract.historyHeight);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable, because rebuildEntries sizes list_ from the summed entry heights itself.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    scroll_->setWidget(list_);
    // Each scroll step re-runs materializeRows, which builds rows coming into range and deletes
    // rows leaving it.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipboardMenuHistoryView::materializeRows);
    column->addWidget(scroll_);

    // The empty state lies over the list area.
    empty_ = new QWidget(scroll_);
    empty_->setGeometry(0, 0, contentWidth, contract.historyHeight);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(10);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptySymbol_ = new QLabel(empty_);
    emptyTitle_ = new QLabel(empty_);
    emptyTitle_->setFont(headline);
    emptyExplanation_ = new QLabel(empty_);
    emptyExplanation_->setFont(caption);
    emptyExplanation_->setForegroundRole(QPalette::PlaceholderText);
    emptyExplanation_->setWordWrap(true);
    emptyExplanation_->setAlignment(Qt::AlignCenter);
    clearSearch_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Clear Search")), empty_);
    // Clearing goes through the model; searchChanged then empties the field and rebuilds the list.
    connect(clearSearch_, &QPushButton::clicked, this, [this] { model_.setSearch(QString()); });
    for (QWidget* part : {static_cast<QWidget*>(emptySymbol_), static_cast<QWidget*>(emptyTitle_),
                          static_cast<QWidget*>(emptyExplanation_), static_cast<QWidget*>(clearSearch_)})
        emptyColumn->addWidget(part, 0, Qt::AlignHCenter);

    // The backdrop chooser takes the place of the search field and the list.
    settingsArea_ = new QWidget(this);
    // The chooser is 150 pixels shorter than the panel but never below 200. A 300-pixel panel
    // gives 200, not 150.
    settingsArea_->setFixedSize(contentWidth, std::max(contract.popoverHeight - 150, 200));
    auto* settingsColumn = new QVBoxLayout(settingsArea_);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(10);
    settings_ = new ClipboardPreviewBackgroundSettings(backdropPreference, QStringLiteral("History background"),
                                                       defaultBackdropMode, settingsArea_);
    connect(settings_, &ClipboardPreviewBackgroundSettings::done, this, [this] { setShowingBackgroundSettings(false); });
    // Each change re-applies the backdrop at once; done closes the chooser.
    connect(settings_, &ClipboardPreviewBackgroundSettings::changed, this, &ClipboardMenuHistoryView::refreshBackdrop);
    auto* note = new QLabel(ClipboardL10n::string(QStringLiteral("Open Full History for all appearance settings")),
                            settingsArea_);
    note->setFont(caption);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setAlignment(Qt::AlignCenter);
    settingsColumn->addWidget(settings_);
    settingsColumn->addWidget(note);
    settingsColumn->addStretch(1);
    settingsArea_->hide();
    column->addWidget(settingsArea_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedWidth(contentWidth);
    column->addWidget(divider);

    // Status line.
    auto* statusRow = new QHBoxLayout;
    statusRow->setAlignment(Qt::AlignCenter);
    dot_ = new ClipboardMonitoringDot(false, this);
    status_ = new QLabel(this);
    status_->setFont(caption);
    status_->setForegroundRole(QPalette::PlaceholderText);
    statusRow->addWidget(dot_);
    statusRow->addWidget(status_);
    column->addLayout(statusRow);

    // Bottom row.
    auto* bottom = new QWidget(this);
    bottom->setFixedWidth(contentWidth);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(6, 0, 6, 0);
    auto* openHistory = new QPushButton(ClipboardL10n::string(QStringLiteral("Open Full History")), bottom);
    connect(openHistory, &QPushButton::clicked, this, [this] {
        if (contract_.openHistory)
            contract_.openHistory();
    });
    pauseResume_ = new QPushButton(bottom);
    // refreshStatus is called directly here because only messageChanged is connected to it.
    connect(pauseResume_, &QPushButton::clicked, this, [this] {
        if (model_.isMonitoring())
            model_.stopMonitoring();
        else
            model_.startMonitoring();
        refreshStatus();
    });
    auto* quit = new QPushButton(ClipboardL10n::string(QStringLiteral("Quit")), bottom);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (quit_)
            quit_();
    });
    bottomRow->addWidget(openHistory);
    bottomRow->addStretch(1);
    bottomRow->addWidget(pauseResume_);
    bottomRow->addWidget(quit);
    column->addWidget(bottom);

    // One timer is reused for all copies. Each copy restarts it, so the mark lasts
    // copiedMarkMilliseconds after the latest copy and is then cleared from its row, if that row
    // is built.
    copyTask_ = new QTimer(this);
    copyTask_->setSingleShot(true);
    copyTask_->setInterval(copiedMarkMilliseconds);
    connect(copyTask_, &QTimer::timeout, this, [this] {
        if (copiedID_)
            if (auto* row = rowFor(*copiedID_))
                row->setCopied(false);
        copiedID_.reset();
    });

    connect(&model_, &ClipboardModel::itemsChanged, this, &ClipboardMenuHistoryView::rebuildEntries);
    connect(&model_, &ClipboardModel::searchChanged, this, &ClipboardMenuHistoryView::searchChanged);
    connect(&model_, &ClipboardModel::messageChanged, this, &ClipboardMenuHistoryView::refreshStatus);
    // Only rows already built are repainted. Rows built later paint with the current appearance
    // anyway.
    connect(modifier_, &ClipboardAppearanceModifier::appearanceChanged, this, [this] {
        for (const auto& widget : built_)
            if (widget)
                widget->update();
    });

    // Fills the status line and list once before any model signal arrives.
    refreshStatus();
    rebuildEntries();
}

ClipboardMenuHistoryView::~ClipboardMenuHistoryView() = default;

// Together with recentItems, this splits filteredItems by pin flag and keeps the model's order.
std::vector<ClipboardRecord> ClipboardMenuHistoryView::pinnedItems() const
{
    std::vector<ClipboardRecord> pinned;
    for (const ClipboardRecord& record : model_.filteredItems())
        if (record.isPinned)
            pinned.push_back(record);
    return pinned;
}

std::vector<ClipboardRecord> ClipboardMenuHistoryView::recentItems() const
{
    std::vector<ClipboardRecord> recent;
    for (const ClipboardRecord& record : model_.filteredItems())
        if (!record.isPinned)
            recent.push_back(record);
    return recent;
}

QString ClipboardMenuHistoryView::statusText() const
{
    return status_->text();
}

QString ClipboardMenuHistoryView::countText() const
{
    return count_->text();
}

// nullopt means the list has entries and the overlay is hidden.
std::optional<QString> ClipboardMenuHistoryView::emptyStateTitle() const
{
    if (empty_->isHidden())
        return std::nullopt;
    return emptyTitle_->text();
}

// Only visibility changes; the list's rows and entries are left as they are.
void ClipboardMenuHistoryView::setShowingBackgroundSettings(bool showing)
{
    showingBackgroundSettings_ = showing;
    settingsArea_->setVisible(showing);
    search_->setVisible(!showing);
    scroll_->setVisible(!showing);
}

// The comparison uses the title as passed, before ClipboardL10n::string translates it. This
// comparison picks the orange pin or the placeholder-coloured clock.
QWidget* ClipboardMenuHistoryView::makeSectionTitle(const QString& title, int count) const
{
    auto* label = new QWidget(list_);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(2, 3, 0, 0);
    row->setSpacing(4);
    const bool pinned = title == QLatin1String("Pinned");
    QColor tone = pinned ? pinnedOrange() : palette().color(QPalette::PlaceholderText);
    auto* icon = new QLabel(label);
    icon->setPixmap(ClipboardIcon::pixmap(pinned ? QStringLiteral("pin.fill") : QStringLiteral("clock"), tone, 12,
                                          devicePixelRatioF()));
    auto* text = new QLabel(ClipboardL10n::string(title) + ClipboardL10n::format(" · %lld", count), label);
    text->setObjectName(QStringLiteral("section-title"));
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    row->addWidget(icon);
    row->addWidget(text);
    row->addStretch(1);
    return label;
}

// The header count uses items(), not filteredItems(). While searching, it keeps the full total
// while the section titles show the filtered counts.
void ClipboardMenuHistoryView::rebuildEntries()
{
    count_->setText(ClipboardL10n::format("%lld", static_cast<qint64>(model_.items().size())));
    entries_.clear();
    const auto pinned = pinnedItems();
    const auto recent = recentItems();
    if (!pinned.empty()) {
        entries_.push_back({QString(KELMAR_TEXT("Pinned")), {}, static_cast<int>(pinned.size())});
        for (const auto& record : pinned)
            entries_.push_back({std::nullopt, record});
    }
    if (!recent.empty()) {
        entries_.push_back({QString(KELMAR_TEXT("Recent")), {}, static_cast<int>(recent.size())});
        for (const auto& record : recent)
            entries_.push_back({std::nullopt, record});
    }
    entryTops_.clear();
    // Entries stack from y = 2, each advancing by its height plus 4. A Pinned title and two rows
    // get tops 2, 28 and 94, y ends at 160, and the list is 160 + 2 - 4 = 158 tall. With no
    // entries the height is clamped to 1.
    int y = 2;
    for (const Entry& entry : entries_) {
        entryTops_.push_back(y);
        y += (entry.title ? sectionTitleHeight : ClipboardMenuHistoryRow::rowHeight) + rowSpacing;
    }
    // Every built widget goes, because built_'s indices no longer match the new entries_.
    for (const auto& widget : built_)
        if (widget)
            widget->deleteLater();
    built_.clear();
    list_->setFixedSize(contentWidth - 10, std::max(y + 2 - rowSpacing, 1));

    // Empty state.
    const bool empty = entries_.empty();
    empty_->setVisible(empty);
    if (empty) {
        // A non-empty search selects the "No matches" variant with the Clear Search button.
        // Otherwise the first-run text shows and the button is hidden.
        const bool searching = !model_.search().isEmpty();
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        emptySymbol_->setPixmap(ClipboardIcon::pixmap(
            searching ? QStringLiteral("magnifyingglass") : QStringLiteral("doc.on.clipboard"), secondary, 28,
            devicePixelRatioF()));
        emptyTitle_->setText(ClipboardL10n::string(searching ? QStringLiteral("No matches")
                                                             : QStringLiteral("No copies yet")));
        emptyExplanation_->setText(ClipboardL10n::string(
            searching ? QStringLiteral("No saved clipboard items match your search.")
                      : QStringLiteral("Copied text and images will appear here.")));
        clearSearch_->setVisible(searching);
    }
    materializeRows();
}

void ClipboardMenuHistoryView::materializeRows()
{
    // The build range reaches one row height above and below the viewport. At scroll value 300
    // with a 400-pixel area, top is 238 and bottom is 762. An entry is built when its bottom is at
    // least 238 and its top at most 762.
    const int top = scroll_->verticalScrollBar()->value() - ClipboardMenuHistoryRow::rowHeight;
    const int bottom = top + scroll_->height() + 2 * ClipboardMenuHistoryRow::rowHeight;
    const QString language = ClipboardLanguage::storedCode();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int index = 0; index < static_cast<int>(entries_.size()); ++index) {
        const Entry& entry = entries_[index];
        const int y = entryTops_[index];
        const int height = entry.title ? sectionTitleHeight : ClipboardMenuHistoryRow::rowHeight;
        const bool wanted = y + height >= top && y <= bottom;
        auto existing = built_.value(index);
        if (!wanted) {
            // The hovered row is kept even when out of range, so the widget that reported entering
            // survives to report leaving.
            if (existing && !(entry.record.id == hoveredID_)) {
                existing->deleteLater();
                built_.remove(index);
            }
            continue;
        }
        if (existing)
            continue;
        QWidget* widget = nullptr;
        if (entry.title) {
            widget = makeSectionTitle(*entry.title, entry.count);
        } else {
            // Copied by value so the lambdas do not refer into entries_, which rebuildEntries
            // clears.
            const ClipboardRecord record = entry.record;
            auto* row = new ClipboardMenuHistoryRow(
                model_, record, ClipboardRelativeTime::text(record.createdAt.toDateTime(), now, language), list_);
            // Rows are recreated often, so the copied and hover marks come from the view's ids
            // rather than from any earlier widget.
            row->setCopied(copiedID_ == record.id);
            row->setHovered(hoveredID_ == record.id);
            connect(row, &ClipboardMenuHistoryRow::clicked, this, [this, record] { rowClicked(record); });
            connect(row, &ClipboardMenuHistoryRow::doubleClicked, this, [this, record] { rowDoubleClicked(record); });
            connect(row, &ClipboardMenuHistoryRow::hoverChanged, this,
                    [this, record](bool inside) { rowHovered(record, inside); });
            connect(row, &ClipboardMenuHistoryRow::previewRequested, this, [this, record] { showDetail(record); });
            connect(row, &ClipboardMenuHistoryRow::copyRequested, this, [this, record] { copy(record); });
            connect(row, &ClipboardMenuHistoryRow::copyAsPlainTextRequested, this,
                    [this, record] { copyAsPlainText(record); });
            connect(row, &ClipboardMenuHistoryRow::editRequested, this, [this, record] { edit(record); });
            // Queued on the store, which outlives the list: the panel may close meanwhile.
            ClipboardModel* model = &model_;
            connect(row, &ClipboardMenuHistoryRow::pinToggleRequested, this, [model, record] {
                QTimer::singleShot(0, model, [model, record] { model->togglePin(record); });
            });
            connect(row, &ClipboardMenuHistoryRow::deleteRequested, this, [model, record] {
                QTimer::singleShot(0, model, [model, record] { model->remove(record); });
            });
            widget = row;
        }
        widget->setGeometry(0, y, list_->width(), height);
        widget->show();
        built_.insert(index, widget);
    }
}

// A linear scan over built widgets. It returns null when the record's row is not materialized or
// its widget is gone, so every caller checks the result.
ClipboardMenuHistoryRow* ClipboardMenuHistoryView::rowFor(const QUuid& id) const
{
    for (auto it = built_.constBegin(); it != built_.constEnd(); ++it) {
        const Entry& entry = entries_[it.key()];
        if (!entry.title && entry.record.id == id && it.value())
            return qobject_cast<ClipboardMenuHistoryRow*>(it.value().data());
    }
    return nullptr;
}

void ClipboardMenuHistoryView::refreshStatus()
{
    const bool monitoring = model_.isMonitoring();
    dot_->setActive(monitoring);
    status_->setText(ClipboardL10n::string(monitoring ? QStringLiteral("Monitoring clipboard")
                                                      : QStringLiteral("Monitoring paused")));
    pauseResume_->setText(ClipboardL10n::string(monitoring ? QStringLiteral("Pause") : QStringLiteral("Resume")));
}

// Pushes the stored mode and colour to the modifier, then reapplies the window scheme and repaints
// the panel.
void ClipboardMenuHistoryView::refreshBackdrop()
{
    modifier_->setPanelMode(backgroundMode());
    modifier_->setPanelHex(backgroundHex());
    applyPreferredScheme();
    update();
}

// A scheme is applied only when one is returned and the view is visible. showEvent calls this
// again, so a choice made while hidden takes effect on show.
void ClipboardMenuHistoryView::applyPreferredScheme()
{
    const auto scheme = ClipboardPreviewBackground::solidColorScheme(backgroundMode(), backgroundHex());
    if (scheme && isVisible())
        ClipboardWindowAppearance::apply(window(), scheme);
}

void ClipboardMenuHistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyPreferredScheme();
}

// The field is updated only when it differs, so typing does not reset it. All pending preview
// timers are dropped before the rebuild, because their rows may no longer be listed.
void ClipboardMenuHistoryView::searchChanged()
{
    if (search_->text() != model_.search())
        search_->setText(model_.search());
    for (QTimer* task : std::as_const(hoverTasks_))
        task->stop(), task->deleteLater();
    for (QTimer* task : std::as_const(pendingDoubleClickTasks_))
        task->stop(), task->deleteLater();
    hoverTasks_.clear();
    pendingDoubleClickTasks_.clear();
    rebuildEntries();
}

void ClipboardMenuHistoryView::showDetail(const ClipboardRecord& record)
{
    if (contract_.showDetail)
        contract_.showDetail(record);
}

bool ClipboardMenuHistoryView::hasPendingPreview(const QUuid& id) const
{
    return pendingDoubleClickTasks_.contains(id) || hoverTasks_.contains(id);
}

// In single-click mode, the click copies and opens the detail at once, and stores the id and time
// for rowDoubleClicked. Otherwise the preview waits singleClickPreviewMilliseconds, replacing any
// pending one for the same record, so a double click in time can cancel it.
void ClipboardMenuHistoryView::rowClicked(const ClipboardRecord& record)
{
    if (ClipboardMenuHistoryRow::singleClickCopies()) {
        copy(record);
        lastClickCopy_ = std::make_pair(record.id, QDateTime::currentMSecsSinceEpoch());
        showDetail(record);
        return;
    }
    cancel(pendingDoubleClickTasks_, record.id);
    pendingDoubleClickTasks_.insert(record.id, singleShot(this, singleClickPreviewMilliseconds, [this, record] {
                                        cancel(pendingDoubleClickTasks_, record.id);
                                        showDetail(record);
                                    }));
}

// For example, a click at 1000 ms copies, and the double click arrives at 1200 ms with a 400 ms
// interval. Since 200 ≤ 400, it returns without copying again.
void ClipboardMenuHistoryView::rowDoubleClicked(const ClipboardRecord& record)
{
    cancel(pendingDoubleClickTasks_, record.id);
    // The first click of this double click already copied the row (single-click mode).
    if (lastClickCopy_ && lastClickCopy_->first == record.id &&
        QDateTime::currentMSecsSinceEpoch() - lastClickCopy_->second <= QApplication::doubleClickInterval()) {
        lastClickCopy_.reset();
        return;
    }
    copy(record);
    showDetail(record);
}

// Each entry restarts the record's hover timer, and leaving cancels it. The preview therefore
// opens only after the pointer stays hoverPreviewMilliseconds on one row.
void ClipboardMenuHistoryView::rowHovered(const ClipboardRecord& record, bool inside)
{
    if (inside)
        hoveredID_ = record.id;
    else if (hoveredID_ == record.id)
        hoveredID_.reset();
    if (auto* row = rowFor(record.id))
        row->setHovered(inside);
    cancel(hoverTasks_, record.id);
    if (inside)
        hoverTasks_.insert(record.id, singleShot(this, hoverPreviewMilliseconds, [this, record] { showDetail(record); }));
}

// Only one row carries the copied mark. The previous one is cleared first, and an unbuilt row gets
// the mark from copiedID_ when materializeRows builds it.
void ClipboardMenuHistoryView::copy(const ClipboardRecord& record)
{
    if (copiedID_)
        if (auto* row = rowFor(*copiedID_))
            row->setCopied(false);
    model_.restore(record, true);
    copiedID_ = record.id;
    if (auto* row = rowFor(record.id))
        row->setCopied(true);
    copyTask_->start();
}

// This path bypasses restore, so no copied pill appears and copiedID_ is left unchanged. The model
// is given the pasteboard's change count after the write.
void ClipboardMenuHistoryView::copyAsPlainText(const ClipboardRecord& record)
{
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.writeText(model_.fullText(record));
    model_.setLastChange(pasteboard.changeCount());
}

// The window-modal dialog deletes itself on close. Only an accepted dialog sends its edited text
// to the model.
void ClipboardMenuHistoryView::edit(const ClipboardRecord& record)
{
    auto* dialog = new ClipboardEditCopyDialog(model_.fullText(record), this);
    dialog->setObjectName(QStringLiteral("clipboard-edit-copy"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { model_.saveEditedText(dialog->editedText()); });
    dialog->open();
}

// The contract's pointerChanged, when set, learns of the pointer entering or leaving the whole
// panel.
void ClipboardMenuHistoryView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (contract_.pointerChanged)
        contract_.pointerChanged(true);
}

void ClipboardMenuHistoryView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (contract_.pointerChanged)
        contract_.pointerChanged(false);
}

void ClipboardMenuHistoryView::paintEvent(QPaintEvent*)
{
    // Only the solid backdrop paints here; otherwise the panel's own backdrop shows.
    if (backgroundMode() != QLatin1String("solid"))
        return;
    // When the stored hex yields no colour, the palette's window colour is used.
    QPainter painter(this);
    const auto color = ClipboardPreviewBackground::color(backgroundHex());
    painter.fillRect(rect(), color ? *color : palette().color(QPalette::Window));
}

} // namespace kelmar
