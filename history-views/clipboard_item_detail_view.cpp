/*
 * Builds the detail panel for one history record and keeps its parts in step with the stored
 * backdrop settings, the theme and the pointer. The constructor lays out a column: the header, the
 * hidden backdrop settings, the content, a hidden refusal line and the footer. The content is
 * either an image frame with a two-line caption or a read-only text area. Text items then start an
 * asynchronous load that replaces the stored preview with the full text. The backdrop mode and
 * colour are read from user defaults on every call, so refreshBackdrop, contentBackground and
 * applyPreferredScheme see the stored values as they are at that moment. Left-button taps in the
 * content, caught by eventFilter, and the footer button both end in copyToClipboard, which shows
 * or hides the refusal label according to the model's answer.
 */
#include "history-views/clipboard_item_detail_view.h"

#include "history-views/clipboard_preview_lines.h"

#include "appearance/clipboard_emoji.h"
#include "history-views/clipboard_preview_background.h"
#include "history-views/clipboard_preview_background_settings.h"
#include "appearance/accent_appearance.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_state_colors.h"
#include "appearance/clipboard_theme_follower.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_pinned_color.h"
#include "appearance/clipboard_window_appearance.h"
#include "history-views/clipboard_image_preview.h"
#include "history-views/clipboard_relative_time.h"
#include "history/clipboard_kind.h"
#include "history/clipboard_model.h"
#include "platform/localized_text.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "widgets/clipboard_kind_view.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace kelmar {

namespace {

// Space around the whole column, in pixels. The image caption's width is viewWidth minus twice
// this: 400 - 20 = 380.
constexpr int outerPadding = 10;
constexpr int stackSpacing = 8;
constexpr int imageCornerRadius = 12;
constexpr int textCornerRadius = 10;
constexpr int viewCornerRadius = 12;

// A rounded rectangle filled with the colour its owner decides, behind its children.
class RoundedBackground final : public QWidget {
public:
    // The color function is called on every paint, so the fill follows whatever its owner reports
    // at that moment without being told of changes.
    RoundedBackground(int radius, std::function<QColor()> color, QWidget* parent)
        : QWidget(parent), radius_(radius), color_(std::move(color))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor color = color_();
        // A fully transparent colour paints nothing at all, which is how contentBackground's clear
        // result in the solid mode leaves no tint.
        if (color.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    int radius_;
    std::function<QColor()> color_;
};

// A label with a symbol before its text, both in a colour that follows the theme.
QWidget* symbolLabel(const QString& symbol, const QString& text, const ClipboardThemedSymbol::Color& color,
                     const QFont& font, QLabel** textLabel, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The symbol is drawn two pixels shorter than the font's line height: a 17 px line gives a 15
    // px symbol.
    const int size = QFontMetrics(font).height() - 2;
    auto* icon = new QLabel(box);
    ClipboardThemedSymbol::setPixmap(*icon, symbol, size, color);
    auto* label = new QLabel(text, box);
    label->setFont(font);
    // The label's WindowText is set from the colour function inside the follower's callback rather
    // than once, so the text takes the colour the function returns each time the follower runs it.
    ClipboardThemeFollower::follow(*label, "textColor", [color](QWidget& shown) {
        QPalette palette = shown.palette();
        setEnabledColor(palette, QPalette::WindowText, color(shown));
        shown.setPalette(palette);
    });
    row->addWidget(icon);
    row->addWidget(label);
    // textLabel may be null when the caller needs no handle. Otherwise it receives the text label,
    // so the view can hand it out through its accessors.
    if (textLabel)
        *textLabel = label;
    return box;
}

QFont captionFont(const QFont& base)
{
    QFont font = base;
    // Captions are 85% of the base point size: a 12 pt base gives 10.2 pt.
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QColor secondaryColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // Secondary text is the window text colour at 60% opacity.
    color.setAlphaF(0.6f);
    return color;
}

} // namespace

ClipboardItemDetailView::ClipboardItemDetailView(ClipboardModel& model, const ClipboardRecord& item, int height,
                                                 std::function<void(bool)> pointerChanged, QWidget* parent)
    : QWidget(parent), model_(model), item_(item), pointerChanged_(std::move(pointerChanged))
{
    setObjectName(QStringLiteral("clipboard-item-detail"));
    // The width is always viewWidth; only the height comes from the caller.
    setFixedSize(viewWidth, height);
    // The language code is read once here. The locale, the layout direction and languageCode() all
    // derive from this one stored value.
    languageCode_ = ClipboardLanguage::storedCode();
    setLocale(ClipboardLanguage::locale(languageCode_));
    setLayoutDirection(ClipboardLanguage::layoutDirection(languageCode_));

    // The modifier starts from the stored backdrop mode and colour; refreshBackdrop passes later
    // changes on to it.
    ClipboardAppearanceModifier::Options options;
    options.menu = true;
    options.systemAppearanceRevision = 0;
    options.panelMode = backgroundMode();
    options.panelHex = backgroundHex();
    modifier_ = new ClipboardAppearanceModifier(this, options);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(outerPadding, outerPadding, outerPadding, outerPadding);
    column->setSpacing(stackSpacing);

    column->addWidget(makeHeader());

    // The settings panel sits hidden between the header and the content. The gear button toggles
    // it, and its done signal hides it again.
    settings_ = new ClipboardPreviewBackgroundSettings(QStringLiteral("preview"), KELMAR_TEXT("Preview background"),
                                                       QString::fromLatin1(defaultBackgroundMode), this);
    settings_->hide();
    connect(settings_, &ClipboardPreviewBackgroundSettings::done, this, [this] { setShowingBackgroundSettings(false); });
    // Every change in the backdrop settings repaints the view and may change the window's colour
    // scheme.
    connect(settings_, &ClipboardPreviewBackgroundSettings::changed, this, &ClipboardItemDetailView::refreshBackdrop);
    column->addWidget(settings_);

    // The kind view's content picks the image or the text layout. The same test below decides
    // whether a full text load is needed, so the two choices always agree.
    content_ = kindView(item_.kind).content == ClipboardKindContentView::picture ? makeImageContent() : makeTextContent();
    // The filter lets a tap in the content copy the item. Text items also filter the editor's
    // viewport, because the editor receives the mouse events there.
    content_->installEventFilter(this);
    column->addWidget(content_, 1);

    // Stays hidden until a copy fails; copyToClipboard shows it with the model's message.
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("clipboard-item-detail-refusal"));
    refusal_->setFont(captionFont(font()));
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setForegroundRole(QPalette::PlaceholderText);
    refusal_->hide();
    column->addWidget(refusal_);

    column->addWidget(makeFooter());

    // An image has nothing more to load, so it counts as fully shown at once. A text item shows
    // its preview until loadFullText delivers.
    if (kindView(item_.kind).content == ClipboardKindContentView::picture) {
        fullTextShown_ = true;
    } else {
        loadFullText();
    }
}

ClipboardItemDetailView::~ClipboardItemDetailView() = default;

QString ClipboardItemDetailView::backgroundMode() const
{
    // Read anew on each call, so the latest stored setting is always the one used.
    return Settings::read(UserDefaults::standard(), Settings::previewBackgroundMode);
}

QString ClipboardItemDetailView::backgroundHex() const
{
    return Settings::read(UserDefaults::standard(), Settings::previewBackgroundColor);
}

QWidget* ClipboardItemDetailView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    QFont headline = font();
    headline.setBold(true);
    const QFont caption = captionFont(font());

    // The kind title is coloured with the current accent, taken each time the colour function is
    // asked.
    row->addWidget(symbolLabel(icon(item_.kind), ClipboardL10n::string(title(item_.kind)),
                               [](const QWidget&) { return AccentAppearance::currentAccent(); }, headline, nullptr,
                               header));
    row->addStretch(1);
    // The pin label exists only for pinned items, so pinnedLabel() stays null for the others.
    if (item_.isPinned) {
        QWidget* pinned = symbolLabel(QStringLiteral("pin.fill"), ClipboardL10n::string(QStringLiteral("Pinned|item detail")),
                                      [](const QWidget&) { return pinnedOrange(); }, caption, &pinned_, header);
        row->addWidget(pinned);
    }
    // The age text is the one computed here, at construction.
    age_ = new QLabel(relativeTime(), header);
    age_->setFont(caption);
    age_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(age_);

    gear_ = new QToolButton(header);
    gear_->setAutoRaise(true);
    ClipboardThemedSymbol::setIcon(*gear_, QStringLiteral("gearshape"),
                                   ClipboardThemedSymbol::role(QPalette::WindowText));
    gear_->setToolTip(ClipboardL10n::string(QStringLiteral("Preview background settings")));
    gear_->setAccessibleName(gear_->toolTip());
    // Toggling goes through setShowingBackgroundSettings, so the flag and the panel's visibility
    // stay in step.
    connect(gear_, &QToolButton::clicked, this, [this] { setShowingBackgroundSettings(!showingBackgroundSettings_); });
    row->addWidget(gear_);
    return header;
}

QWidget* ClipboardItemDetailView::makeImageContent()
{
    auto* area = new QWidget(this);
    area->setToolTip(ClipboardL10n::string(QStringLiteral("Click to copy this image")));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);

    // The frame asks contentBackground for its fill on each paint, so a backdrop change shows as
    // soon as refreshBackdrop repaints it.
    auto* frame = new RoundedBackground(imageCornerRadius, [this] { return contentBackground(); }, area);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    image_ = new ClipboardImagePreview(model_, item_, frame);
    image_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The preview and the caption let mouse events through, so presses land on the content area,
    // where the view's filter sees them.
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frameLayout->addWidget(image_);
    column->addWidget(frame, 1);

    caption_ = new QLabel(area);
    caption_->setFont(captionFont(font()));
    caption_->setForegroundRole(QPalette::PlaceholderText);
    caption_->setWordWrap(true);
    // At most two lines: the label is as high as two lines and elides what does not fit.
    const QFontMetrics metrics(caption_->font());
    caption_->setMaximumHeight(metrics.lineSpacing() * 2);
    caption_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width available inside the padding: 400 - 2 × 10 = 380 px.
    const int width = viewWidth - 2 * outerPadding;
    // Two lines' worth of text, cut with an ellipsis (wrapping loses part of a line).
    caption_->setText(metrics.elidedText(oneLine(item_.localizedPreview()), Qt::ElideRight,
                                         width * 2 - metrics.averageCharWidth() * 6));
    column->addWidget(caption_);
    return area;
}

QWidget* ClipboardItemDetailView::makeTextContent()
{
    auto* frame = new RoundedBackground(textCornerRadius, [this] { return contentBackground(); }, this);
    frame->setToolTip(ClipboardL10n::string(QStringLiteral("Click to copy this text")));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(frame);
    text_->setReadOnly(true);
    // Selectable, with no caret: a text that cannot be edited shows none, and blinks for
    // nobody. The keys still scroll it, select all of it and copy it.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFrameShape(QFrame::NoFrame);
    // With the scroll bar always shown, the wrap width is the same whether or not the text
    // overflows.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->document()->setDocumentMargin(8);
    text_->viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);
    // The rounded background behind shows through; the text keeps the theme's colours.
    QPalette clear = text_->palette();
    // A transparent Base lets the RoundedBackground frame behind the editor supply the tint.
    clear.setColor(QPalette::Base, Qt::transparent);
    text_->setPalette(clear);
    text_->setToolTip(frame->toolTip());
    // Presses on the text are delivered to the viewport, not to the editor, so the viewport is the
    // widget watched for taps.
    text_->viewport()->installEventFilter(this);
    // Until the full text is read, the one-line preview stands in for it.
    text_->setPlainText(item_.preview);
    ClipboardEmoji::keepEmojiInColour(*text_->document());
    layout->addWidget(text_);
    return frame;
}

QWidget* ClipboardItemDetailView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    // sourceApp is optional. Without it sourceLabel() stays null and the footer holds only the
    // stretch and the button.
    if (item_.sourceApp) {
        // The application's name as it stands.
        row->addWidget(symbolLabel(QStringLiteral("app"), *item_.sourceApp,
                                   [this](const QWidget&) { return secondaryColor(this); }, captionFont(font()),
                                   &source_, footer));
    }
    row->addStretch(1);
    copy_ = new QPushButton(ClipboardL10n::string(QStringLiteral("Copy to Clipboard")), footer);
    copy_->setDefault(true);
    copy_->setIcon(ClipboardIcon::icon(QStringLiteral("doc.on.doc"), Qt::white));
    // The sheet is rebuilt from the current accent each time the follower runs. %1 is the accent,
    // %2 is darker(120), which divides its value by 1.2, and %3 and %4 are the accent and white at
    // the disabled opacity.
    ClipboardThemeFollower::follow(*copy_, "accent", [](QWidget& button) {
        const QColor accent = AccentAppearance::currentAccent();
        // With the keys its edge turns white, as the title: a ring in the accent would vanish
        // into the fill. The edge is always there, so that it does not move the title.
        const QString sheet = QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1;"
                                             " border-radius: 6px; padding: 3px 10px; }"
                                             "QPushButton:focus { border-color: white; }"
                                             "QPushButton:pressed { background: %2; border-color: %2; }"
                                             "QPushButton:disabled { background: %3; border-color: transparent; color: %4; }")
                                  .arg(accent.name(), accent.darker(120).name(),
                                       withOpacity(accent, disabledControlOpacity).name(QColor::HexArgb),
                                       withOpacity(Qt::white, disabledControlOpacity).name(QColor::HexArgb));
        // An identical sheet is not set again, since setStyleSheet repolishes the widget on every
        // call.
        if (button.styleSheet() != sheet)
            button.setStyleSheet(sheet);
    });
    connect(copy_, &QPushButton::clicked, this, &ClipboardItemDetailView::copyToClipboard);
    row->addWidget(copy_);
    return footer;
}

void ClipboardItemDetailView::loadFullText()
{
    // Each call takes a new serial. A coroutine that finishes after a newer load has started sees
    // a different textLoad_ and drops its text.
    const quint64 load = ++textLoad_;
    // The QPointer becomes null when the view is destroyed, so the coroutine can check for that
    // after it resumes.
    QPointer<ClipboardItemDetailView> self(this);
    // The payload is opened and decrypted off the GUI thread, so a large item does not
    // freeze the panel. A result arriving after the view is gone or has started another
    // load is dropped.
    auto task = [](QPointer<ClipboardItemDetailView> self, const ClipboardModel* model, ClipboardRecord record,
                   quint64 load) -> QCoro::Task<> {
        const QString text = co_await model->loadFullText(record);
        if (!self || self->textLoad_ != load)
            co_return;
        self->text_->setPlainText(text);
        self->fullTextShown_ = true;
        Q_EMIT self->fullTextLoaded();
    };
    // The empty continuation only starts the task with this view as context; all the work and the
    // staleness checks happen inside the coroutine.
    QCoro::connect(task(self, &model_, item_, load), this, [] {});
}

void ClipboardItemDetailView::setShowingBackgroundSettings(bool showing)
{
    showingBackgroundSettings_ = showing;
    settings_->setVisible(showing);
}

QString ClipboardItemDetailView::relativeTime() const
{
    return ClipboardRelativeTime::text(item_.createdAt.toDateTime(), ClipboardLanguage::storedCode());
}

std::optional<ColorScheme> ClipboardItemDetailView::backgroundColorScheme(const QString& mode, const QString& hex)
{
    return ClipboardPreviewBackground::solidColorScheme(mode, hex);
}

std::optional<ColorScheme> ClipboardItemDetailView::backgroundColorScheme() const
{
    return backgroundColorScheme(backgroundMode(), backgroundHex());
}

QColor ClipboardItemDetailView::contentBackground() const
{
    // In the solid mode the frame gets no tint, so RoundedBackground skips painting and the solid
    // backdrop shows through.
    if (backgroundMode() == QLatin1String("solid"))
        return Qt::transparent;
    QColor tint(Qt::black);
    // An image gets black at alpha 0.12, about 31 of 255; text gets 0.1, about 26.
    tint.setAlphaF(isImageKind(item_.kind) ? 0.12f : 0.1f);
    return tint;
}

void ClipboardItemDetailView::copyToClipboard()
{
    // On success, any refusal left from an earlier failed copy is hidden.
    if (model_.restore(item_, true)) {
        refusal_->hide();
        return;
    }
    // The model's message is translated and stays shown until a copy succeeds.
    refusal_->setText(ClipboardL10n::message(model_.message()));
    refusal_->show();
}

void ClipboardItemDetailView::refreshBackdrop()
{
    // The mode and colour are re-read from the defaults and passed to the modifier before the
    // scheme is applied, so both use the same values.
    modifier_->setPanelMode(backgroundMode());
    modifier_->setPanelHex(backgroundHex());
    applyPreferredScheme();
    update();
    content_->update();
    // The content's children are repainted too, so an image frame asks contentBackground again.
    // For text, content_ is itself the frame.
    for (QWidget* child : content_->findChildren<QWidget*>())
        child->update();
}

void ClipboardItemDetailView::applyPreferredScheme()
{
    // The solid backdrop's own scheme, when it asks for one; otherwise the appearance
    // modifier decides the window's scheme.
    if (const auto scheme = backgroundColorScheme(); scheme && isVisible())
        ClipboardWindowAppearance::apply(window(), scheme);
}

void ClipboardItemDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyPreferredScheme();
    // The whole view is clipped to a rounded rectangle (a window is shaped by its panel).
    if (isWindow())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), viewCornerRadius, viewCornerRadius);
    // The mask comes from the rounded path's polygon at the current size. The size is fixed in the
    // constructor, so a mask computed on show fits the view.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool ClipboardItemDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the content area and the text viewport are handled; events for other widgets pass
    // straight through.
    const bool inContent = watched == content_ || (text_ && watched == text_->viewport());
    if (inContent && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            // The global position is used, so the distance is measured the same way whichever
            // watched widget delivered the press.
            pressPosition_ = mouse->globalPosition().toPoint();
        }
    } else if (inContent && event->type() == QEvent::MouseButtonDblClick) {
        pressed_ = false; // the second click of a double click selects; it does not copy again
    } else if (inContent && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A tap is a left-button release within startDragDistance of the press, measured in
        // Manhattan length. With a distance of 10, moving 4 right and 5 down (9) still copies; 6
        // and 5 (11) does not.
        const bool tap = pressed_ && mouse->button() == Qt::LeftButton
                         && (mouse->globalPosition().toPoint() - pressPosition_).manhattanLength()
                                < QApplication::startDragDistance();
        // Cleared on every release, so a release without a matching press never copies.
        pressed_ = false;
        // A drag that selected text is a selection, not a tap.
        if (tap && !(text_ && text_->textCursor().hasSelection()))
            copyToClipboard();
    }
    // The filter never consumes the event, so text selection and the children's own handling still
    // take place.
    return QWidget::eventFilter(watched, event);
}

void ClipboardItemDetailView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The callback defaults to empty, so it is checked before each call.
    if (pointerChanged_)
        pointerChanged_(true);
}

void ClipboardItemDetailView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (pointerChanged_)
        pointerChanged_(false);
}

} // namespace kelmar

#include "moc_clipboard_item_detail_view.cpp"
