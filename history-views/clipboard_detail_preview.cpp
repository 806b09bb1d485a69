/*
 * Shows one clipboard record in the detail pane: an empty state when there is none, otherwise an
 * inspector with a header, the text or image inside a content frame, its source and counts, its
 * date, and pin and copy actions. setItem either refreshes the same record in place or, for
 * another record, crossfades, rebuilds from the stored one-line preview and calls startLoad.
 * Loading then runs as a chain of asynchronous steps: the text's start or the image bytes, then
 * language detection, counting or the image caption off the GUI thread, then colouring of code;
 * loaded() is emitted where a step still belonging to the current selection ends the chain. Each
 * step captures generation_ and drops its result once startLoad has moved it on.
 */
#include "history-views/clipboard_detail_preview.h"

#include "appearance/clipboard_letter_spacing.h"
#include "appearance/clipboard_animation.h"
#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_copy_pill.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_spring_button_style.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_style_sheet_colors.h"
#include "appearance/clipboard_shortcut_text.h"
#include "appearance/clipboard_symbol_bounce.h"
#include "history-views/clipboard_code_style.h"
#include "widgets/clipboard_date_format.h"
#include "history-views/clipboard_detail_content_frame.h"
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_item_badges.h"
#include "history-views/clipboard_source_icon.h"
#include "history-views/clipboard_text_colors.h"
#include "history/clipboard_image_format.h"
#include "history/clipboard_model.h"
#include "widgets/clipboard_kind_view.h"
#include "widgets/clipboard_large_text_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFutureWatcher>
#include <QGestureEvent>
#include <QIconEngine>
#include <QPainter>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelmar {

namespace {

// The pin button's symbol, drawn at the scale of the bounce it is in.
class DetailPinSymbolEngine final : public QIconEngine {
public:
    // The scale is shared with the preview's pinScale_, so each bounce step changes what paint
    // draws without a new icon; clone copies the pointer, so cloned engines follow the same scale.
    DetailPinSymbolEngine(QString symbol, QColor colour, std::shared_ptr<const double> scale)
        : symbol_(std::move(symbol)), colour_(std::move(colour)), scale_(std::move(scale))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // The symbol is rendered at the full rect size and then scaled about the centre, so a
        // scale above 1 draws past the rect's edges.
        const QImage symbol = ClipboardIcon::image(symbol_, colour_, rect.size());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(QRectF(rect).center());
        painter->scale(*scale_, *scale_);
        painter->drawImage(QPointF(-rect.width() / 2.0, -rect.height() / 2.0), symbol);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Transparent fill: only the symbol covers the button beneath.
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return drawn;
    }

    QIconEngine* clone() const override { return new DetailPinSymbolEngine(*this); }

private:
    QString symbol_;
    QColor colour_;
    std::shared_ptr<const double> scale_;
};

// Point size and optional medium weight on the label's own font, so other font properties are
// kept.
QLabel* smallLabel(int points, QWidget* parent, bool medium = false)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(points);
    if (medium)
        font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

} // namespace

ClipboardDetailPreview::ClipboardDetailPreview(ClipboardModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // Two pages: the empty state and the inspector; the constructor ends on the empty one.
    stack_ = new QStackedLayout(this);

    // Empty state.
    empty_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch();
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setObjectName("emptyIcon");
    emptyIcon_->setAlignment(Qt::AlignCenter);
    auto* emptyTitle = new QLabel(empty_);
    emptyTitle_ = emptyTitle;
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = emptyTitle->font();
    titleFont.setPointSizeF(17);
    titleFont.setWeight(QFont::DemiBold);
    emptyTitle->setFont(titleFont);
    auto* emptyText = new QLabel(empty_);
    emptyText_ = emptyText;
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon_);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    stack_->addWidget(empty_);

    // Inspector.
    inspector_ = new QWidget(this);
    auto* column = new QVBoxLayout(inspector_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    headerIcon_ = smallLabel(11, inspector_);
    headerTitle_ = smallLabel(11, inspector_, true);
    headerTitle_->setObjectName("detailTitle");
    // The badges and the source icon start with an empty record; rebuild gives them the selected
    // one.
    badges_ = new ClipboardItemBadges(ClipboardRecord{}, false, inspector_);
    tag_ = smallLabel(9, inspector_, true);
    tag_->setObjectName("detailTag");
    zoomOut_ = new QToolButton(inspector_);
    zoomOut_->setAutoRaise(true);
    fit_ = new QPushButton(inspector_);
    fit_->setFlat(true);
    zoomIn_ = new QToolButton(inspector_);
    zoomIn_->setAutoRaise(true);
    connect(zoomOut_, &QToolButton::clicked, this, &ClipboardDetailPreview::zoomOut);
    connect(fit_, &QPushButton::clicked, this, &ClipboardDetailPreview::fit);
    connect(zoomIn_, &QToolButton::clicked, this, &ClipboardDetailPreview::zoomIn);
    header->addWidget(headerIcon_);
    header->addWidget(headerTitle_);
    header->addWidget(badges_);
    header->addStretch();
    header->addWidget(zoomOut_);
    header->addWidget(fit_);
    header->addWidget(zoomIn_);
    header->addWidget(tag_);
    column->addLayout(header);
    column->addSpacing(18);

    contentFrame_ = new ClipboardDetailContentFrame(inspector_);
    auto* contentHost = contentFrame_;
    // A second stack inside the frame switches between the text view and the image scroll area.
    content_ = new QStackedLayout(contentHost);
    // Read only and selectable, with no caret; the keys scroll it, select all of it and
    // copy it. It lays out only what shows, so a text of megabytes shows, scrolls and
    // resizes at once.
    text_ = new ClipboardLargeTextView(contentHost);
    text_->setObjectName("detailText");
    text_->setFrameShape(QFrame::NoFrame);
    text_->setDocumentMargin(20);
    text_->setLineSpacing(lineSpacing);
    text_->viewport()->setAutoFillBackground(false);
    // The frame around it draws the fill.
    text_->setStyleSheet("kelmar--ClipboardLargeTextView { background: transparent; border: none; }");
    followOwnerTextColors(this, text_);
    content_->addWidget(text_);
    // The button sits in the column below the frame, not inside it, and stays hidden until a text
    // shows only its first part.
    showWhole_ = new QPushButton(inspector_);
    showWhole_->setObjectName("detailShowWholeText");
    showWhole_->setFlat(true);
    showWhole_->hide();
    connect(showWhole_, &QPushButton::clicked, this, &ClipboardDetailPreview::showWholeText);
    imageScroll_ = new QScrollArea(contentHost);
    imageScroll_->setFrameShape(QFrame::NoFrame);
    imageScroll_->setAlignment(Qt::AlignCenter);
    imageScroll_->viewport()->setAutoFillBackground(false);
    // The image view sits 12 points inside a frame the scroll area scrolls; it is made
    // for the first image shown and then given each image selected.
    imageFrame_ = new QWidget(imageScroll_);
    imageScroll_->setWidget(imageFrame_);
    // The viewport's filter refits the image on resize and turns Ctrl with the wheel, touchpad
    // pinches and touch pinches into zoom.
    imageScroll_->viewport()->installEventFilter(this);
    imageScroll_->viewport()->grabGesture(Qt::PinchGesture);
    content_->addWidget(imageScroll_);
    column->addWidget(contentHost, 1);
    column->addWidget(showWhole_, 0, Qt::AlignLeading);
    column->addSpacing(16);

    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    sourceIcon_ = new ClipboardSourceIcon(ClipboardRecord{}, 16, inspector_);
    sourceIcon_->setFixedSize(16, 16);
    source_ = smallLabel(10, inspector_);
    source_->setObjectName("detailSource");
    info_ = smallLabel(10, inspector_);
    info_->setObjectName("detailInfo");
    info->addWidget(sourceIcon_);
    info->addWidget(source_);
    info->addStretch();
    info->addWidget(info_);
    column->addLayout(info);
    column->addSpacing(12);

    auto* actions = new QHBoxLayout;
    date_ = smallLabel(10, inspector_);
    date_->setObjectName("detailDate");
    date_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pin_ = new QPushButton(inspector_);
    pin_->setFlat(true);
    copy_ = new QPushButton(inspector_);
    copy_->setObjectName("detailCopy");
    copy_->setFlat(true);
    copy_->setStyleSheet("QPushButton { padding: 7px 10px; border-radius: 6px; background: rgba(127,127,127,0.12); }");
    ClipboardSpringButtonStyle::attach(pin_);
    ClipboardSpringButtonStyle::attach(copy_);
    connect(pin_, &QPushButton::clicked, this, &ClipboardDetailPreview::togglePin);
    connect(copy_, &QPushButton::clicked, this, &ClipboardDetailPreview::copyAgain);
    actions->addWidget(date_);
    actions->addStretch();
    actions->addWidget(pin_);
    actions->addWidget(copy_);
    column->addLayout(actions);
    stack_->addWidget(inspector_);
    // The content frame's shadow lies on the pane around it.
    inspector_->installEventFilter(this);

    bounce_ = new ClipboardAnimation(this);
    // The bounce rests at 1.0; a pin change runs it from 0 to 1, and each value becomes the pin
    // symbol's scale before the button repaints.
    bounce_->jumpTo(1.0);
    bounce_->endWhenHidden(this);
    connect(bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        *pinScale_ = ClipboardSymbolBounce::scaleAt(progress.toDouble());
        pin_->update();
    });

    // With a window context Ctrl+P works wherever the focus is in the window; without a record it
    // does nothing.
    auto* pinShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    pinShortcut->setContext(Qt::WindowShortcut);
    connect(pinShortcut, &QShortcut::activated, this, [this] {
        if (item_)
            togglePin();
    });
    auto* copyShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    copyShortcut->setContext(Qt::WindowShortcut);
    // Ctrl+C copies a text selection first and only otherwise copies the whole record again.
    connect(copyShortcut, &QShortcut::activated, this, &ClipboardDetailPreview::copyShortcut);

    feedback_ = new QTimer(this);
    feedback_->setSingleShot(true);
    feedback_->setInterval(copiedFeedbackMs);
    // After copiedFeedbackMs the label fades back from "Copied ✓", animated.
    connect(feedback_, &QTimer::timeout, this, [this] { setCopied(false, true); });

    stack_->setCurrentWidget(empty_);
    // The texts and symbols left blank above are set here, in the current language and palette.
    retranslate();
    paintSymbols();
}

void ClipboardDetailPreview::setItem(const std::optional<ClipboardRecord>& item)
{
    // Same record means both empty, or both present with one id. Example: id 5 going from unpinned
    // to pinned gives sameRecord true, item_ != item and pinChanged true, so badges and texts
    // refresh and the pin bounces without a reload.
    const bool sameRecord = item_.has_value() == item.has_value() && (!item || item_->id == item->id);
    // A change of the list that left the record as it was (a search, a filter, another
    // record's copy) leaves the pane alone.
    if (sameRecord && item_ == item)
        return;
    const bool pinChanged = sameRecord && item && item_->isPinned != item->isPinned;
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion;
    if (!sameRecord)
        // The pane fades from the record it showed to the new one.
        ClipboardCrossfade::begin(this, ClipboardMotionCurve::eased(QEasingCurve::InOutQuad, fadeMilliseconds),
                                  reduceMotion);
    item_ = item;
    if (sameRecord) {
        // The same record changed (pinned, moved to now): refresh what shows it.
        if (item_) {
            badges_->setItem(*item_);
            refreshTexts();
        }
        if (pinChanged) {
            bounce_->jumpTo(0.0);
            // The bounce restarts from 0; its last argument is true under reduced motion or while
            // the pane is hidden.
            bounce_->moveTo(1.0, ClipboardMotionCurve::eased(QEasingCurve::Linear, ClipboardSymbolBounce::milliseconds),
                            reduceMotion || !isVisible());
        }
        return;
    }
    // Another record starts with the pin symbol at rest, ending a bounce the previous record was
    // in.
    bounce_->jumpTo(1.0);
    rebuild();
    startLoad();
}

void ClipboardDetailPreview::rebuild()
{
    if (!item_) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    const ClipboardRecord& record = *item_;
    const bool isImage = kindView(record.kind).content == ClipboardKindContentView::picture;
    // The text (its first part when long) is read in the background (startLoad); until it
    // arrives the pane shows the one-line preview.
    shownText_ = isImage ? QString() : record.preview.text();
    // Until startLoad answers, the preview counts as the whole text, so no "show the whole text"
    // button appears, and with no language it shows in the plain font.
    counts_.reset();
    wholeTextShown_ = true;
    wholeTextRequested_ = false;
    language_ = std::nullopt;
    badges_->setItem(record);
    sourceIcon_->setItem(record);
    showHeaderAndContent();
    source_->setText(record.sourceApp.value_or(ClipboardL10n::string("Unknown source")));
    refreshTexts();
    stack_->setCurrentWidget(inspector_);
}

void ClipboardDetailPreview::showHeaderAndContent()
{
    // Reads language_, so it runs again once the language is known and again if the text falls
    // back to its preview.
    const bool isImage = kindView(item_->kind).content == ClipboardKindContentView::picture;
    paintHeaderSymbol();
    headerTitle_->setText(title());
    tag_->setVisible(!isImage);
    tag_->setText(tag());
    // The tracking is computed for the current tag text, so it is redone wherever the tag's text
    // changes (also in retranslate).
    tag_->setFont(trackedFont(tag_->font(), 1, tag_->text()));
    zoomOut_->setVisible(isImage);
    fit_->setVisible(isImage);
    zoomIn_->setVisible(isImage);

    if (isImage) {
        // The hidden text view drops the previous text while an image shows.
        text_->setPlainText(QString());
        content_->setCurrentWidget(imageScroll_);
        showImage();
    } else {
        content_->setCurrentWidget(text_);
        QFont font = text_->font();
        if (language_) {
            font.setFamily(QStringLiteral("monospace"));
            font.setStyleHint(QFont::Monospace);
            // Code gets 13 × 0.75 + 0.25 = 10 points in a monospace font, always left to right;
            // plain text gets 14 × 0.75 + 0.5 = 11 points in the default font and the pane's
            // direction.
            font.setPointSizeF(13 * 0.75 + 0.25);
            text_->setLayoutDirection(Qt::LeftToRight);
        } else {
            font = QFont();
            font.setPointSizeF(14 * 0.75 + 0.5);
            text_->setLayoutDirection(layoutDirection());
        }
        // Another text in its own font: the view lays it out once, and keeps nothing of the
        // text before (its colours, selection and place), however alike the two begin.
        text_->setParagraphs(ClipboardTextParagraphs(shownText_), font);
        // The new paragraphs carry no colours until applyColours runs for them.
        coloured_ = false;
    }
    // Shown only for text whose first part alone is shown, and disabled while the whole text is
    // being read.
    showWhole_->setVisible(!isImage && !wholeTextShown_);
    showWhole_->setEnabled(!wholeTextRequested_);
}

void ClipboardDetailPreview::showWholeText()
{
    // No record, the whole text already shown or a read in flight: nothing starts, so repeated
    // clicks start one read.
    if (!item_ || wholeTextShown_ || wholeTextRequested_)
        return;
    wholeTextRequested_ = true;
    // Read before disabling the button, which takes the focus away from it.
    const bool buttonHadFocus = showWhole_->hasFocus();
    showWhole_->setEnabled(false);
    const quint64 generation = generation_;
    QCoro::connect(model_.loadFullText(*item_), this, [this, generation, buttonHadFocus](QString text) {
        // Checked here and again after the paragraphs are built, because the selection can change
        // during either wait.
        if (generation != generation_)
            return; // the selection moved on
        // The text is read and cut into paragraphs off the GUI thread; the view then lays
        // out only what shows, keeping its place and selection in the part shown before.
        auto* watcher = new QFutureWatcher<ClipboardTextParagraphs>(this);
        connect(watcher, &QFutureWatcher<ClipboardTextParagraphs>::finished, this,
                [this, watcher, generation, buttonHadFocus] {
                    watcher->deleteLater();
                    if (generation != generation_)
                        return;
                    ClipboardTextParagraphs paragraphs = watcher->future().takeResult();
                    shownText_ = paragraphs.text();
                    text_->showRestOfText(std::move(paragraphs));
                    coloured_ = false;
                    wholeTextShown_ = true;
                    wholeTextRequested_ = false;
                    showWhole_->setVisible(false);
                    // The button goes: the keyboard carries on in the text it opened.
                    if (buttonHadFocus)
                        text_->setFocus();
                    if (language_)
                        startColouring(generation);
                });
        // The whole text is moved into the task; takeResult above moves the paragraphs out again.
        watcher->setFuture(QtConcurrent::run([whole = std::move(text)] { return ClipboardTextParagraphs(whole); }));
    });
}

QString ClipboardDetailPreview::shownPlainText() const
{
    // What the view holds now: the first part only, until the whole text is shown.
    return text_->toPlainText();
}

void ClipboardDetailPreview::paintSymbols()
{
    const QColor secondary = secondaryTextColor(this);
    // The symbols take the secondary text colour; paintSymbols runs again on a palette change.
    emptyIcon_->setPixmap(ClipboardIcon::pixmap("doc.on.clipboard", secondary, 40, devicePixelRatioF()));
    zoomOut_->setIcon(ClipboardIcon::icon("minus.magnifyingglass", secondary));
    zoomIn_->setIcon(ClipboardIcon::icon("plus.magnifyingglass", secondary));
    paintHeaderSymbol();
}

void ClipboardDetailPreview::paintHeaderSymbol()
{
    if (!item_)
        return;
    // The kind badge's symbol, or the code symbol for text in a known language.
    const QString icon = isTextKind(item_->kind) && language_
                             ? QStringLiteral("chevron.left.forwardslash.chevron.right")
                             : QString::fromLatin1(kindTraits(item_->kind).badgeSymbol);
    const QPixmap drawn = ClipboardIcon::pixmap(icon, secondaryTextColor(this), 13, devicePixelRatioF());
    // The icons are drawn once and shared: an unchanged one is not set (and drawn) again.
    if (headerIcon_->pixmap().cacheKey() != drawn.cacheKey())
        headerIcon_->setPixmap(drawn);
}

void ClipboardDetailPreview::applyColours()
{
    // Runs computed for another text (for example the first part, after the whole text arrived)
    // would colour the wrong characters, so they apply only when their text equals the view's.
    if (!language_ || !highlighted_ || highlighted_->text != text_->toPlainText())
        return;
    // The runs are coloured anew, in the theme's colours.
    const ColorScheme scheme = ClipboardAppearanceEnvironment::valuesFor(this).colorScheme;
    QList<QTextLayout::FormatRange> formats;
    for (QTextLayout::FormatRange range : highlighted_->formats(scheme)) {
        // Empty ranges are dropped, and each colour goes through readableText for this widget
        // before it is set.
        if (range.length <= 0)
            continue;
        range.format.setForeground(readableText(this, range.format.foreground().color()));
        formats.append(range);
    }
    text_->setFormats(std::move(formats));
    // A text with no runs, such as one over 99,999 characters, counts as uncoloured.
    coloured_ = !highlighted_->runs.empty();
}

void ClipboardDetailPreview::retranslate()
{
    // The fixed texts are set always; the record's texts only when there is a record.
    emptyTitle_->setText(ClipboardL10n::string("Your clipboard, in focus"));
    emptyText_->setText(ClipboardL10n::string("Select a copy to inspect its contents."));
    zoomOut_->setAccessibleName(ClipboardL10n::string("Zoom Out"));
    fit_->setToolTip(ClipboardL10n::string("Fit image to preview"));
    zoomIn_->setAccessibleName(ClipboardL10n::string("Zoom In"));
    text_->setAccessibleName(ClipboardL10n::string("Preview"));
    showWhole_->setText(ClipboardL10n::string("Show the whole text"));
    showWhole_->setAccessibleName(showWhole_->text());
    if (!item_)
        return;
    headerTitle_->setText(title());
    tag_->setText(tag());
    tag_->setFont(trackedFont(tag_->font(), 1, tag_->text()));
    source_->setText(item_->sourceApp.value_or(ClipboardL10n::string("Unknown source")));
    refreshTexts();
}

void ClipboardDetailPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's locale follows the interface language.
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    // Plain text reads in the window's direction; code stays left to right.
    if (event->type() == QEvent::LayoutDirectionChange && item_ && !isImageKind(item_->kind) && !language_)
        text_->setLayoutDirection(layoutDirection());
    // "Copy Again", the symbols and coloured code take the theme's colours when drawn:
    // a theme change draws them again.
    if (event->type() == QEvent::PaletteChange) {
        // All three read the palette: the copy colour, the symbols and the code colours.
        refreshTexts();
        paintSymbols();
        applyColours();
    }
}

// Recomputes the info line, date, pin and copy labels from the current state; nearly every change
// of state ends here.
void ClipboardDetailPreview::refreshTexts()
{
    if (!item_)
        return;
    const ClipboardRecord& record = *item_;
    if (isImageKind(record.kind)) {
        info_->setText(imageMetadata_);
        info_->setLayoutDirection(Qt::LeftToRight);
        fit_->setText(fitLabel());
        // Each zoom button is disabled at its limit.
        zoomOut_->setEnabled(zoom_ > minimumZoom);
        zoomIn_->setEnabled(zoom_ < maximumZoom);
    } else {
        info_->setText(countsText());
    }
    date_->setText(dateText(record.createdAt));
    const QColor secondary = secondaryTextColor(this);
    const QKeySequence pinShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_P));
    pin_->setText(clipboardLabelWithShortcut(
        ClipboardL10n::string(record.isPinned ? KELMAR_TEXT("Unpin") : KELMAR_TEXT("Pin")), pinShortcut));
    // A new icon or palette draws the button again: set only what changed.
    const std::pair<bool, QRgb> pinIcon{record.isPinned, secondary.rgba()};
    // pinIcon_ holds the pinned state and colour last drawn; the engine is replaced only when
    // either changes, and the new one shares pinScale_.
    if (pinIcon != pinIcon_) {
        pinIcon_ = pinIcon;
        pin_->setIcon(QIcon(new DetailPinSymbolEngine(record.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                                                      secondary, pinScale_)));
    }
    const QKeySequence copyShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_C));
    const QString copyAgain = clipboardLabelWithShortcut(ClipboardL10n::string("Copy Again"), copyShortcut);
    const QString copiedText = clipboardLabelWithShortcut(ClipboardL10n::string("Copied ✓"), copyShortcut);
    copy_->setText(copied_ ? copiedText : copyAgain);
    // Wide enough for either text: "Copied ✓" moves nothing in the row, and its fade runs
    // over a button that keeps its size.
    const QFontMetrics metrics(copy_->font());
    // around is the button's padding: its size hint minus the current text's width. Example: texts
    // 90 and 80 px wide with 20 px around give a minimum of 110 px.
    const int around = copy_->sizeHint().width() - metrics.horizontalAdvance(copy_->text());
    copy_->setMinimumWidth(std::max(metrics.horizontalAdvance(copyAgain), metrics.horizontalAdvance(copiedText)) + around);
    // Green while copied, the window text colour otherwise; the palette is set only when that
    // colour changes, since setting it repaints the button.
    const QColor copyText = copied_ ? QColor(52, 199, 89) : this->palette().color(QPalette::WindowText);
    if (copy_->palette().color(QPalette::ButtonText) != copyText) {
        QPalette palette = copy_->palette();
        setEnabledColor(palette, QPalette::ButtonText, copyText);
        copy_->setPalette(palette);
    }
}

void ClipboardDetailPreview::startLoad()
{
    // Incrementing the generation makes every callback still pending from an earlier load return
    // at once.
    const quint64 generation = ++generation_;
    setCopied(false);
    feedback_->stop();
    zoom_ = 1.0;
    magnification_ = 1.0;
    imageMetadata_.clear();
    highlighted_.reset();
    if (!item_) {
        Q_EMIT loaded();
        return;
    }
    const ClipboardRecord record = *item_;
    if (!isImageKind(record.kind)) {
        // Only the text's first part is decoded: a text may be megabytes long.
        QCoro::connect(model_.loadTextStart(record, shownTextLength), this,
                       [this, generation](ClipboardTextStart start) {
            if (generation != generation_)
                return; // the selection moved on
            // Its language is found off the GUI thread, from that first part.
            auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
            // The worker copies the text out of the shared start; the finished handler then moves
            // the start itself into showLoadedText.
            auto shown = std::make_shared<ClipboardTextStart>(std::move(start));
            connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this,
                    [this, watcher, generation, shown] {
                        watcher->deleteLater();
                        if (generation != generation_)
                            return;
                        showLoadedText(generation, std::move(*shown), watcher->result());
                    });
            watcher->setFuture(QtConcurrent::run([text = shown->text] { return ClipboardCodeStyle::language(text); }));
        });
        return;
    }
    // An image's bytes are read and its caption built off the GUI thread; with no bytes the load
    // ends with no caption.
    QCoro::connect(model_.loadPayload(record), this, [this, generation](std::optional<QByteArray> payload) {
        if (generation != generation_)
            return;
        if (!payload) {
            Q_EMIT loaded();
            return;
        }
        auto* watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != generation_)
                return;
            imageMetadata_ = watcher->result();
            refreshTexts();
            Q_EMIT loaded();
        });
        watcher->setFuture(QtConcurrent::run([bytes = std::move(*payload)] { return imageCaption(bytes); }));
    });
}

void ClipboardDetailPreview::showLoadedText(quint64 generation, ClipboardTextStart start,
                                            std::optional<QString> language)
{
    const bool whole = start.isWhole;
    // A text its preview showed whole is shown already: only its counts change.
    const bool shown = whole && start.text == shownText_ && language == language_;
    shownText_ = std::move(start.text);
    language_ = std::move(language);
    wholeTextShown_ = whole;
    counts_.reset();
    // Only a whole text is counted here; a long one is counted by the model below.
    if (whole)
        counts_ = ClipboardTextCounts::of(shownText_);
    if (!shown)
        showHeaderAndContent();
    refreshTexts();
    if (whole)
        return colourOrFinish(generation);

    // A long text is counted off the GUI thread, read again a piece at a time; the counts
    // show when they are known.
    QCoro::connect(model_.loadTextCounts(*item_), this, [this, generation](std::optional<ClipboardTextCounts> counts) {
        if (generation != generation_)
            return;
        // Counts arrived: only the info line changes, and colouring then starts on the first part.
        if (counts) {
            counts_ = *counts;
        } else if (item_) {
            // No readable text after its first part: like every other reader, the pane falls
            // back to the preview.
            shownText_ = item_->preview;
            language_ = std::nullopt;
            wholeTextShown_ = true;
            counts_ = ClipboardTextCounts::of(shownText_);
            showHeaderAndContent();
        }
        refreshTexts();
        colourOrFinish(generation);
    });
}

// The chain ends here: plain text emits loaded() now, code after its colouring.
void ClipboardDetailPreview::colourOrFinish(quint64 generation)
{
    if (!language_) {
        Q_EMIT loaded(); // nothing to colour
        return;
    }
    startColouring(generation);
}

void ClipboardDetailPreview::startColouring(quint64 generation)
{
    auto* watcher = new QFutureWatcher<ClipboardHighlightedText>(this);
    connect(watcher, &QFutureWatcher<ClipboardHighlightedText>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return; // the selection moved on
        highlighted_ = watcher->result();
        applyColours();
        Q_EMIT loaded();
    });
    // A copy of shownText_ goes to the worker; applyColours later checks that the result still
    // matches what the view shows.
    watcher->setFuture(QtConcurrent::run([text = shownText_] { return ClipboardCodeStyle::highlighted(text); }));
}

void ClipboardDetailPreview::showImage()
{
    if (!item_ || !isImageKind(item_->kind))
        return;
    // One image view is made for the first image and reused; it is given another record only when
    // the id differs.
    if (!image_) {
        image_ = new ClipboardImagePreview(model_, *item_, imageFrame_);
        image_->setObjectName("detailImage");
    } else if (image_->item().id != item_->id) {
        image_->setItem(*item_);
    }
    // At zoom 1 the image fits the area; larger, it is scrolled.
    const QSize area = imageScroll_->viewport()->size();
    // The box is the viewport less a 12 px margin on each side, times the zoom, and never below 1
    // px before scaling. Example: a 400 × 300 viewport at zoom 1.5 gives 564 × 414 and a 588 × 438
    // frame, which the scroll area scrolls.
    const QSize box(static_cast<int>(std::max(1, area.width() - 24) * zoom_),
                    static_cast<int>(std::max(1, area.height() - 24) * zoom_));
    image_->setGeometry(QRect(QPoint(12, 12), box));
    imageFrame_->resize(box + QSize(24, 24));
    image_->show();
}

bool ClipboardDetailPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The shadow is painted before the inspector's children; returning false lets the inspector's
    // own paint still run.
    if (watched == inspector_ && event->type() == QEvent::Paint) {
        QPainter painter(inspector_);
        contentFrame_->paintShadow(painter);
        return false;
    }
    if (watched != imageScroll_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        showImage();
        break;
    case QEvent::Wheel: {
        // Ctrl with the wheel zooms the picture (each notch a small, finished pinch)
        // instead of scrolling it.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            break;
        // 120 units per notch: a delta of 240 zooms by wheelZoomStep squared. With Ctrl held the
        // event is consumed even at zero delta, so the picture never scrolls.
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches != 0)
            pinch(std::pow(wheelZoomStep, notches), true);
        return true;
    }
    case QEvent::NativeGesture: {
        // A touchpad pinch: the desktop reports each step's change of scale.
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // Each pinch starts from scale 1 on top of the committed magnification.
            pinchScale_ = 1.0;
            return true;
        case Qt::ZoomNativeGesture:
            // Each step's value is a relative change, so the steps multiply: two steps of 0.1 give
            // 1.21. The zoom is not committed until the gesture ends.
            pinchScale_ *= 1.0 + gesture->value();
            pinch(pinchScale_, false);
            return true;
        case Qt::EndNativeGesture:
            pinch(pinchScale_, true);
            pinchScale_ = 1.0;
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::Gesture: {
        // A touch-screen pinch.
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinchGesture = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // totalScaleFactor is relative to the gesture's start; a finished or a cancelled pinch
            // both commit the zoom.
            pinch(pinchGesture->totalScaleFactor(), pinchGesture->state() == Qt::GestureFinished
                                                        || pinchGesture->state() == Qt::GestureCanceled);
            gestures->accept(pinchGesture);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString ClipboardDetailPreview::title() const
{
    if (!item_)
        return {};
    if (isImageKind(item_->kind))
        return ClipboardL10n::string("Image Preview");
    // The detected language label is translated here, as the header's note asks.
    if (language_)
        return ClipboardL10n::string(*language_);
    return ClipboardL10n::string("Text Preview");
}

QString ClipboardDetailPreview::tag() const
{
    if (!item_ || isImageKind(item_->kind))
        return {};
    if (language_)
        return ClipboardL10n::string(*language_).toUpper();
    return ClipboardL10n::string("PLAIN TEXT");
}

QString ClipboardDetailPreview::countsText() const
{
    // Until the loaded text is counted, the preview shown is counted here (it is short);
    // a long text is not counted here at all.
    if (!counts_ && (!wholeTextShown_ || shownText_.size() > shownTextLength))
        return {};
    const ClipboardTextCounts counts = counts_ ? *counts_ : ClipboardTextCounts::of(shownText_);
    return ClipboardL10n::format("Characters: %lld · Words: %lld", counts.characters, counts.words);
}

QString ClipboardDetailPreview::fitLabel() const
{
    if (zoom_ == 1.0)
        return ClipboardL10n::string("Fit");
    // Example: zoom 1.5 shows "150%", zoom 1 shows "Fit"; floor keeps 0.999 from reading 100%.
    return QString::number(static_cast<int>(std::floor(zoom_ * 100.0))) + QLatin1Char('%');
}

void ClipboardDetailPreview::applyZoom(double zoom)
{
    // Every zoom passes through this clamp, then the labels and the image box are redone.
    zoom_ = std::clamp(zoom, minimumZoom, maximumZoom);
    refreshTexts();
    showImage();
}

void ClipboardDetailPreview::zoomIn()
{
    // The button's step also becomes the base that a following pinch or wheel notch multiplies.
    applyZoom(std::min(zoom_ + 0.5, maximumZoom));
    magnification_ = zoom_;
}

void ClipboardDetailPreview::zoomOut()
{
    applyZoom(std::max(zoom_ - 0.5, minimumZoom));
    magnification_ = zoom_;
}

void ClipboardDetailPreview::fit()
{
    magnification_ = 1.0;
    applyZoom(1.0);
}

void ClipboardDetailPreview::pinch(double scale, bool finished)
{
    // The scale is relative to the base; only a finished gesture moves the base. Example: base 2
    // and scale 1.5 give zoom 3, clamped to maximumZoom.
    applyZoom(scale * magnification_);
    if (finished)
        magnification_ = zoom_;
}

void ClipboardDetailPreview::togglePin()
{
    // Nothing here changes the pane; the pin label and bounce change in setItem when it receives
    // the record with another isPinned.
    if (item_)
        model_.togglePin(*item_);
}

void ClipboardDetailPreview::copyAgain()
{
    if (!item_)
        return;
    // "Copied ✓" only for what is on the clipboard now.
    if (!model_.restore(*item_, true))
        return;
    setCopied(true, true);
    feedback_->start();
}

void ClipboardDetailPreview::copyShortcut()
{
    if (!item_)
        return;
    // A text selection is copied as it stands; an image, or text with no selection, copies the
    // whole record again.
    if (!isImageKind(item_->kind) && text_->hasSelection()) {
        text_->copy();
        return;
    }
    copyAgain();
}

void ClipboardDetailPreview::setCopied(bool copied, bool animated)
{
    // Only a real, animated change fades; startLoad's reset to "Copy Again" switches at once.
    if (animated && copied != copied_) {
        // "Copied ✓" comes on the copied feedback's spring, at once with reduced motion; it
        // goes with the standard motion, reduced motion or not.
        const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion;
        ClipboardCrossfade::begin(copy_, copied ? ClipboardCopyPill::copiedSpring() : ClipboardCopyPill::uncopiedCurve(),
                                  copied && reduceMotion);
    }
    copied_ = copied;
    refreshTexts();
}

int ClipboardDetailPreview::characterCount(const QString& text)
{
    return ClipboardTextCounts::of(text).characters;
}

int ClipboardDetailPreview::wordCount(const QString& text)
{
    return ClipboardTextCounts::of(text).words;
}

QString ClipboardDetailPreview::imageCaption(const QByteArray& bytes)
{
    // QBuffer needs a modifiable array, hence the copy. An unreadable image reads as 0 × 0.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ClipboardImageFormat::nameKnownFormat(reader, bytes);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    const int width = size.isValid() ? size.width() : 0;
    const int height = size.isValid() ? size.height() : 0;
    // One decimal in SI units in the interface language, e.g. 1,500,000 bytes as "1.5 MB" in
    // English, giving "1920 × 1080 px  ·  1.5 MB".
    const QString bytesText = QLocale(ClipboardLanguage::storedCode()).formattedDataSize(bytes.size(), 1,
                                                                                      QLocale::DataSizeSIFormat);
    return QString::number(width) + QString::fromUtf8(" × ") + QString::number(height) + QString::fromUtf8(" px  ·  ")
           + bytesText;
}

QString ClipboardDetailPreview::dateText(const Timestamp& createdAt)
{
    // Dates follow the stored interface language rather than the system locale.
    return ClipboardDateFormat::dateAndTime(createdAt.toDateTime(), ClipboardLanguage::storedCode());
}

} // namespace kelmar

#include "moc_clipboard_detail_preview.cpp"
