#include "history-views/clipboard_view.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_l10n.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_style_sheet_colors.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_row.h"
#include "history-views/clipboard_text_colors.h"
#include "history/clipboard_model.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

constexpr int rowsPerBatch = 60;
// A rebuild (each search keystroke) starts with about a tall screen's worth of recent
// rows; the rest follow as the list scrolls or while it is shorter than its viewport.
constexpr int rowsInFirstBatch = 20;
// Rows are added while the list's end is this close to the viewport.
constexpr int rowsAheadPixels = 400;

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
    palette.setColor(QPalette::WindowText, secondaryTextColor(owner));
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
    auto* field = new QFrame(bar);
    field->setObjectName("searchFieldFrame");
    field->setFixedHeight(36);
    field->setStyleSheet("#searchFieldFrame { background: rgba(127,127,127,0.07); border-radius: 8px; }");
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(13, 0, 13, 0);
    fieldLayout->setSpacing(10);
    auto* magnifier = new QLabel(field);
    magnifier->setPixmap(ClipboardIcon::pixmap("magnifyingglass", secondaryTextColor(this), 14, devicePixelRatioF()));
    magnifier->setProperty(secondarySymbolProperty, QStringLiteral("magnifyingglass"));
    magnifier->setProperty(secondarySymbolSizeProperty, 14);
    search_ = new QLineEdit(field);
    search_->setObjectName("searchField");
    search_->setFrame(false);
    search_->setPlaceholderText(ClipboardL10n::string("Search clipboard"));
    search_->setText(model_.search());
    search_->setStyleSheet("background: transparent;");
    auto* focusButton = new QToolButton(field);
    focusButton->setText(QStringLiteral("Ctrl+F"));
    focusButton->setAutoRaise(true);
    // The field's sheet would keep both at the colours they were made with.
    followOwnerTextColors(this, search_);
    followOwnerTextColors(this, focusButton);
    fieldLayout->addWidget(magnifier);
    fieldLayout->addWidget(search_, 1);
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
    auto* chipsHost = new QFrame(sidebar);
    chipsHost->setObjectName("chipBar");
    chipsHost->setStyleSheet("#chipBar { background: rgba(127,127,127,0.05); border-radius: 9px; }");
    auto* chips = new QHBoxLayout(chipsHost);
    chips->setContentsMargins(4, 4, 4, 4);
    chips->setSpacing(3);
    for (ClipboardProFilter each : allClipboardProFilters) {
        auto* chip = new QPushButton(ClipboardL10n::string(rawValue(each)), chipsHost);
        chip->setFlat(true);
        chip->setCheckable(true);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, each] { setFilter(each); });
        chips->addWidget(chip);
        chips_ << chip;
    }
    auto* chipsMargin = new QVBoxLayout;
    chipsMargin->setContentsMargins(12, 12, 12, 12);
    chipsMargin->addWidget(chipsHost);
    sideLayout->addLayout(chipsMargin);

    scroll_ = new QScrollArea(sidebar);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(10, 0, 10, 14);
    listLayout_->setSpacing(6);
    scroll_->setWidget(list_);
    // The scroll area fills its widget with the window colour when it takes it; the
    // list shows the sidebar's own background instead.
    list_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    sideLayout->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (hasPending() && value > scroll_->verticalScrollBar()->maximum() - rowsAheadPixels)
            appendRows(rowsPerBatch);
    });
    // A list that does not reach past the viewport has no scrolling to ask for more rows:
    // it asks itself after each batch and whenever the viewport changes size.
    scroll_->viewport()->installEventFilter(this);

    empty_ = new QWidget(scroll_->viewport());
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
    new CentreInViewport(scroll_->viewport(), empty_);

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
    footer->setFixedHeight(30);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 0, 20, 0);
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
    footerLayout->addWidget(count_);
    footerLayout->addStretch();
    footerLayout->addWidget(status_);
    for (QLabel* label : footer->findChildren<QLabel*>()) {
        label->setFont(footerFont);
        followSecondary(label, this);
    }
    root->addWidget(footer);

    // Clear All… lives in the RECENT header's menu; the action outlives rebuilds.
    clearAll_ = new QAction(ClipboardL10n::string("Clear All…"), this);
    connect(clearAll_, &QAction::triggered, this, &ClipboardView::confirmClear);

    // Ctrl+1 … Ctrl+9.
    for (int number = 1; number <= 9; ++number) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, number] { activateShortcut(number); });
    }

    connect(&model_, &ClipboardModel::itemsChanged, this, &ClipboardView::rebuild);
    connect(&model_, &ClipboardModel::searchChanged, this, [this] {
        if (search_->text() != model_.search())
            search_->setText(model_.search());
        rebuild();
    });
    connect(&model_, &ClipboardModel::messageChanged, this, &ClipboardView::updateFooter);
    rebuild();
    // The view is usually made before it is put in its window: it takes the window's
    // accent once it is there.
    QTimer::singleShot(0, this, &ClipboardView::followAccent);
}

void ClipboardView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // The section headers and the footer are drawn in the text colour at 62 %: a theme
    // change that recolours the text recolours them too.
    const QColor secondary = secondaryTextColor(this);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property(secondaryTextProperty).toBool()
            && label->palette().color(QPalette::WindowText) != secondary) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, secondary);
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

void ClipboardView::followAccent()
{
    styleChips();
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    glow_->setColors(accent, accent);
}

void ClipboardView::styleChips()
{
    // The text colour is written out: "palette(window-text)" in a sheet does not see
    // the palette the theme gives this view.
    const QColor accent = ClipboardAppearanceEnvironment::valuesFor(this).accentColor;
    const QColor text = palette().color(QPalette::WindowText);
    const QString chosenStyle = QStringLiteral("QPushButton { padding: 7px 0; color: %5; border: none; }"
                                               "QPushButton:checked { color: %1; background: rgba(%2,%3,%4,0.18);"
                                               " border: 1px solid rgba(%2,%3,%4,0.55); border-radius: 6px; }")
                                    .arg(accent.name())
                                    .arg(accent.red())
                                    .arg(accent.green())
                                    .arg(accent.blue())
                                    .arg(text.name());
    // Applying a sheet polishes the chip again: only a changed sheet is applied.
    for (QPushButton* chip : chips_)
        if (chip->styleSheet() != chosenStyle)
            chip->setStyleSheet(chosenStyle);
}

void ClipboardView::setFilter(ClipboardProFilter filter)
{
    filter_ = filter;
    rebuild();
}

std::vector<ClipboardRecord> ClipboardView::visibleItems() const
{
    return applied(model_.filteredItems(), filter_);
}

std::optional<ClipboardRecord> ClipboardView::selectedItem() const
{
    return selectedIn(visibleItems());
}

std::optional<ClipboardRecord> ClipboardView::selectedIn(const std::vector<ClipboardRecord>& visible) const
{
    if (visible.empty())
        return std::nullopt;
    if (selectedID_) {
        for (const ClipboardRecord& record : visible) {
            if (record.id == *selectedID_)
                return record;
        }
    }
    return visible.front();
}

void ClipboardView::select(const QUuid& id)
{
    selectedID_ = id;
    rebuild();
}

void ClipboardView::activateShortcut(int number)
{
    // Numbered as the list shows them: the pinned records first, each section in order.
    std::vector<ClipboardRecord> ordered = visibleItems();
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const ClipboardRecord& record) { return record.isPinned; });
    if (number < 1 || number > 9 || number > static_cast<int>(ordered.size()))
        return;
    const ClipboardRecord record = ordered[number - 1];
    selectedID_ = record.id;
    model_.restore(record, true);
    rebuild();
}

void ClipboardView::confirmClear()
{
    if (model_.items().empty())
        return;
    if (!confirmation_) {
        confirmation_ = new QMessageBox(this);
        confirmation_->setIcon(QMessageBox::Warning);
        auto* clear = confirmation_->addButton(ClipboardL10n::string("Clear All"), QMessageBox::DestructiveRole);
        confirmation_->addButton(ClipboardL10n::string("Cancel"), QMessageBox::RejectRole);
        connect(confirmation_, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
            if (button == clear)
                model_.clearAll();
        });
    }
    confirmation_->setText(model_.preservePinnedOnClearAll()
                               ? ClipboardL10n::string("Clear clipboard history and keep pinned items?")
                               : ClipboardL10n::string("Clear all clipboard items, including pinned?"));
    confirmation_->open();
}

QWidget* ClipboardView::sectionHeader(const QString& title, int count, const QString& symbol, bool gold)
{
    auto* header = new QWidget(list_);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(7);
    QFont font = this->font();
    font.setPointSizeF(10 * 0.75 + 0.5);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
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
        auto* menuButton = new QToolButton(header);
        menuButton->setObjectName("historyActions");
        menuButton->setAutoRaise(true);
        menuButton->setIcon(ClipboardIcon::icon("ellipsis", secondary));
        menuButton->setProperty(secondarySymbolProperty, QStringLiteral("ellipsis"));
        menuButton->setToolTip(ClipboardL10n::string("History actions"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet("QToolButton::menu-indicator { image: none; }");
        auto* menu = new QMenu(menuButton);
        menu->addAction(clearAll_);
        menuButton->setMenu(menu);
        layout->addWidget(menuButton);
    }
    return header;
}

void ClipboardView::updateSectionHeader(QWidget* header, const QString& title, int count)
{
    const QString countText = ClipboardL10n::format("%lld", count);
    for (auto [name, text] : {std::pair{"sectionTitle", &title}, std::pair{"sectionCount", &countText}}) {
        auto* label = header->findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        if (label && label->text() != *text)
            label->setText(*text);
    }
}

void ClipboardView::rebuild()
{
    setUpdatesEnabled(false);
    // The list is filtered once here; the selection and every batch of rows use it.
    const std::vector<ClipboardRecord> visible = visibleItems();
    const std::optional<ClipboardRecord> selected = selectedIn(visible);
    rowsSelectedID_ = selected ? std::optional<QUuid>(selected->id) : std::nullopt;
    pinnedCount_ = static_cast<int>(std::count_if(visible.begin(), visible.end(),
                                                  [](const ClipboardRecord& record) { return record.isPinned; }));
    recentCount_ = static_cast<int>(visible.size()) - pinnedCount_;

    // The section headers and the gap between them stay; only their counts change. The
    // rows wait to be put back where their item still shows.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (auto* row = qobject_cast<ClipboardRow*>(item->widget()))
            reusableRows_.insert(row->item().id, row);
        delete item;
    }
    pending_.clear();
    nextPending_ = 0;
    pending_.reserve(visible.size());
    int position = 0;
    auto numberOf = [&position]() -> std::optional<int> {
        ++position;
        return position <= 9 ? std::optional<int>(position) : std::nullopt;
    };
    if (!pinnedHeader_)
        pinnedHeader_ = sectionHeader(ClipboardL10n::string("PINNED"), pinnedCount_, "pin.fill", true);
    updateSectionHeader(pinnedHeader_, ClipboardL10n::string("PINNED"), pinnedCount_);
    listLayout_->addWidget(pinnedHeader_);
    for (const ClipboardRecord& record : visible)
        if (record.isPinned)
            pending_.emplace_back(record, numberOf());
    insertBeforeRecentHeader_ = 1;
    appendRows(rowsPerBatch); // all pinned rows
    if (!sectionGap_) {
        sectionGap_ = new QWidget(list_);
        auto* gapLayout = new QVBoxLayout(sectionGap_);
        gapLayout->setContentsMargins(10, 7, 10, 7);
        gapLayout->addWidget(divider(sectionGap_));
    }
    listLayout_->addWidget(sectionGap_);
    if (!recentHeader_)
        recentHeader_ = sectionHeader(ClipboardL10n::string("RECENT"), recentCount_, "clock", false);
    updateSectionHeader(recentHeader_, ClipboardL10n::string("RECENT"), recentCount_);
    listLayout_->addWidget(recentHeader_);
    for (const ClipboardRecord& record : visible)
        if (!record.isPinned)
            pending_.emplace_back(record, numberOf());
    appendRows(rowsInFirstBatch);
    listLayout_->addStretch();
    // Rows not put back may be inside their own click handler: hide them and delete
    // them later.
    for (ClipboardRow* row : std::as_const(reusableRows_)) {
        row->hide();
        row->deleteLater();
    }
    reusableRows_.clear();

    for (qsizetype index = 0; index < chips_.size(); ++index) {
        const bool chosen = allClipboardProFilters[static_cast<size_t>(index)] == filter_;
        chips_[index]->setChecked(chosen);
        QFont chipFont = chips_[index]->font();
        const QFont::Weight weight = chosen ? QFont::DemiBold : QFont::Medium;
        if (chipFont.weight() != weight) {
            chipFont.setWeight(weight);
            chips_[index]->setFont(chipFont);
        }
    }
    styleChips();

    empty_->setVisible(visible.empty());
    emptyTitle_->setText(emptyTitle());
    emptyText_->setText(model_.search().isEmpty() ? ClipboardL10n::string("New copies appear here automatically.")
                                                  : ClipboardL10n::string("Try another search or filter."));
    emptyIcon_->setPixmap(ClipboardIcon::pixmap(emptySymbol(), secondaryTextColor(this), 34, devicePixelRatioF()));
    centreInViewport(empty_, scroll_->viewport());
    empty_->raise();

    detail_->setItem(selected);
    clearAll_->setEnabled(!model_.items().empty());
    updateFooter();
    setUpdatesEnabled(true);
}

void ClipboardView::appendRows(int batch)
{
    // Pinned rows go in before the divider; recent rows after their header. Rows are
    // taken from the front of the pending list by moving its start along.
    int budget = batch;
    while (hasPending() && (budget-- > 0 || pending_[nextPending_].first.isPinned)) {
        const auto [record, number] = pending_[nextPending_++];
        const QUuid id = record.id;
        ClipboardRow* row = reusableRows_.take(id);
        if (row) {
            row->setItem(record);
            row->setPresentation(rowsSelectedID_ == id, number);
        } else {
            row = new ClipboardRow(model_, record, rowsSelectedID_ == id, number,
                                   [this, id] {
                                       selectedID_ = id;
                                       QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
                                   },
                                   list_);
        }
        const int at = record.isPinned ? insertBeforeRecentHeader_++ : listLayout_->count() - (listLayout_->count() > 0 && listLayout_->itemAt(listLayout_->count() - 1)->spacerItem() ? 1 : 0);
        listLayout_->insertWidget(at, row);
    }
    if (!hasPending()) {
        pending_.clear();
        nextPending_ = 0;
        return;
    }
    scheduleFill();
}

bool ClipboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        scheduleFill();
    return QWidget::eventFilter(watched, event);
}

void ClipboardView::scheduleFill()
{
    if (fillScheduled_ || !hasPending())
        return;
    fillScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] {
        fillScheduled_ = false;
        if (!hasPending() || !scroll_->isVisible())
            return;
        // Rows are added while the list ends less than the look-ahead below what is shown.
        const int shownBottom = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height();
        if (listLayout_->sizeHint().height() - shownBottom < rowsAheadPixels)
            appendRows(rowsPerBatch);
    }, Qt::QueuedConnection);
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
    return model_.search().isEmpty() ? ClipboardL10n::string("Nothing here yet") : ClipboardL10n::string("No results");
}

QString ClipboardView::emptySymbol() const
{
    return kelmar::emptySymbol(filter_);
}

QList<ClipboardRow*> ClipboardView::rows() const
{
    QList<ClipboardRow*> shown;
    for (int index = 0; index < listLayout_->count(); ++index)
        if (auto* row = qobject_cast<ClipboardRow*>(listLayout_->itemAt(index)->widget()))
            shown << row;
    return shown;
}

void ClipboardView::updateFooter()
{
    count_->setText(ClipboardL10n::format("%lld items", static_cast<qint64>(model_.items().size())));
    status_->setText(ClipboardL10n::message(model_.message()));
}

} // namespace kelmar
