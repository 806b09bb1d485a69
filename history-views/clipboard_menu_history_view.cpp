#include "history-views/clipboard_menu_history_view.h"

#include "widgets/clipboard_tab_order.h"

#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_preview_background.h"
#include "history-views/clipboard_preview_background_settings.h"
#include "history-views/clipboard_row_age_clock.h"
#include "appearance/clipboard_search_field_escape.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_monitoring_dot.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_window_appearance.h"
#include "history-views/clipboard_thumbnail_cache.h"
#include "history-views/clipboard_ui_artwork.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/pasteboard.h"
#include "platform/settings_registry.h"

#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QFrame>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kelmar {

namespace {

const QString backdropPreference = QStringLiteral("history");
const QString defaultBackdropMode = QString::fromLatin1(Settings::historyBackgroundMode.fallback);

QString backgroundMode()
{
    return ClipboardPreviewBackground::storedMode(backdropPreference, defaultBackdropMode);
}

QString backgroundHex()
{
    return ClipboardPreviewBackground::storedHex(backdropPreference);
}

QTimer* singleShot(QObject* owner, int milliseconds, std::function<void()> action)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(action));
    timer->start();
    return timer;
}

void cancel(QHash<QUuid, QTimer*>& tasks, const QUuid& id)
{
    if (QTimer* task = tasks.take(id))
        task->deleteLater(), task->stop();
}

// A footer button with room around its title, as the panel's other controls have: 12
// points on each side, whatever its text becomes ("Pause", "Resume", another language).
// (Not through a style sheet: a styled button draws its face in the application's colours,
// whatever the panel's look.)
class FooterButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        const QSize base = QPushButton::sizeHint();
        return {std::max(base.width(), fontMetrics().horizontalAdvance(text()) + 2 * 12 + 2), base.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

QWidget* ClipboardMenuHistoryView::make(const ClipboardMenuHistoryViewContract& contract)
{
    return new ClipboardMenuHistoryView(contract);
}


ClipboardMenuHistoryView::ClipboardMenuHistoryView(const ClipboardMenuHistoryViewContract& contract, QWidget* parent)
    : QWidget(parent), contract_(contract), model_(*contract.model)
{
    setObjectName(QStringLiteral("clipboard-menu-history"));
    setFixedSize(viewWidth, contract.popoverHeight);
    const QString language = ClipboardLanguage::storedCode();
    builtLanguage_ = language;
    setLocale(ClipboardLanguage::locale(language));
    setLayoutDirection(ClipboardLanguage::layoutDirection(language));
    quit_ = contract.quit;

    ClipboardAppearanceModifier::Options options;
    options.menu = true;
    options.panelMode = backgroundMode();
    options.panelHex = backgroundHex();
    modifier_ = new ClipboardAppearanceModifier(this, options);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    // Access to the phone-photo folder, asked for once.
    photoAccess_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Allow iPhone Photos…")), this);
    photoAccess_->setObjectName(QStringLiteral("clipboard-menu-photo-access"));
    photoAccess_->setToolTip(ClipboardL10n::string(QStringLiteral("Allow access once to save photos copied from your iPhone.")));
    photoAccess_->setAccessibleDescription(photoAccess_->toolTip());
    connect(photoAccess_, &QPushButton::clicked, this, [this] { model_.capture().photoAccess().requestIPhonePhotoAccess(photoAccess_); });
    column->addWidget(photoAccess_, 0, Qt::AlignLeading);

    // Header.
    auto* header = new QWidget(this);
    header->setFixedWidth(contentWidth);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto* mark = new QLabel(header);
    mark->setFixedSize(20, 20);
    mark->setAccessibleName(KELMAR_AS_IS("Kelmar Clipboard History")); // the product name, as it stands
    if (const auto& artwork = ClipboardUIArtwork::image()) {
        QPixmap scaled = QPixmap::fromImage(*artwork).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(scaled.width() / 20.0);
        mark->setPixmap(scaled);
    } else {
        ClipboardThemedSymbol::setPixmap(*mark, QStringLiteral("clipboard.fill"), 20,
                                         ClipboardThemedSymbol::role(QPalette::WindowText));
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
    ClipboardThemedSymbol::setIcon(*gear, QStringLiteral("gearshape"),
                                   ClipboardThemedSymbol::role(QPalette::WindowText));
    gear->setToolTip(ClipboardL10n::string(QStringLiteral("Preview background settings")));
    gear->setAccessibleName(gear->toolTip());
    connect(gear, &QToolButton::clicked, this, [this] { setShowingBackgroundSettings(!showingBackgroundSettings_); });
    headerRow->addWidget(mark);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(count_);
    headerRow->addWidget(gear);
    column->addWidget(header);

    // Search.
    search_ = new QLineEdit(this);
    clearSearchOnEscape(*search_);
    search_->setPlaceholderText(ClipboardL10n::string(QStringLiteral("Search copied items")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setFixedWidth(contentWidth - 12);
    search_->setText(model_.search());
    // The clear button is made when the panel is first shown (showEvent): looking up its
    // icon costs a good part of the panel's making, at start-up, when nobody sees it.
    connect(search_, &QLineEdit::textEdited, &model_, &ClipboardModel::setSearch);
    // Down goes on from the search field into the list, as in a menu.
    search_->installEventFilter(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->addWidget(search_);
    searchRow->addStretch(1);
    column->addLayout(searchRow);

    // The list.
    thumbnails_ = new ClipboardThumbnailCache(model_, this);
    list_ = new ClipboardMenuHistoryListModel(model_, this);
    listView_ = new ClipboardMenuHistoryListView(*list_, this);
    listView_->setObjectName(QStringLiteral("menu-history-list"));
    auto* delegate = new ClipboardMenuHistoryRowDelegate(*thumbnails_, listView_);
    listView_->setRowDelegate(delegate);
    // The ages the rows show stay true while the panel is open (nothing ticks while it is
    // closed), drawn against the history's clock.
    ClipboardModel* history = &model_;
    delegate->setClock([history] { return history->now().toDateTime(); });
    ageClock_ = new ClipboardRowAgeClock(
        *listView_,
        [this](int row) -> std::optional<QDateTime> {
            const Entry* entry = list_->entryAt(row);
            return entry && !entry->title ? std::optional(entry->record.createdAt.toDateTime()) : std::nullopt;
        },
        [history] { return history->now().toDateTime(); }, this);
    connect(&model_, &ClipboardModel::itemsRemoved, this, &ClipboardMenuHistoryView::itemsLeft);
    listView_->setFixedSize(contentWidth, contract.historyHeight);
    column->addWidget(listView_);
    connect(thumbnails_, &ClipboardThumbnailCache::loaded, listView_->viewport(), qOverload<>(&QWidget::update));
    connect(listView_, &ClipboardMenuHistoryListView::clicked, this, [this](const QUuid& id) {
        if (const auto record = shownRecord(id))
            rowClicked(*record);
    });
    connect(listView_, &ClipboardMenuHistoryListView::doubleClicked, this, [this](const QUuid& id) {
        if (const auto record = shownRecord(id))
            rowDoubleClicked(*record);
    });
    connect(listView_, &ClipboardMenuHistoryListView::hoverChanged, this, [this](const QUuid& id, bool inside) {
        if (const auto record = shownRecord(id))
            rowHovered(*record, inside);
    });
    connect(listView_, &ClipboardMenuHistoryListView::menuRequested, this, [this](const QUuid& id, const QPoint& at) {
        if (const auto record = shownRecord(id)) {
            QMenu* menu = actionsMenu(*record);
            menu->popup(at);
            // Opened from the keyboard, the menu takes the keys at its first item.
            if (listView_->hasFocus())
                menu->setActiveAction(menu->actions().constFirst());
        }
    });
    connect(listView_, &ClipboardMenuHistoryListView::copyRequested, this, [this](const QUuid& id) {
        if (const auto record = shownRecord(id))
            copy(*record);
    });
    connect(listView_, &ClipboardMenuHistoryListView::upFromFirstRow, search_, [this] { search_->setFocus(Qt::BacktabFocusReason); });
    connect(listView_, &ClipboardMenuHistoryListView::previewRequested, this, [this](const QUuid& id) {
        if (const auto record = shownRecord(id))
            showDetail(*record);
    });
    // Queued on the store, which outlives the list: the panel may close meanwhile.
    ClipboardModel* store = &model_;
    connect(listView_, &ClipboardMenuHistoryListView::pinToggleRequested, this, [this, store](const QUuid& id) {
        if (const auto record = shownRecord(id))
            QTimer::singleShot(0, store, [store, record = *record] { store->togglePin(record); });
    });
    connect(listView_, &ClipboardMenuHistoryListView::deleteRequested, this, [this, store](const QUuid& id) {
        if (const auto record = shownRecord(id))
            QTimer::singleShot(0, store, [store, record = *record] { store->remove(record); });
    });

    // The empty state lies over the list area.
    empty_ = new QWidget(listView_);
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
    // A wrapped label centred in a column is laid out by its one-line size, which cuts a
    // long explanation (a keyring's): at a width of its own its height follows its lines.
    emptyExplanation_->setFixedWidth(contentWidth - 40);
    clearSearch_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Clear Search")), empty_);
    connect(clearSearch_, &QPushButton::clicked, this, [this] { model_.setSearch(QString()); });
    for (QWidget* part : {static_cast<QWidget*>(emptySymbol_), static_cast<QWidget*>(emptyTitle_),
                          static_cast<QWidget*>(emptyExplanation_), static_cast<QWidget*>(clearSearch_)})
        emptyColumn->addWidget(part, 0, Qt::AlignHCenter);

    // The backdrop chooser takes the place of the search field and the list; it is made
    // when first asked for (the gear), not with every panel.
    settingsArea_ = new QWidget(this);
    settingsArea_->setFixedSize(contentWidth, std::max(contract.popoverHeight - 150, 200));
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
    auto* openHistory = new FooterButton(ClipboardL10n::string(QStringLiteral("Open Full History")), bottom);
    connect(openHistory, &QPushButton::clicked, this, [this] {
        if (contract_.openHistory)
            contract_.openHistory();
    });
    pauseResume_ = new FooterButton(bottom);
    connect(pauseResume_, &QPushButton::clicked, this, [this] {
        if (model_.capture().isMonitoring())
            model_.stopMonitoring();
        else
            model_.startMonitoring();
        refreshStatus();
    });
    auto* quit = new FooterButton(ClipboardL10n::string(QStringLiteral("Quit")), bottom);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (quit_)
            quit_();
    });
    bottomRow->addWidget(openHistory);
    bottomRow->addStretch(1);
    bottomRow->addWidget(pauseResume_);
    bottomRow->addWidget(quit);
    column->addWidget(bottom);

    copyTask_ = new QTimer(this);
    copyTask_->setSingleShot(true);
    copyTask_->setInterval(copiedMarkMilliseconds);
    connect(copyTask_, &QTimer::timeout, this, [this] { showCopied(std::nullopt); });

    connect(&model_, &ClipboardModel::itemsChanged, this, &ClipboardMenuHistoryView::listChanged);
    connect(&model_, &ClipboardModel::searchChanged, this, &ClipboardMenuHistoryView::searchChanged);
    connect(&model_, &ClipboardModel::messageChanged, this, [this] {
        // A closed panel shows its status as it opens, not at every copy meanwhile.
        if (resting_)
            return;
        // The history's status moved on (a copy taken in, monitoring paused): the refusal is old news.
        if (copyRefusal_ && model_.message() != *copyRefusal_)
            copyRefusal_.reset();
        refreshStatus();
    });
    connect(&model_.capture().photoAccess(), &ClipboardPhotoAccess::hasIPhonePhotoAccessChanged, this, &ClipboardMenuHistoryView::refreshPhotoAccess);
    connect(&model_.capture().photoAccess(), &ClipboardPhotoAccess::needsIPhonePhotoAccessChanged, this, &ClipboardMenuHistoryView::refreshPhotoAccess);
    connect(&model_, &ClipboardModel::storageErrorChanged, this, [this] {
        refreshStatus();
        listChanged();
    });
    connect(modifier_, &ClipboardAppearanceModifier::appearanceChanged, listView_->viewport(),
            qOverload<>(&QWidget::update));

    refreshStatus();
    refreshPhotoAccess();
    listChanged();
}

ClipboardMenuHistoryView::~ClipboardMenuHistoryView() = default;

void ClipboardMenuHistoryView::refreshPhotoAccess()
{
    // Where the phone's photo folder does not exist there is nothing to allow.
    const bool asking = !model_.capture().photoAccess().hasIPhonePhotoAccess() && ClipboardPhotoAccess::sharedPasteboardFolderExists();
    photoAccess_->setVisible(asking);
    // The panel keeps its height: the button's row comes out of the list and the chooser.
    const int room = asking ? photoAccess_->sizeHint().height() + 6 : 0;
    const int listHeight = std::max(contract_.historyHeight - room, 120);
    listView_->setFixedHeight(listHeight);
    empty_->setGeometry(0, 0, contentWidth, listHeight);
    settingsArea_->setFixedHeight(std::max(contract_.popoverHeight - 150 - room, 200));
}

QString ClipboardMenuHistoryView::statusText() const
{
    return status_->text();
}

QString ClipboardMenuHistoryView::countText() const
{
    return count_->text();
}

std::optional<QString> ClipboardMenuHistoryView::emptyStateText() const
{
    if (empty_->isHidden())
        return std::nullopt;
    return emptyExplanation_->text();
}

std::optional<QString> ClipboardMenuHistoryView::emptyStateTitle() const
{
    if (empty_->isHidden())
        return std::nullopt;
    return emptyTitle_->text();
}

void ClipboardMenuHistoryView::makeBackgroundSettings()
{
    auto* settingsColumn = new QVBoxLayout(settingsArea_);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(10);
    settings_ = new ClipboardPreviewBackgroundSettings(backdropPreference, KELMAR_TEXT("History background"),
                                                       defaultBackdropMode, settingsArea_);
    connect(settings_, &ClipboardPreviewBackgroundSettings::done, this, [this] { setShowingBackgroundSettings(false); });
    connect(settings_, &ClipboardPreviewBackgroundSettings::changed, this, &ClipboardMenuHistoryView::refreshBackdrop);
    // The note, with the keyboard symbol before it, in the secondary style, centred.
    auto* note = new QWidget(settingsArea_);
    note->setObjectName(QStringLiteral("historyBackgroundNote"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(5);
    auto* noteText = new QLabel(ClipboardL10n::string(QStringLiteral("Open Full History for all appearance settings")), note);
    QFont caption = noteText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    noteText->setFont(caption);
    noteText->setForegroundRole(QPalette::PlaceholderText);
    auto* noteSymbol = new QLabel(note);
    noteSymbol->setObjectName(QStringLiteral("historyBackgroundNoteSymbol"));
    ClipboardThemedSymbol::setPixmap(*noteSymbol, QStringLiteral("keyboard"), QFontMetrics(caption).height(),
                                     ClipboardThemedSymbol::role(QPalette::PlaceholderText));
    noteRow->addStretch(1);
    noteRow->addWidget(noteSymbol, 0, Qt::AlignVCenter);
    noteRow->addWidget(noteText, 0, Qt::AlignVCenter);
    noteRow->addStretch(1);
    settingsColumn->addWidget(settings_);
    settingsColumn->addWidget(note);
    settingsColumn->addStretch(1);
}

void ClipboardMenuHistoryView::setShowingBackgroundSettings(bool showing)
{
    if (showing && !settings_) {
        makeBackgroundSettings();
        // Made after the footer: Tab reaches it where it stands, above the footer.
        ClipboardTabOrder::followLayout(this);
    }
    showingBackgroundSettings_ = showing;
    settingsArea_->setVisible(showing);
    search_->setVisible(!showing);
    listView_->setVisible(!showing);
}

void ClipboardMenuHistoryView::forgetRows(const QList<QUuid>& ids)
{
    if (auto* rows = qobject_cast<ClipboardMenuHistoryRowDelegate*>(listView_->itemDelegate())) {
        rows->forgetPreviewLines();
        rows->forgetRowsOf(ids);
    }
}

void ClipboardMenuHistoryView::itemsLeft(const QList<QUuid>& ids)
{
    // Items that left the history leave nothing of theirs behind: now, and again once the
    // list is rebuilt (the rows leaving are pictured for their motion first).
    forgetRows(ids);
    if (!resting_) {
        removedSinceRebuild_ += ids;
        return;
    }
    // A closed panel's list lets go of their rows at once, with their texts; one that
    // shows none of them (the oldest item a copy into a full history lets go, say) waits
    // for the opening like any change.
    if (list_->hasRowOfAny(ids)) {
        list_->refresh();
        copiesWaiting_ = false;
        listStale_ = false;
        forgetRows(ids);
    }
}

void ClipboardMenuHistoryView::listChanged()
{
    // A closed panel only notes the change (no layout, no look at the history): a burst of
    // copies costs it nothing, and the opening catches up, taking copies in as rows on top
    // (the new ones alone measured) and rebuilding the list for any other change.
    if (resting_) {
        copiesWaiting_ = true;
        return;
    }
    count_->setText(ClipboardL10n::format("%lld", static_cast<qint64>(model_.items().size())));
    // The rows move to their new places; a record whose pin changed bounces its pin.
    QHash<QUuid, bool> pinnedBefore;
    if (listView_->isVisible())
        for (const Entry& entry : list_->entries())
            if (!entry.title)
                pinnedBefore.insert(entry.record.id, entry.record.isPinned);
    listView_->listMotion()->capture();
    list_->refresh();
    list_->setCopiedID(copiedID_);
    list_->setHoveredID(hoveredID_);
    listView_->listMotion()->play();
    if (!removedSinceRebuild_.isEmpty())
        forgetRows(std::exchange(removedSinceRebuild_, {}));
    for (const Entry& entry : list_->entries())
        if (const auto before = pinnedBefore.constFind(entry.record.id);
            !entry.title && before != pinnedBefore.constEnd() && *before != entry.record.isPinned)
            listView_->rowMotion()->pinChanged(entry.record.id, entry.record.isPinned);

    hideDetailOfMissingRecord();

    // Empty state; a locked store says why instead.
    const bool empty = list_->entries().empty();
    empty_->setVisible(empty);
    if (!empty)
        return;
    const bool searching = !model_.search().isEmpty();
    const std::optional<QString> locked = model_.storageError();
    const QString symbol = locked      ? QStringLiteral("lock.fill")
                           : searching ? QStringLiteral("magnifyingglass")
                                       : QStringLiteral("doc.on.clipboard");
    ClipboardThemedSymbol::setPixmap(*emptySymbol_, symbol, 28,
                                     ClipboardThemedSymbol::role(QPalette::WindowText, 0.55));
    emptyTitle_->setText(locked ? QString()
                                : ClipboardL10n::string(searching ? KELMAR_TEXT("No matches")
                                                                  : KELMAR_TEXT("No copies yet")));
    emptyTitle_->setVisible(!emptyTitle_->text().isEmpty());
    emptyExplanation_->setText(locked ? ClipboardL10n::message(*locked)
                                      : ClipboardL10n::string(
                                            searching ? KELMAR_TEXT("No saved clipboard items match your search.")
                                                      : KELMAR_TEXT("Copied text and images will appear here.")));
    clearSearch_->setVisible(searching && !locked);
}

std::optional<ClipboardRecord> ClipboardMenuHistoryView::shownRecord(const QUuid& id) const
{
    const ClipboardMenuHistoryListModel::Entry* entry = list_->entryAt(list_->rowOf(id));
    if (!entry)
        return std::nullopt;
    return entry->record;
}

QRect ClipboardMenuHistoryView::partRect(const QUuid& id, Part part) const
{
    return listView_->partRect(id, part);
}

QMenu* ClipboardMenuHistoryView::actionsMenu(const ClipboardRecord& record)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ClipboardL10n::string(QStringLiteral("Preview")), this, [this, record] { showDetail(record); });
    menu->addAction(ClipboardL10n::string(QStringLiteral("Copy")), this, [this, record] { copy(record); });
    if (isTextKind(record.kind)) {
        menu->addAction(ClipboardL10n::string(QStringLiteral("Copy as Plain Text")), this,
                        [this, record] { copyAsPlainText(record); });
        menu->addAction(ClipboardL10n::string(QStringLiteral("Edit")), this, [this, record] { edit(record); });
    }
    // Queued on the store, which outlives the list: the panel may close meanwhile.
    ClipboardModel* store = &model_;
    menu->addAction(ClipboardL10n::string(record.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")), store,
                    [store, record] { QTimer::singleShot(0, store, [store, record] { store->togglePin(record); }); });
    menu->addSeparator();
    menu->addAction(ClipboardL10n::string(QStringLiteral("Delete")), store,
                    [store, record] { QTimer::singleShot(0, store, [store, record] { store->remove(record); }); });
    return menu;
}

void ClipboardMenuHistoryView::refreshStatus()
{
    const bool monitoring = model_.capture().isMonitoring();
    dot_->setActive(monitoring);
    // A locked store cannot be monitored: its reason stands where the state would, cut to
    // the line (the list above shows it whole, and so does the tooltip).
    if (const std::optional<QString> locked = model_.storageError()) {
        const QString reason = ClipboardL10n::message(*locked);
        const int room = contentWidth - dot_->sizeHint().width() - 24;
        status_->setText(status_->fontMetrics().elidedText(reason, Qt::ElideRight, room));
        status_->setToolTip(reason);
    } else if (copyRefusal_) {
        // A refused copy is said where the panel speaks, cut to the line like the reason above.
        const QString reason = ClipboardL10n::message(*copyRefusal_);
        const int room = contentWidth - dot_->sizeHint().width() - 24;
        status_->setText(status_->fontMetrics().elidedText(reason, Qt::ElideRight, room));
        status_->setToolTip(reason);
    } else {
        status_->setText(ClipboardL10n::string(monitoring ? KELMAR_TEXT("Monitoring clipboard")
                                                          : KELMAR_TEXT("Monitoring paused")));
        status_->setToolTip(QString());
    }
    pauseResume_->setText(ClipboardL10n::string(monitoring ? KELMAR_TEXT("Pause") : KELMAR_TEXT("Resume")));
    // Resume cannot start monitoring while the store is locked; it says why.
    const std::optional<QString> locked = model_.storageError();
    pauseResume_->setToolTip(!monitoring && locked ? ClipboardL10n::message(*locked) : QString());
}

void ClipboardMenuHistoryView::refreshBackdrop()
{
    modifier_->setPanelMode(backgroundMode());
    modifier_->setPanelHex(backgroundHex());
    applyPreferredScheme();
    update();
}

void ClipboardMenuHistoryView::applyPreferredScheme()
{
    const auto scheme = ClipboardPreviewBackground::solidColorScheme(backgroundMode(), backgroundHex());
    if (scheme && isVisible())
        ClipboardWindowAppearance::apply(window(), scheme);
}

void ClipboardMenuHistoryView::showEvent(QShowEvent* event)
{
    if (!search_->isClearButtonEnabled()) {
        search_->setClearButtonEnabled(true);
        ClipboardThemedSymbol::followClearButton(*search_);
    }
    QWidget::showEvent(event);
    applyPreferredScheme();
    // Opened to type into: the keys go to the search field first (Down goes on into the list).
    if (!focusWidget() && !search_->isHidden())
        search_->setFocus(Qt::PopupFocusReason);
}

void ClipboardMenuHistoryView::searchChanged()
{
    if (search_->text() != model_.search())
        search_->setText(model_.search());
    cancelPendingPreviews();
    listChanged();
}

void ClipboardMenuHistoryView::cancelPendingPreviews()
{
    for (QTimer* task : std::as_const(hoverTasks_))
        task->stop(), task->deleteLater();
    for (QTimer* task : std::as_const(pendingDoubleClickTasks_))
        task->stop(), task->deleteLater();
    hoverTasks_.clear();
    pendingDoubleClickTasks_.clear();
}

void ClipboardMenuHistoryView::showDetail(const ClipboardRecord& record)
{
    detailShownID_ = record.id;
    if (contract_.showDetail)
        contract_.showDetail(record);
}

void ClipboardMenuHistoryView::hideDetailOfMissingRecord()
{
    if (!detailShownID_ || list_->pinnedItems().indexOf(*detailShownID_) || list_->recentItems().indexOf(*detailShownID_))
        return;
    detailShownID_.reset();
    if (contract_.hideDetail)
        contract_.hideDetail();
}

bool ClipboardMenuHistoryView::canOpenAgain(int historyHeight) const
{
    return historyHeight == contract_.historyHeight && builtLanguage_ == ClipboardLanguage::storedCode();
}

void ClipboardMenuHistoryView::panelWillOpen()
{
    resting_ = false;
    // What changed while the panel was closed: copies come in as rows with no motion (the
    // opening shows the list as it is), anything else rebuilds it.
    if (std::exchange(copiesWaiting_, false) && !listStale_ && !list_->takeCopies())
        listStale_ = true;
    if (listStale_) {
        listStale_ = false;
        listChanged();
    }
    // Items may have come or gone meanwhile, however the list took them in.
    count_->setText(ClipboardL10n::format("%lld", static_cast<qint64>(model_.items().size())));
    refreshStatus();
    refreshPhotoAccess();
    refreshBackdrop();
}

void ClipboardMenuHistoryView::panelDidClose()
{
    // As a view made for the next opening would be: the list at its top with no current
    // row, no chooser, no copied mark, nothing under the pointer, nothing pending.
    setShowingBackgroundSettings(false);
    copyTask_->stop();
    showCopied(std::nullopt);
    if (std::exchange(copyRefusal_, std::nullopt))
        refreshStatus();
    cancelPendingPreviews();
    hoveredID_.reset();
    list_->setHoveredID(std::nullopt);
    listView_->forgetPointer();
    lastClickCopy_.reset();
    detailShownID_.reset();
    listView_->setCurrentIndex(QModelIndex());
    listView_->scrollToTop();
    // The pictures of the rows it opens on are kept for the next opening; no others.
    QList<QUuid> firstRows;
    const int listBottom = listView_->viewport()->height();
    for (int row = 0; row < list_->rowCount(); ++row) {
        if (listView_->visualRect(list_->index(row)).top() > listBottom)
            break;
        if (const Entry* entry = list_->entryAt(row); entry && !entry->title)
            firstRows << entry->record.id;
    }
    if (auto* rows = qobject_cast<ClipboardMenuHistoryRowDelegate*>(listView_->itemDelegate()))
        rows->keepPicturesOf(firstRows);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // An edit dialog goes with the panel; its unsaved text is kept for the next one.
    for (ClipboardEditCopyDialog* dialog : findChildren<ClipboardEditCopyDialog*>()) {
        dialog->hide();
        dialog->deleteLater();
    }
    thumbnails_->clear();
    resting_ = true;
}

bool ClipboardMenuHistoryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier) && listView_->isVisible()
            && !list_->entries().empty()) {
            listView_->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ClipboardMenuHistoryView::hasPendingPreview(const QUuid& id) const
{
    return pendingDoubleClickTasks_.contains(id) || hoverTasks_.contains(id);
}

void ClipboardMenuHistoryView::rowClicked(const ClipboardRecord& record)
{
    if (ClipboardMenuHistoryRowDelegate::singleClickCopies()) {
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

void ClipboardMenuHistoryView::rowHovered(const ClipboardRecord& record, bool inside)
{
    if (inside)
        hoveredID_ = record.id;
    else if (hoveredID_ == record.id)
        hoveredID_.reset();
    list_->setHoveredID(hoveredID_);
    cancel(hoverTasks_, record.id);
    if (inside)
        hoverTasks_.insert(record.id, singleShot(this, hoverPreviewMilliseconds, [this, record] { showDetail(record); }));
}

void ClipboardMenuHistoryView::copy(const ClipboardRecord& record)
{
    // Read before the store moves its records: `record` may be one of them.
    const QUuid id = record.id;
    // "Copied ✓" only for what is on the clipboard now.
    if (!model_.restore(record, true)) {
        showCopyRefusal();
        return;
    }
    showCopied(id);
    copyTask_->start();
}

void ClipboardMenuHistoryView::showCopyRefusal()
{
    copyRefusal_ = model_.message();
    refreshStatus();
}

void ClipboardMenuHistoryView::showCopied(const std::optional<QUuid>& id)
{
    const std::optional<QUuid> before = std::exchange(copiedID_, id);
    list_->setCopiedID(copiedID_);
    listView_->rowMotion()->copiedMoved(before, copiedID_);
}

void ClipboardMenuHistoryView::copyAsPlainText(const ClipboardRecord& record)
{
    // No sound, mark or move when it is copied; said when it is not.
    if (!model_.copyAsPlainText(record))
        showCopyRefusal();
}

void ClipboardMenuHistoryView::edit(const ClipboardRecord& record)
{
    // Refused as a copy is, and said where a refused copy is.
    if (!ClipboardEditCopyDialog::openFor(model_, record, this))
        showCopyRefusal();
}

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
    // Only the solid backdrop paints here; otherwise the panel's own backdrop shows. The
    // mode is the one last read (refreshBackdrop()), not read again for every frame.
    if (modifier_->options().panelMode != QLatin1String("solid"))
        return;
    QPainter painter(this);
    const auto color = ClipboardPreviewBackground::color(modifier_->options().panelHex);
    painter.fillRect(rect(), color ? *color : palette().color(QPalette::Window));
}

} // namespace kelmar

#include "moc_clipboard_menu_history_view.cpp"
