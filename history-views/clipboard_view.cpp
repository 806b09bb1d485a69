#include "history-views/clipboard_view.h"

#include "appearance/clipboard_letter_spacing.h"
#include "appearance/clipboard_search_field_escape.h"
#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_style_sheet_colors.h"
#include "appearance/clipboard_shortcut_text.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_filter_chip_bar.h"
#include "history-views/clipboard_history_actions.h"
#include "history-views/clipboard_history_list_model.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_history_row_clock.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history-views/clipboard_history_row_motion.h"
#include "widgets/clipboard_list_motion.h"
#include "widgets/clipboard_painted_list.h"
#include "history-views/clipboard_search_field_frame.h"
#include "history-views/clipboard_thumbnail_cache.h"
#include "history-views/clipboard_text_colors.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace kelmar {

namespace {

ClipboardView::AccountFooterFactory& accountFooterFactory()
{
    static ClipboardView::AccountFooterFactory factory;
    return factory;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet("background: rgba(127,127,127,0.25); border: none;");
    return line;
}

// Labels drawn in the secondary text colour carry this mark, and icons drawn in it (or
// in the pinned orange) the name of their symbol and its size, so that a palette change
// (a theme or light/dark switch) can draw them again in the new colour.
constexpr char secondaryTextProperty[] = "kelmarSecondaryText";
constexpr char secondarySymbolProperty[] = "kelmarSecondarySymbol";
constexpr char secondarySymbolSizeProperty[] = "kelmarSecondarySymbolSize";
constexpr char pinnedSymbolProperty[] = "kelmarPinnedSymbol";
constexpr int sectionSymbolSize = 11;

void followSecondary(QLabel* label, const QWidget* owner)
{
    label->setProperty(secondaryTextProperty, true);
    QPalette palette = label->palette();
    setEnabledColor(palette, QPalette::WindowText, secondaryTextColor(owner));
    label->setPalette(palette);
}

// The empty-state block: as wide as the list's viewport, 200 high, centred in its height.
void centreInViewport(QWidget* block, const QWidget* viewport)
{
    block->resize(viewport->width(), 200);
    block->move(0, std::max(0, (viewport->height() - 200) / 2));
}

// Keeps the empty-state block centred whenever the viewport changes size.
class CentreInViewport final : public QObject {
public:
    CentreInViewport(QWidget* viewport, QWidget* block) : QObject(block), block_(block)
    {
        viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            centreInViewport(block_, static_cast<QWidget*>(watched));
        return false;
    }

private:
    QWidget* block_;
};

} // namespace

void ClipboardView::setAccountFooterFactory(AccountFooterFactory factory)
{
    accountFooterFactory() = std::move(factory);
}

ClipboardView::ClipboardView(ClipboardModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Search bar over the ambient glow.
    auto* bar = new QWidget(this);
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    auto* barGrid = new QGridLayout(bar);
    barGrid->setContentsMargins(0, 0, 0, 0);
    glow_ = new ClipboardAmbientGlow(accent, accent, bar);
    barGrid->addWidget(glow_, 0, 0);
    auto* barLayout = new QHBoxLayout;
    barLayout->setContentsMargins(20, 12, 20, 12);
    barGrid->addLayout(barLayout, 0, 0);
    auto* field = new ClipboardSearchFieldFrame(bar);
    field->setObjectName("searchFieldFrame");
    field->setFixedHeight(36);
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(13, 0, 13, 0);
    fieldLayout->setSpacing(10);
    auto* magnifier = new QLabel(field);
    magnifier->setPixmap(ClipboardIcon::pixmap("magnifyingglass", secondaryTextColor(this), 14, devicePixelRatioF()));
    magnifier->setProperty(secondarySymbolProperty, QStringLiteral("magnifyingglass"));
    magnifier->setProperty(secondarySymbolSizeProperty, 14);
    search_ = new QLineEdit(field);
    search_->setObjectName("searchField");
    clearSearchOnEscape(*search_);
    search_->setFrame(false);
    search_->setText(model_.search());
    search_->setStyleSheet("background: transparent;");
    auto* focusButton = new QToolButton(field);
    focusSearch_ = focusButton;
    focusButton->setAutoRaise(true);
    // A hint for the pointer: Tab reaches the field itself, and Ctrl+F does what it says.
    focusButton->setFocusPolicy(Qt::NoFocus);
    // The field's sheet would keep both at the colours they were made with.
    followOwnerTextColors(this, search_);
    followOwnerTextColors(this, focusButton);
    fieldLayout->addWidget(magnifier);
    fieldLayout->addWidget(search_, 1);
    field->watchField(search_);
    fieldLayout->addWidget(focusButton);
    barLayout->addWidget(field);
    root->addWidget(bar);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != model_.search())
            model_.setSearch(text);
    });
    connect(focusButton, &QToolButton::clicked, search_, [this] { search_->setFocus(Qt::ShortcutFocusReason); });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { search_->setFocus(Qt::ShortcutFocusReason); });
    root->addWidget(divider(this));

    // Main row: sidebar | detail pane.
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    auto* sidebar = new QWidget(this);
    sidebar_ = sidebar;
    sidebar->setMinimumWidth(310);
    sidebar->setMaximumWidth(390);
    auto* sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    chipBar_ = new ClipboardFilterChipBar(sidebar);
    connect(chipBar_, &ClipboardFilterChipBar::chosen, this, &ClipboardView::setFilter);
    auto* chipsMargin = new QVBoxLayout;
    chipsMargin->setContentsMargins(12, 12, 12, 12);
    chipsMargin->addWidget(chipBar_);
    sideLayout->addLayout(chipsMargin);

    thumbnails_ = new ClipboardThumbnailCache(model_, this);
    list_ = new ClipboardHistoryListModel(model_, this);
    listView_ = new ClipboardHistoryListView(*list_, sidebar);
    listView_->setObjectName(QStringLiteral("historyList"));
    delegate_ = new ClipboardHistoryRowDelegate(*thumbnails_, listView_);
    listView_->setItemDelegate(delegate_);
    // Items that left the history leave nothing of theirs in the rows' caches.
    connect(&model_, &ClipboardModel::itemsRemoved, delegate_, [this](const QList<QUuid>& ids) {
        delegate_->forgetPreviewLines();
        delegate_->forgetRowsOf(ids);
    });
    rowClock_ = new ClipboardHistoryRowClock(*listView_, *list_, *listView_->rowMotion(), listView_);
    listView_->viewport()->installEventFilter(this);
    delegate_->setRowMotion(listView_->rowMotion());
    sideLayout->addWidget(listView_, 1);
    connect(thumbnails_, &ClipboardThumbnailCache::loaded, listView_->viewport(), qOverload<>(&QWidget::update));
    connect(listView_, &ClipboardHistoryListView::copyRequested, this, &ClipboardView::copy);
    connect(listView_, &ClipboardHistoryListView::selectRequested, list_,
            [this](const QUuid& id) { list_->setSelectedID(id); });
    connect(listView_, &ClipboardHistoryListView::pinToggleRequested, this, [this](const QUuid& id) {
        if (const auto record = recordOf(id))
            model_.togglePin(*record);
    });
    connect(listView_, &ClipboardHistoryListView::deleteRequested, this, [this](const QUuid& id) {
        if (const auto record = recordOf(id))
            model_.remove(*record);
    });
    connect(listView_, &ClipboardHistoryListView::editRequested, this, [this](const QUuid& id) {
        if (const auto record = recordOf(id); record && isTextKind(record->kind))
            ClipboardEditCopyDialog::openFor(model_, *record, this);
    });

    empty_ = new QWidget(listView_->viewport());
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new QLabel(empty_);
    emptyTitle_->setObjectName("emptyTitle");
    emptyTitle_->setAlignment(Qt::AlignCenter);
    QFont titleFont = emptyTitle_->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    emptyTitle_->setFont(titleFont);
    emptyText_ = new QLabel(empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyLayout->addWidget(emptyIcon_);
    emptyLayout->addWidget(emptyTitle_);
    emptyLayout->addWidget(emptyText_);
    new CentreInViewport(listView_->viewport(), empty_);
    // The empty state's fade: an opacity effect only while it fades (an effect paints the
    // block offscreen first).
    auto* emptyOpacity = new QGraphicsOpacityEffect(empty_);
    emptyOpacity->setEnabled(false);
    empty_->setGraphicsEffect(emptyOpacity);
    empty_->hide();
    emptyFade_ = new ClipboardAnimation(this);
    emptyFade_->jumpTo(0.0);
    emptyFade_->endWhenHidden(listView_);
    connect(emptyFade_, &QVariantAnimation::valueChanged, empty_, [this, emptyOpacity](const QVariant& value) {
        const double opacity = std::clamp(value.toDouble(), 0.0, 1.0);
        emptyOpacity->setOpacity(opacity);
        emptyOpacity->setEnabled(opacity < 1);
        // Shown from the start of a fade in to the end of a fade out.
        empty_->setVisible(opacity > 0 || emptyFade_->endValue().toDouble() > 0);
    });

    main->addWidget(sidebar, 36);
    auto* vertical = new QFrame(this);
    vertical->setFrameShape(QFrame::VLine);
    vertical->setFixedWidth(1);
    vertical->setStyleSheet("background: rgba(127,127,127,0.25); border: none;");
    main->addWidget(vertical);
    detail_ = new ClipboardDetailPreview(model_, this);
    main->addWidget(detail_, 64);
    root->addLayout(main, 1);
    root->addWidget(divider(this));

    // Footer.
    auto* footer = new QWidget(this);
    footer->setObjectName("footer");
    footer->setMinimumHeight(30);
    auto* footerLayout = new QHBoxLayout(footer);
    // A status too long for one line (a locked keyring's) wraps onto more, the footer
    // growing with it, rather than running off the window's edge.
    footerLayout->setContentsMargins(20, 6, 20, 6);
    footerLayout->setSpacing(8);
    QFont footerFont = font();
    footerFont.setPointSizeF(11 * 0.75 + 0.5);
    if (accountFooterFactory()) {
        footerLayout->addWidget(accountFooterFactory()(footer));
        footerLayout->addWidget(new QLabel(QString::fromUtf8("·"), footer));
    }
    count_ = new QLabel(footer);
    count_->setObjectName("footerCount");
    status_ = new QLabel(footer);
    status_->setObjectName("footerStatus");
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    footerLayout->addWidget(count_);
    footerLayout->addWidget(status_, 1);
    for (QLabel* label : footer->findChildren<QLabel*>()) {
        label->setFont(footerFont);
        followSecondary(label, this);
    }
    root->addWidget(footer);

    // Clear All… lives in the RECENT header's menu.
    clearAll_ = new QAction(this);
    connect(clearAll_, &QAction::triggered, this, &ClipboardView::confirmClear);

    // The section headers are widgets of their own in the list's header rows, which
    // stay for as long as the list does.
    pinnedHeader_ = sectionHeader(ClipboardL10n::string("PINNED"), 0, "pin.fill", true);
    recentHeader_ = sectionHeader(ClipboardL10n::string("RECENT"), 0, "clock", false);
    delegate_->setHeaderHeights(pinnedHeader_->sizeHint().height(), recentHeader_->sizeHint().height());
    listView_->setIndexWidget(list_->index(list_->pinnedHeaderRow()), pinnedHeader_);
    listView_->setIndexWidget(list_->index(list_->recentHeaderRow()), recentHeader_);

    copiedFeedback_ = new QTimer(this);
    copiedFeedback_->setSingleShot(true);
    copiedFeedback_->setInterval(copiedFeedbackMs);
    connect(copiedFeedback_, &QTimer::timeout, this, [this] { showCopied(std::nullopt); });

    // Ctrl+1 … Ctrl+9.
    for (int number = 1; number <= 9; ++number) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, number] { activateShortcut(number); });
    }

    connect(&model_, &ClipboardModel::itemsChanged, this, [this] {
        changeRows([this] { list_->refresh(true); });
        listChanged();
    });
    connect(&model_, &ClipboardModel::searchChanged, this, [this] {
        if (search_->text() != model_.search())
            search_->setText(model_.search());
        changeRows([this] { list_->refresh(false); });
        listChanged();
    });
    connect(&model_, &ClipboardModel::messageChanged, this, &ClipboardView::updateFooter);
    connect(&model_, &ClipboardModel::storageErrorChanged, this, &ClipboardView::listChanged);
    connect(list_, &ClipboardHistoryListModel::selectionChanged, this, [this] {
        const std::optional<ClipboardRecord> selected = list_->selectedItem();
        const std::optional<QUuid> id = selected ? std::optional<QUuid>(selected->id) : std::nullopt;
        // The selection glides from row to row, unless a Ctrl+number made it.
        listView_->rowMotion()->selectionMoved(shownSelection_, id, selectionAnimates_);
        shownSelection_ = id;
        detail_->setItem(selected);
        listView_->followSelection();
    });
    if (const std::optional<ClipboardRecord> selected = list_->selectedItem())
        shownSelection_ = selected->id;
    retranslate();
    // The view is usually made before it is put in its window: it takes the window's
    // accent once it is there.
    QTimer::singleShot(0, this, &ClipboardView::followAccent);
}

void ClipboardView::keyPressEvent(QKeyEvent* event)
{
    const auto key = static_cast<Qt::Key>(event->key());
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(event->modifiers() & ~Qt::KeypadModifier)
        && stepThroughList(key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the window is activated: otherwise its first control (in the header) would
    // take the keys, and Up and Down would walk the header's buttons.
    if (!window()->focusWidget() && search_->isEnabled())
        search_->setFocus(Qt::OtherFocusReason);
}

bool ClipboardView::eventFilter(QObject* watched, QEvent* event)
{
    // After the click has chosen its row, so taking the focus scrolls nowhere.
    if (watched == listView_->viewport() && event->type() == QEvent::MouseButtonRelease && !search_->hasFocus()
        && !listView_->hasFocus())
        QTimer::singleShot(0, listView_, [list = listView_] { list->setFocus(Qt::MouseFocusReason); });
    return QWidget::eventFilter(watched, event);
}

bool ClipboardView::stepThroughList(Qt::Key key)
{
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || !listView_->isVisible() || list_->rowCount() == 0)
        return false;
    if (listView_->hasFocus())
        return false; // the list moves itself
    // Taking the focus makes the selected row current, or the first row when none is.
    const bool fromSelection = listView_->currentIndex().isValid();
    listView_->setFocus(Qt::OtherFocusReason);
    if (fromSelection) {
        QKeyEvent step(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(listView_, &step);
    }
    return true;
}

void ClipboardView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's locale follows the interface language: all texts change at once.
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    if (event->type() != QEvent::PaletteChange)
        return;
    // The section headers and the footer are drawn in the text colour at 62 %: a theme
    // change that recolours the text recolours them too.
    const QColor secondary = secondaryTextColor(this);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property(secondaryTextProperty).toBool()
            && label->palette().color(QPalette::WindowText) != secondary) {
            QPalette palette = label->palette();
            setEnabledColor(palette, QPalette::WindowText, secondary);
            label->setPalette(palette);
        }
        const QString symbol = label->property(secondarySymbolProperty).toString();
        const QString pinned = label->property(pinnedSymbolProperty).toString();
        if (!pinned.isEmpty())
            label->setPixmap(ClipboardIcon::pixmap(pinned, readableSymbol(this, pinnedOrange()), sectionSymbolSize,
                                                   devicePixelRatioF()));
        const QVariant size = label->property(secondarySymbolSizeProperty);
        if (!symbol.isEmpty())
            label->setPixmap(ClipboardIcon::pixmap(symbol, secondary, size.isValid() ? size.toInt() : sectionSymbolSize,
                                                   devicePixelRatioF()));
    }
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString symbol = button->property(secondarySymbolProperty).toString();
        if (!symbol.isEmpty())
            button->setIcon(ClipboardIcon::icon(symbol, secondary));
    }
    emptyIcon_->setPixmap(ClipboardIcon::pixmap(emptySymbol(), secondary, 34, devicePixelRatioF()));
    listView_->viewport()->update();
    // A style sheet takes its palette colours when it is applied; the chips' sheet and
    // the glow take the accent again once the theme has also published its new one.
    QTimer::singleShot(0, this, &ClipboardView::followAccent);
}

void ClipboardView::paintEvent(QPaintEvent*)
{
    // The sidebar and the detail pane lie on the theme's surface colour, when it has one.
    const std::optional<QColor> surface = ClipboardAppearanceEnvironment::valuesFor(this).surfaceColor;
    if (!surface)
        return;
    QPainter painter(this);
    painter.fillRect(sidebar_->geometry(), *surface);
    painter.fillRect(detail_->geometry(), *surface);
}

void ClipboardView::retranslate()
{
    search_->setPlaceholderText(ClipboardL10n::string("Search clipboard"));
    search_->setAccessibleName(ClipboardL10n::string("Search clipboard"));
    focusSearch_->setText(clipboardShortcutText(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_F))));
    focusSearch_->setAccessibleName(ClipboardL10n::string("Go to search"));
    chipBar_->retranslate();
    clearAll_->setText(ClipboardL10n::string("Clear All…"));
    if (auto* actions = recentHeader_ ? recentHeader_->findChild<QToolButton*>(QStringLiteral("historyActions")) : nullptr) {
        actions->setToolTip(ClipboardL10n::string("History actions"));
        actions->setAccessibleName(actions->toolTip());
    }
    if (recentHeader_)
        delegate_->setHeaderHeights(pinnedHeader_->sizeHint().height(), recentHeader_->sizeHint().height());
    delegate_->forgetHeights();
    list_->retranslate();
    listChanged();
}

void ClipboardView::followAccent()
{
    chipBar_->followColours();
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    glow_->setColors(accent, accent);
}

ClipboardView::~ClipboardView() = default;

ClipboardProFilter ClipboardView::filter() const
{
    return list_->filter();
}

void ClipboardView::setFilter(ClipboardProFilter filter)
{
    chipBar_->setFilter(filter);
    changeRows([this, filter] { list_->setFilter(filter); });
    listChanged();
}

void ClipboardView::changeRows(const std::function<void()>& change)
{
    // The pins of the rows in sight as shown (the store may have changed already), to see
    // which of them changed.
    QHash<QUuid, bool> pinnedBefore;
    if (listView_->isVisible())
        for (const int row : listView_->rowsInSight())
            if (const std::optional<QUuid> id = list_->idAt(row))
                pinnedBefore.insert(*id, list_->kindAt(row) == ClipboardHistoryListModel::RowKind::pinnedRecord);
    listView_->listMotion()->capture();
    change();
    listView_->listMotion()->play();
    for (auto before = pinnedBefore.cbegin(); before != pinnedBefore.cend(); ++before)
        if (const std::optional<ClipboardRecord> record = list_->recordWithID(before.key());
            record && record->isPinned != before.value())
            listView_->rowMotion()->pinChanged(record->id, record->isPinned);
}

void ClipboardView::showCopied(const std::optional<QUuid>& id)
{
    const std::optional<QUuid> before = list_->copiedID();
    list_->setCopiedID(id);
    listView_->rowMotion()->copiedMoved(before, id);
}

std::vector<ClipboardRecord> ClipboardView::visibleItems() const
{
    return list_->visibleItems();
}

std::optional<ClipboardRecord> ClipboardView::selectedItem() const
{
    return list_->selectedItem();
}

std::optional<QUuid> ClipboardView::selectedID() const
{
    return list_->selectedID();
}

int ClipboardView::pinnedCount() const
{
    return static_cast<int>(list_->pinnedItems().size());
}

int ClipboardView::recentCount() const
{
    return static_cast<int>(list_->recentItems().size());
}

std::optional<ClipboardRecord> ClipboardView::recordOf(const QUuid& id) const
{
    return list_->recordWithID(id);
}

void ClipboardView::copy(const QUuid& id)
{
    const std::optional<ClipboardRecord> record = recordOf(id);
    if (!record)
        return;
    list_->setSelectedID(id);
    // "Copied ✓" only for what is on the clipboard now.
    if (!model_.restore(*record, true))
        return;
    showCopied(id);
    copiedFeedback_->start();
}

void ClipboardView::activateShortcut(int number)
{
    // Numbered as the list shows them: the pinned records first, each section in order.
    const std::optional<ClipboardRecord> record = list_->recordWithShortcut(number);
    if (!record)
        return;
    selectionAnimates_ = false;
    list_->setSelectedID(record->id);
    selectionAnimates_ = true;
    (void)model_.restore(*record, true);
}

void ClipboardView::confirmClear()
{
    if (model_.items().empty())
        return;
    if (!confirmation_)
        confirmation_ = makeClearAllConfirmation(model_, this);
    confirmation_->setText(Settings::read(UserDefaults::standard(), Settings::preservePinnedOnClearAll)
                               ? ClipboardL10n::string("Clear clipboard history and keep pinned items?")
                               : ClipboardL10n::string("Clear all clipboard items, including pinned?"));
    confirmation_->open();
}

QWidget* ClipboardView::sectionHeader(const QString& title, int count, const QString& symbol, bool gold)
{
    auto* header = new QWidget(listView_->viewport());
    // Inside the list the roles would be the list's (text on base); the header's texts
    // are window texts, as everywhere else in the window.
    header->setForegroundRole(QPalette::WindowText);
    header->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(header);
    // 10 inside the row, whose card is 10 inside the list.
    layout->setContentsMargins(10 + ClipboardHistoryRowDelegate::sideMargin, 6,
                               10 + ClipboardHistoryRowDelegate::sideMargin, 6);
    layout->setSpacing(7);
    QFont font = this->font();
    font.setPointSizeF(10 * 0.75 + 0.5);
    font.setWeight(QFont::DemiBold);
    font = trackedFont(font, 1.1, title);
    const QColor secondary = secondaryTextColor(this);
    auto* icon = new QLabel(header);
    icon->setPixmap(ClipboardIcon::pixmap(symbol, gold ? readableSymbol(this, pinnedOrange()) : secondary,
                                          sectionSymbolSize, devicePixelRatioF()));
    icon->setProperty(gold ? pinnedSymbolProperty : secondarySymbolProperty, symbol);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName("sectionTitle");
    auto* countLabel = new QLabel(ClipboardL10n::format("%lld", count), header);
    countLabel->setObjectName("sectionCount");
    countLabel->setStyleSheet("background: rgba(127,127,127,0.10); border-radius: 7px; padding: 2px 6px;");
    for (QLabel* label : {titleLabel, countLabel}) {
        label->setFont(font);
        followSecondary(label, this);
    }
    layout->addWidget(icon);
    layout->addWidget(titleLabel);
    layout->addStretch();
    layout->addWidget(countLabel);
    if (!gold) {
        QToolButton* menuButton = makeHistoryActionsButton(clearAll_, header);
        menuButton->setIcon(ClipboardIcon::icon("ellipsis", secondary));
        menuButton->setProperty(secondarySymbolProperty, QStringLiteral("ellipsis"));
        layout->addWidget(menuButton);
        // Made after the rest of the window: Tab reaches it right after the list it is in.
        QWidget::setTabOrder(listView_, menuButton);
    }
    return header;
}

void ClipboardView::updateSectionHeader(QWidget* header, const QString& title, int count)
{
    const QString countText = ClipboardL10n::format("%lld", count);
    for (auto [name, text] : {std::pair{"sectionTitle", &title}, std::pair{"sectionCount", &countText}}) {
        auto* label = header->findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (!label || label->text() == *text)
            continue;
        label->setText(*text);
        // A title in another language may be in a script that must not be tracked.
        label->setFont(trackedFont(label->font(), 1.1, title));
    }
}

void ClipboardView::listChanged()
{
    updateSectionHeader(pinnedHeader_, ClipboardL10n::string("PINNED"), pinnedCount());
    updateSectionHeader(recentHeader_, ClipboardL10n::string("RECENT"), recentCount());
    updateEmptyState();
    detail_->setItem(list_->selectedItem());
    listView_->followSelection();
    clearAll_->setEnabled(!model_.items().empty());
    updateFooter();
}

void ClipboardView::updateEmptyState()
{
    const bool empty = list_->pinnedItems().empty() && list_->recentItems().empty();
    // It fades in and out on the list's spring as the last row goes or the first comes.
    const bool reduce = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !listView_->isVisible();
    if (!empty) {
        if (empty_->isVisibleTo(listView_))
            emptyFade_->moveTo(0.0, ClipboardMotionCurve::spring(0.35, 0.82), reduce);
        return;
    }
    if (!empty_->isVisibleTo(listView_) || emptyFade_->endValue().toDouble() < 1) {
        empty_->show();
        emptyFade_->moveTo(1.0, ClipboardMotionCurve::spring(0.35, 0.82), reduce);
    }
    emptyTitle_->setText(emptyTitle());
    emptyTitle_->setVisible(!emptyTitle_->text().isEmpty());
    emptyText_->setText(emptyText());
    emptyIcon_->setPixmap(ClipboardIcon::pixmap(emptySymbol(), secondaryTextColor(this), 34, devicePixelRatioF()));
    centreInViewport(empty_, listView_->viewport());
    empty_->raise();
}

QString ClipboardView::footerCountText() const
{
    return count_->text();
}

QString ClipboardView::footerStatusText() const
{
    return status_->text();
}

QString ClipboardView::emptyTitle() const
{
    // A locked store shows why the history cannot be shown instead of an empty one.
    if (model_.storageError())
        return QString();
    return nothingCopiedYet() ? ClipboardL10n::string("Nothing here yet") : ClipboardL10n::string("No results");
}

QString ClipboardView::emptyText() const
{
    if (const std::optional<QString> error = model_.storageError())
        return ClipboardL10n::message(*error);
    return nothingCopiedYet() ? ClipboardL10n::string("New copies appear here automatically.")
                              : ClipboardL10n::string("Try another search or filter.");
}

bool ClipboardView::nothingCopiedYet() const
{
    // An empty list with copies in the history: the search or the chip hides them all.
    return model_.search().isEmpty() && model_.items().empty();
}

QString ClipboardView::emptySymbol() const
{
    if (model_.storageError())
        return QStringLiteral("lock.fill");
    return kelmar::emptySymbol(list_->filter());
}

QList<ClipboardView::Row> ClipboardView::rows() const
{
    QList<Row> shown;
    for (int row = 0; row < list_->rowCount(); ++row) {
        const std::optional<ClipboardRecord> record = list_->recordAt(row);
        if (!record)
            continue;
        const QModelIndex index = list_->index(row);
        const QVariant number = index.data(ClipboardHistoryListModel::ShortcutRole);
        shown << Row{*record, index.data(ClipboardHistoryListModel::SelectedRole).toBool(),
                     number.isValid() ? std::optional<int>(number.toInt()) : std::nullopt,
                     index.data(ClipboardHistoryListModel::CopiedRole).toBool()};
    }
    return shown;
}

void ClipboardView::updateFooter()
{
    const qint64 count = static_cast<qint64>(model_.items().size());
    count_->setText(ClipboardL10n::format("%lld items", count));
    // While the store is locked its reason stands where the status would.
    const std::optional<QString> error = model_.storageError();
    status_->setText(ClipboardL10n::message(error ? *error : model_.message()));
}

} // namespace kelmar

#include "moc_clipboard_view.cpp"
