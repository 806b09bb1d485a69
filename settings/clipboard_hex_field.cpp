/*
 * Edits one colour as hex text, shown as a title, a text field, a swatch well and a red hint shown
 * while the text is not a colour. User typing goes through draftChanged and then writeHex, which
 * is the only path that emits hexEdited. Values set from outside arrive through setHex and emit
 * nothing. The well opens a shared colour dialog whose picks go, through a process-wide pointer,
 * to whichever field opened it last. Every change ends in refreshHint.
 */
#include "settings/clipboard_hex_field.h"

#include "appearance/clipboard_color_panel.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_hex_color.h"
#include "appearance/clipboard_state_colors.h"
#include "translations/clipboard_l10n.h"
#include "widgets/clipboard_dialog_presentation.h"
#include "widgets/clipboard_settings_style.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// The field whose well opened the shared colour chooser: the chooser's picks go to it.
QPointer<ClipboardHexField>& activeField()
{
    // A QPointer turns null when its field is destroyed, so a later pick in the dialog goes
    // nowhere.
    static QPointer<ClipboardHexField> field;
    return field;
}

// A square swatch of the value's colour (alpha shown over a checkerboard).
class ColorWell final : public QToolButton {
public:
    // Strong focus lets the keyboard reach the well, so the chooser can be opened without a mouse.
    explicit ColorWell(QWidget* parent) : QToolButton(parent)
    {
        setFixedSize(30, 22);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    // The area is inset by 1 px so the 1 px outline stays inside the widget. Both the checkerboard
    // and the colour fill are clipped to the rounded shape.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(disabledControlOpacity);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(area, 5, 5);
        painter.setClipPath(shape);
        // The checkerboard shows only through a translucent colour (a disabled well's faded
        // colour shows the surface, not the board).
        if (color_.alpha() < 255)
            for (int y = 0; y < height(); y += 5)
                for (int x = 0; x < width(); x += 5)
                    painter.fillRect(x, y, 5, 5, ((x + y) / 5) % 2 ? QColor(200, 200, 200) : Qt::white);
        // Filled over the checkerboard, so a colour with alpha below 255 lets the 5 px cells show
        // through. The cell at (0,0) is white and the one at (5,0) is grey.
        painter.fillRect(area, color_);
        // Clipping is turned off so the outline and the focus ring are not cut by the rounded clip
        // path.
        painter.setClipping(false);
        QColor edge = palette().color(QPalette::Active, QPalette::WindowText);
        edge.setAlphaF(0.35f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(shape);
        if (showsClipboardFocus(*this))
            paintClipboardFocusRing(painter, *this, QRectF(rect()), 6);
    }

private:
    QColor color_;
};

} // namespace

ClipboardHexField::ClipboardHexField(const QString& title, const QString& hex, bool allowsInvalidDraft, QWidget* parent)
    : QWidget(parent), hex_(hex), allowsInvalidDraft_(allowsInvalidDraft)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    title_ = ClipboardSettingsStyle::label(title, TextStyle::caption, false, this);
    row->addWidget(title_, 1);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("#RRGGBB"));
    QFont mono = ClipboardSettingsStyle::font(field_, 11);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    field_->setFont(mono);
    field_->setFixedWidth(108);
    // The hex field stays left-to-right even in right-to-left languages, because "#RRGGBB" reads
    // in a fixed order.
    field_->setAccessibleName(ClipboardL10n::format("%@ hex code", title));
    field_->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(field_);
    auto* well = new ColorWell(this);
    well->setAccessibleName(title);
    ClipboardColorPanel::markAsColorWell(well);
    well_ = well;
    row->addWidget(well_);
    column->addLayout(row);
    hint_ = ClipboardSettingsStyle::label(ClipboardL10n::string("Enter 3, 6, or 8 hex digits (RRGGBBAA for opacity)."),
                                          TextStyle::caption, false, this);
    hint_->setFont(ClipboardSettingsStyle::font(hint_, 10));
    column->addWidget(hint_);

    // Shown: the draft is "#" and the value.
    field_->setText(QStringLiteral("#") + hex_);
    well->setColor(ClipboardHexColor::color(hex_));
    // QLineEdit::textEdited fires only for user edits, not setText. That keeps setHex, submit and
    // pickColor from looping back into draftChanged and emitting again.
    connect(field_, &QLineEdit::textEdited, this, &ClipboardHexField::draftChanged);
    connect(field_, &QLineEdit::returnPressed, this, &ClipboardHexField::submit);
    connect(well_, &QToolButton::clicked, this, &ClipboardHexField::openColorPanel);
    refreshHint();
}

// This is the raw text as shown, including the leading "#", and it may not be a valid colour.
QString ClipboardHexField::draft() const
{
    return field_->text();
}

// setText does not emit textEdited, so draftChanged is called directly to behave like one user
// edit.
void ClipboardHexField::typeDraft(const QString& text)
{
    field_->setText(text);
    draftChanged(text);
}

// A valid draft writes its normalised form. An invalid draft writes the raw text only when
// allowsInvalidDraft_ is set; otherwise hex_ stays as it was and nothing is emitted.
void ClipboardHexField::draftChanged(const QString& text)
{
    if (const auto normalized = ClipboardHexColor::normalized(text))
        writeHex(*normalized);
    else if (allowsInvalidDraft_)
        writeHex(text);
    refreshHint();
}

// Only tidies the shown text to "#" plus the normalised value. hex_ was already written by
// draftChanged during typing, and invalid text is left as typed.
void ClipboardHexField::submit()
{
    if (const auto normalized = ClipboardHexColor::normalized(field_->text()))
        field_->setText(QStringLiteral("#") + *normalized);
    refreshHint();
}

void ClipboardHexField::writeHex(const QString& hex)
{
    hex_ = hex;
    static_cast<ColorWell*>(well_)->setColor(ClipboardHexColor::color(hex_));
    Q_EMIT hexEdited(hex_);
}

// Emits nothing, so an owner pushing its own value back causes no echo. An equal value returns
// early. An invalid value updates hex_ and the well but leaves the field text alone.
void ClipboardHexField::setHex(const QString& hex)
{
    if (hex == hex_)
        return;
    hex_ = hex;
    static_cast<ColorWell*>(well_)->setColor(ClipboardHexColor::color(hex_));
    const auto value = ClipboardHexColor::normalized(hex);
    const auto shown = ClipboardHexColor::normalized(field_->text());
    // The same colour spelt differently stays as the user wrote it.
    if (value && (!shown || *shown != *value))
        field_->setText(QStringLiteral("#") + *value);
    refreshHint();
}

// setText does not reach draftChanged, so the picked value is written and emitted explicitly.
void ClipboardHexField::pickColor(const QColor& color)
{
    const QString picked = ClipboardHexColor::string(color);
    field_->setText(QStringLiteral("#") + picked);
    writeHex(picked);
    refreshHint();
}

void ClipboardHexField::refreshHint()
{
    // The hint's red depends on the surface: a window colour with lightness below 0.5 counts as
    // dark and gets the lighter red.
    hint_->setVisible(!ClipboardHexColor::normalized(field_->text()).has_value());
    QPalette colors = hint_->palette();
    const bool darkSurface = palette().color(QPalette::Window).lightnessF() < 0.5;
    setEnabledColor(colors, QPalette::WindowText, darkSurface ? QColor(0xFF, 0x7B, 0x7B) : QColor(0xC6, 0x28, 0x28));
    hint_->setPalette(colors);
}

// The property flag marks a dialog that is already connected. A newly made dialog lacks the flag,
// so it gets exactly one routing connection.
void ClipboardHexField::openColorPanel()
{
    QColorDialog* dialog = ClipboardColorPanel::shared();
    // Once for each chooser: it goes with the window it belongs to, and is made again.
    if (!dialog->property("kelmarRoutedToFields").toBool()) {
        dialog->setProperty("kelmarRoutedToFields", true);
        QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [](const QColor& color) {
            if (ClipboardHexField* field = activeField(); field && color.isValid())
                field->pickColor(color);
        });
    }
    activeField() = nullptr; // setting the start colour must not write it back
    dialog->setCurrentColor(ClipboardHexColor::color(hex_));
    activeField() = this;
    // Focus moves to the well, which is where the keyboard returns after the chooser.
    well_->setFocus(Qt::OtherFocusReason);
    // It belongs to the window of the well that opened it: above it, with the keyboard.
    if (QWidget* owner = window(); dialog->parentWidget() != owner) {
        dialog->setParent(owner, Qt::Dialog);
        ClipboardDialogPresentation::aboveItsWindowWithTheKeyboard(dialog);
    }
    // Shown, raised and activated, so a dialog already open behind windows comes to the front with
    // the keyboard.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace kelmar

#include "moc_clipboard_hex_field.cpp"
