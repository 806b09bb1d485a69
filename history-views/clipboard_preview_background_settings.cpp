/*
 * Builds one panel's backdrop chooser: a header with the title, Restore Default and Done, a
 * clickable card per backdrop mode and, in solid mode, colour swatches, a custom hex field and a
 * hint. The widget keeps no choice of its own. Every click or edit writes the panel's mode or
 * colour setting to the standard user defaults, then refresh reads both back to mark the chosen
 * card, show or hide the colour row and hint, and sync the field, and only then is changed
 * emitted.
 */
#include "history-views/clipboard_preview_background_settings.h"

#include "history-views/clipboard_preview_background.h"
#include "appearance/clipboard_themed_symbol.h"
#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace kelmar {

namespace {

// One option: symbol, title over subtitle, and a check mark when selected.
class OptionRow final : public QWidget {
public:
    OptionRow(const ClipboardPreviewBackgroundSettings::Option& option, std::function<void()> choose, QWidget* parent)
        : QWidget(parent), choose_(std::move(choose))
    {
        setCursor(Qt::PointingHandCursor);
        // Without hover attributes no HoverEnter or HoverLeave events arrive, and the card would
        // not repaint its lighter hover fill as the pointer crosses it.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        symbol_ = new QLabel(this);
        symbol_->setFixedWidth(20);
        // The symbol's pixmap is not set here: setSelected draws it, and the settings widget's
        // refresh calls that for every card from its constructor.
        symbolName_ = option.symbol;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        // option.title and option.subtitle hold untranslated texts; the labels show their
        // translation as it stands at construction.
        auto* title = new QLabel(ClipboardL10n::string(option.title), this);
        QFont titleFont = title->font();
        titleFont.setPointSizeF(12 * 0.75 * 1.333);
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        auto* subtitle = new QLabel(ClipboardL10n::string(option.subtitle), this);
        QFont subtitleFont = subtitle->font();
        subtitleFont.setPointSizeF(10 * 0.75 * 1.333);
        subtitle->setFont(subtitleFont);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        // Long subtitles (and their translations) wrap instead of running past the card.
        subtitle->setWordWrap(true);
        subtitle_ = subtitle;
        texts->addWidget(title);
        texts->addWidget(subtitle);
        check_ = new QLabel(this);
        row->addWidget(symbol_);
        row->addLayout(texts, 1);
        row->addWidget(check_);
    }

    void setSelected(bool selected)
    {
        selected_ = selected;
        // Choosing a backdrop recolours the panel after this: the symbols follow it.
        ClipboardThemedSymbol::setPixmap(*symbol_, symbolName_, 16, ClipboardThemedSymbol::role(QPalette::WindowText));
        // An unselected card passes no symbol name for its check label, so only the chosen card
        // asks for the check mark.
        ClipboardThemedSymbol::setPixmap(*check_, selected ? QStringLiteral("checkmark.circle.fill") : QString(), 16,
                                         ClipboardThemedSymbol::role(QPalette::Highlight));
        update();
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = selected_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        // The fill alpha depends on state: 0.13 when chosen, 0.07 under the pointer and 0.035 at
        // rest. The border is 0.45 when chosen and 0.08 otherwise, so the chosen card stands out
        // in the highlight colour.
        fill.setAlphaF(selected_ ? 0.13 : (underMouse() ? 0.07 : 0.035));
        QColor border = selected_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        border.setAlphaF(selected_ ? 0.45 : 0.08);
        QPainterPath shape;
        // Insetting by half a pixel puts the 1-pixel pen on pixel centres, so the border's outer
        // half is not clipped by the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A card never gets less height than its wrapped subtitle needs at this width.
        const int needed = subtitle_->heightForWidth(subtitle_->width());
        // A non-positive answer is ignored, and the minimum is set only when it changes, so a
        // resize that needs no new height does not trigger another layout pass.
        if (needed > 0 && subtitle_->minimumHeight() != needed)
            subtitle_->setMinimumHeight(needed);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The choice happens on release, and only if the pointer is still inside the card, so
        // pressing and then dragging off cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            choose_();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(event);
    }

private:
    std::function<void()> choose_;
    QLabel* symbol_ = nullptr;
    QLabel* check_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QString symbolName_;
    bool selected_ = false;
};

// A round colour swatch.
class Swatch final : public QToolButton {
public:
    // The colour is parsed once from the preset's six digits; the tooltip adds the "#" that the
    // presets are stored without.
    Swatch(const QString& hex, QWidget* parent) : QToolButton(parent), color_(*ClipboardPreviewBackground::color(hex))
    {
        setFixedSize(22, 22);
        setToolTip(QStringLiteral("#") + hex);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color_);
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor color_;
};

} // namespace

const std::vector<ClipboardPreviewBackgroundSettings::Option>& ClipboardPreviewBackgroundSettings::options()
{
    // Built once, on the first call. The mode strings are what the mode setting stores and what
    // refresh compares with the stored value; "solid" is also the mode that shows the colour row
    // and the only one solidColorScheme answers for.
    static const std::vector<Option> list{
        Option{QStringLiteral("system"), KELMAR_TEXT("System appearance"), QStringLiteral("circle.lefthalf.filled"),
         KELMAR_TEXT("Follows the system's Dark/Light setting automatically")},
        Option{QStringLiteral("transparent"), KELMAR_TEXT("Transparent always"), QStringLiteral("square.dashed"),
         KELMAR_TEXT("Translucent glass on all workspaces")},
        Option{QStringLiteral("desktop"), KELMAR_TEXT("Transparent on desktop only"), QStringLiteral("desktopcomputer"),
         KELMAR_TEXT("Glass on Desktop, solid in Full Screen")},
        Option{QStringLiteral("solid"), KELMAR_TEXT("Solid color"), QStringLiteral("square.fill"),
         KELMAR_TEXT("Opaque neutral background")},
    };
    return list;
}

const QStringList& ClipboardPreviewBackgroundSettings::presetColors()
{
    // Stored as six digits without "#", which is the same form setBackgroundHex writes when a
    // swatch is clicked.
    static const QStringList colors{QStringLiteral("202124"), QStringLiteral("000000"), QStringLiteral("FFFFFF"),
                                    QStringLiteral("142238"), QStringLiteral("123026")};
    return colors;
}

ClipboardPreviewBackgroundSettings::ClipboardPreviewBackgroundSettings(const QString& preference, const QString& title,
                                                                       const QString& defaultMode, QWidget* parent)
    : QWidget(parent), preference_(preference), defaultMode_(defaultMode)
{
    setObjectName(QStringLiteral("clipboard-background-settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(ClipboardL10n::string(title), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    auto* restore = new QPushButton(ClipboardL10n::string(QStringLiteral("Restore Default")), this);
    auto* doneButton = new QPushButton(ClipboardL10n::string(QStringLiteral("Done")), this);
    QFont caption = restore->font();
    // QFont is copied into each button, so making caption bold after restore took it changes only
    // Done's font.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    restore->setFont(caption);
    caption.setBold(true);
    doneButton->setFont(caption);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(restore);
    header->addWidget(doneButton);
    column->addLayout(header);
    connect(restore, &QPushButton::clicked, this, &ClipboardPreviewBackgroundSettings::restoreDefault);
    connect(doneButton, &QPushButton::clicked, this, &ClipboardPreviewBackgroundSettings::done);

    for (const Option& option : options()) {
        const QString mode = option.mode;
        auto* row = new OptionRow(option, [this, mode] { setBackgroundMode(mode); }, this);
        // Each object name carries its card's mode, while optionRow finds a card by the mode
        // stored next to it in rows_.
        row->setObjectName(QStringLiteral("backdrop-option-") + mode);
        rows_.emplace_back(mode, row);
        column->addWidget(row);
    }

    colorRow_ = new QWidget(this);
    auto* colors = new QHBoxLayout(colorRow_);
    colors->setContentsMargins(0, 0, 0, 0);
    for (const QString& hex : presetColors()) {
        auto* swatch = new Swatch(hex, colorRow_);
        connect(swatch, &QToolButton::clicked, this, [this, hex] { setBackgroundHex(hex); });
        colors->addWidget(swatch);
    }
    // The field is connected below through textEdited, which fires only on typing and not on the
    // setText calls refresh makes, so syncing the field never writes the setting back.
    field_ = new QLineEdit(colorRow_);
    field_->setFixedWidth(125);
    field_->setPlaceholderText(ClipboardL10n::string(QStringLiteral("Custom #RRGGBB")));
    colors->addWidget(field_);
    colors->addStretch(1);
    column->addWidget(colorRow_);
    // Every edit is stored as typed.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { setBackgroundHex(text); });

    // The hint shows only in solid mode while the stored colour fails to parse, for example after
    // typing a partial "2030".
    hint_ = new QLabel(ClipboardL10n::string(QStringLiteral("Enter six hexadecimal digits, for example #203040.")), this);
    QFont hintFont = hint_->font();
    hintFont.setPointSizeF(hintFont.pointSizeF() * 0.85);
    hint_->setFont(hintFont);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    // Reading the stored settings here selects the initial card, draws every card's symbols and
    // hides the colour row unless the stored mode is solid.
    refresh();
}

QString ClipboardPreviewBackgroundSettings::backgroundMode() const
{
    return ClipboardPreviewBackground::storedMode(preference_, defaultMode_);
}

QString ClipboardPreviewBackgroundSettings::backgroundHex() const
{
    return ClipboardPreviewBackground::storedHex(preference_);
}

void ClipboardPreviewBackgroundSettings::setBackgroundMode(const QString& mode)
{
    // Writing first, refreshing next and emitting last means listeners of changed read the new
    // setting and find the chooser already updated.
    Settings::write(UserDefaults::standard(), ClipboardPreviewBackground::modeSetting(preference_), mode);
    refresh();
    Q_EMIT changed();
}

void ClipboardPreviewBackgroundSettings::setBackgroundHex(const QString& hex)
{
    // Any text is stored as given, readable or not; refresh then shows the hint whenever color
    // cannot read it.
    Settings::write(UserDefaults::standard(), ClipboardPreviewBackground::colorSetting(preference_), hex);
    refresh();
    Q_EMIT changed();
}

void ClipboardPreviewBackgroundSettings::restoreDefault()
{
    auto& defaults = UserDefaults::standard();
    // Both the mode and the colour are reset, to the constructor's default mode and the shared
    // default hex, whatever the preference.
    Settings::write(defaults, ClipboardPreviewBackground::modeSetting(preference_), defaultMode_);
    Settings::write(defaults, ClipboardPreviewBackground::colorSetting(preference_),
                    QString::fromLatin1(ClipboardPreviewBackground::defaultHex));
    refresh();
    Q_EMIT changed();
}

QWidget* ClipboardPreviewBackgroundSettings::optionRow(const QString& mode) const
{
    for (const auto& [rowMode, row] : rows_)
        if (rowMode == mode)
            return row;
    return nullptr;
}

bool ClipboardPreviewBackgroundSettings::showsColorChoices() const
{
    // isHidden reflects the widget's own flag, so this answers correctly even while the chooser
    // itself is not on screen, where isVisible would report false.
    return !colorRow_->isHidden();
}

bool ClipboardPreviewBackgroundSettings::showsHint() const
{
    return !hint_->isHidden();
}

void ClipboardPreviewBackgroundSettings::refresh()
{
    const QString mode = backgroundMode();
    const QString hex = backgroundHex();
    // Exactly one card is selected when the stored mode matches an option; an unknown stored mode
    // leaves every card unselected.
    for (const auto& [rowMode, row] : rows_)
        static_cast<OptionRow*>(row)->setSelected(rowMode == mode);
    const bool solid = mode == QLatin1String("solid");
    colorRow_->setHidden(!solid);
    // Calling setText would move the cursor to the end and clear the undo history. While the user
    // types, the stored value already equals the field, so the text is set only when it differs.
    if (field_->text() != hex)
        field_->setText(hex);
    hint_->setHidden(!solid || ClipboardPreviewBackground::color(hex).has_value());
}

} // namespace kelmar

#include "moc_clipboard_preview_background_settings.cpp"
