/*
 * Builds the form for a user theme: a name field, a primary colour, four theme colours, a painted
 * preview, and two buttons, each with its own message label. Every edit of a hex field or of the
 * name runs refresh. Refresh enables Generate only for a valid primary, enables Add only while
 * valid() holds, and repaints the preview, which reads the four fields through the creator's
 * accessors. generateHarmoniousColors overwrites the four colour fields from the primary.
 * addAndApply turns the normalized colours into a ClipboardSavedTheme, appends it to the standard
 * user defaults and applies it. setMessage shows at most one of the two message labels at a time.
 */
#include "settings/clipboard_custom_theme_creator.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_hex_color.h"
#include "translations/clipboard_l10n.h"
#include "appearance/clipboard_saved_theme.h"
#include "history/clipboard_text_counts.h"
#include "platform/message_format.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_hex_field.h"
#include "widgets/clipboard_settings_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// The live preview: "Aa  Live preview" in the text colour on a surface card edged in the
// accent colour, on the background colour. Invalid colours show as black.
class ThemePreview final : public QWidget {
public:
    explicit ThemePreview(ClipboardCustomThemeCreator* creator) : QWidget(creator), creator_(creator)
    {
        // The card is inset 8 pixels at top and bottom (the 16), so the card is the font's line
        // height plus 24 tall. The font matches the one paintEvent draws with, so the fixed height
        // follows the text size.
        setFixedHeight(16 + 24 + QFontMetrics(ClipboardSettingsStyle::font(this, 12, QFont::DemiBold)).height());
        setAccessibleName(ClipboardL10n::string("Live preview"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), 10, 10);
        // Each paint reads the creator's current field values, so a call to update() is enough to
        // show an edit; nothing is cached here.
        painter.fillPath(outer, ClipboardHexColor::color(creator_->backgroundField()->hex()));
        const QRectF card = QRectF(rect()).adjusted(8, 8, -8, -8);
        QPainterPath inner;
        inner.addRoundedRect(card, 8, 8);
        painter.fillPath(inner, ClipboardHexColor::color(creator_->surfaceField()->hex()));
        painter.setPen(QPen(ClipboardHexColor::color(creator_->accentField()->hex()), 2));
        painter.drawPath(QPainterPath(inner).translated(0, 0));
        painter.setPen(ClipboardHexColor::color(creator_->textField()->hex()));
        painter.setFont(ClipboardSettingsStyle::font(this, 12, QFont::DemiBold));
        // The text box is inset 12 pixels from the card's sides and centred vertically.
        // AlignLeading puts the text at the right edge in right-to-left layouts.
        painter.drawText(card.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeading,
                         QStringLiteral("Aa  ") + ClipboardL10n::string("Live preview"));
    }

private:
    ClipboardCustomThemeCreator* creator_;
};

} // namespace

ClipboardCustomThemeCreator::ClipboardCustomThemeCreator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipboard-theme-creator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(
        ClipboardSettingsStyle::label(ClipboardL10n::string("Create Custom Color Theme"), TextStyle::headline, false, this));
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(ClipboardL10n::string("Theme name"));
    name_->setAccessibleName(ClipboardL10n::string("Theme name"));
    layout->addWidget(name_);
    // The primary field is created here so that it sits above the Generate button; the loop below
    // adds the other four fields after the palette message.
    primary_ = new ClipboardHexField(ClipboardL10n::string("Primary color"), QStringLiteral("7C3AED"), true, this);
    layout->addWidget(primary_);
    generate_ = new QPushButton(ClipboardL10n::string("Generate Harmonious Colors"), this);
    connect(generate_, &QPushButton::clicked, this, &ClipboardCustomThemeCreator::generateHarmoniousColors);
    layout->addWidget(generate_, 0, Qt::AlignLeading);
    paletteMessageLabel_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, this);
    paletteMessageLabel_->hide();
    layout->addWidget(paletteMessageLabel_);
    background_ = new ClipboardHexField(ClipboardL10n::string("Background"), QStringLiteral("121022"), true, this);
    surface_ = new ClipboardHexField(ClipboardL10n::string("Surface / Sidebar"), QStringLiteral("241C3A"), true, this);
    accent_ = new ClipboardHexField(ClipboardL10n::string("Accent"), QStringLiteral("7C3AED"), true, this);
    text_ = new ClipboardHexField(ClipboardL10n::string("Text"), QStringLiteral("F5F7FA"), true, this);
    // All five fields are connected to refresh, but the primary is skipped when adding widgets
    // because it was already placed above Generate.
    for (ClipboardHexField* field : {primary_, background_, surface_, accent_, text_}) {
        if (field != primary_)
            layout->addWidget(field);
        connect(field, &ClipboardHexField::hexEdited, this, &ClipboardCustomThemeCreator::refresh);
    }
    // Created after the fields, because its paintEvent dereferences all four colour fields through
    // the creator.
    preview_ = new ThemePreview(this);
    layout->addWidget(preview_);
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string(
            "Hex: RGB, RRGGBB, or RRGGBBAA. Generate from one primary color, or edit each color directly."),
        TextStyle::caption, true, this));
    add_ = new QPushButton(ClipboardSettingsStyle::literalButtonTitle(ClipboardL10n::string("Add & Apply Theme")), this);
    add_->setAccessibleName(ClipboardL10n::string("Add & Apply Theme"));
    add_->setObjectName(QStringLiteral("clipboard-theme-creator-add"));
    ClipboardSettingsStyle::makeProminent(add_);
    connect(add_, &QPushButton::clicked, this, &ClipboardCustomThemeCreator::addAndApply);
    layout->addWidget(add_, 0, Qt::AlignLeading);
    messageLabel_ = ClipboardSettingsStyle::label(QString(), TextStyle::caption, true, this);
    messageLabel_->hide();
    layout->addWidget(messageLabel_);
    connect(name_, &QLineEdit::textChanged, this, &ClipboardCustomThemeCreator::refresh);
    // Sets the initial enabled state of both buttons for the default colours and the empty name.
    refresh();
}

bool ClipboardCustomThemeCreator::valid() const
{
    // Characters are counted as ClipboardTextCounts counts them, not as QString length, so a
    // 60-emoji name passes while its UTF-16 length is larger. An empty name passes, since
    // resolvedName supplies one.
    if (ClipboardTextCounts::of(name_->text()).characters > maximumNameLength)
        return false;
    // The primary colour is not checked: it only feeds generation and the default name, never the
    // saved theme.
    for (const ClipboardHexField* field : {background_, surface_, accent_, text_}) {
        if (!ClipboardHexColor::normalized(field->hex()))
            return false;
    }
    return true;
}

QString ClipboardCustomThemeCreator::resolvedName() const
{
    const QString trimmed = name_->text().trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    // With three themes already stored, for example, the default name is built from the primary's
    // raw hex and the count 3.
    const QString stored = Settings::read(UserDefaults::standard(), Settings::themeUserPresets);
    return ClipboardSavedTheme::defaultName(primary_->hex(),
                                            static_cast<qsizetype>(ClipboardSavedTheme::decode(stored).size()));
}

void ClipboardCustomThemeCreator::generateHarmoniousColors()
{
    const auto primary = ClipboardHexColor::normalized(primary_->hex());
    // Generate is disabled while the primary is invalid, but this public method can still be
    // called directly, so it reports the problem in the palette label instead of generating.
    if (!primary) {
        setMessage(KELMAR_MESSAGE("Enter a valid primary hex color."), paletteMessageLabel_);
        return;
    }
    // Background and surface blend the primary with fixed dark bases at different weights. The
    // accent takes the primary unchanged, and the text is reset to the same light colour the field
    // starts with.
    background_->setHex(ClipboardHexColor::blend(*primary, QStringLiteral("090D14"), 0.92));
    surface_->setHex(ClipboardHexColor::blend(*primary, QStringLiteral("17212C"), 0.86));
    accent_->setHex(*primary);
    text_->setHex(QStringLiteral("F5F7FA"));
    setMessage(KELMAR_MESSAGE("Palette generated. Fine-tune any color below."), paletteMessageLabel_);
    refresh();
}

void ClipboardCustomThemeCreator::addAndApply()
{
    // The dereferences below rely on this check: valid() has just confirmed that each of the four
    // colours normalizes.
    if (!valid())
        return;
    ClipboardSavedTheme theme;
    // A fresh UUID per theme keeps two themes with the same name as separate stored entries.
    theme.id = QUuid::createUuid();
    theme.name = resolvedName();
    theme.background = *ClipboardHexColor::normalized(background_->hex());
    theme.surface = *ClipboardHexColor::normalized(surface_->hex());
    theme.accent = *ClipboardHexColor::normalized(accent_->hex());
    theme.text = *ClipboardHexColor::normalized(text_->hex());
    UserDefaults& defaults = UserDefaults::standard();
    // The theme is appended before it is applied, so the applied theme is already among the stored
    // user themes.
    theme.appendTo(defaults);
    theme.apply(defaults);
    setMessage(KELMAR_MESSAGE("Theme saved and applied."), messageLabel_);
    // Clearing emits textChanged, which runs refresh. The next default name then counts the theme
    // just stored.
    name_->clear();
}

void ClipboardCustomThemeCreator::setMessage(const QString& message, QLabel* shownIn)
{
    // message_ keeps the untranslated message for message(), while the label shows its translated
    // form.
    message_ = message;
    for (QLabel* label : {paletteMessageLabel_, messageLabel_}) {
        label->setText(label == shownIn ? ClipboardL10n::message(message) : QString());
        // The other label is emptied and hidden, so a new message replaces any earlier one. An
        // empty message hides both labels.
        label->setVisible(label == shownIn && !message.isEmpty());
    }
}

QLabel* ClipboardCustomThemeCreator::shownMessageLabel() const
{
    for (QLabel* label : {paletteMessageLabel_, messageLabel_}) {
        // isHidden rather than isVisible, so the answer does not depend on whether the creator
        // itself is on screen. The palette label is checked first, and null means no message is
        // shown.
        if (!label->isHidden())
            return label;
    }
    return nullptr;
}

void ClipboardCustomThemeCreator::refresh()
{
    generate_->setEnabled(ClipboardHexColor::normalized(primary_->hex()).has_value());
    add_->setEnabled(valid());
    preview_->update();
}

void ClipboardCustomThemeCreator::paintEvent(QPaintEvent*)
{
    // A group box: a faint fill and outline in the text colour.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline on pixel centres, so the stroke is crisp and
    // not clipped at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, withAlpha(text, 0.04));
    painter.setPen(QPen(withAlpha(text, 0.12), 1));
    painter.drawPath(shape);
}

} // namespace kelmar

#include "moc_clipboard_custom_theme_creator.cpp"
