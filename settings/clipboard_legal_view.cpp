/*
 * Shows one of the two legal documents under a fixed heading, with a segmented switch above the
 * text and a contact link below it. Clicking a segment calls setDocument. setDocument normalises
 * the title, sets both buttons' check states and refills the text label through shownText.
 * shownText chooses the English document and its contact pair by title, translates them and fills
 * in "%@". changeEvent keeps the heading on the leading side whenever the layout direction
 * changes.
 */
#include "settings/clipboard_legal_view.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_focus_ring.h"
#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "settings/clipboard_legal_documents.h"
#include "widgets/clipboard_settings_style.h"
#include "settings/clipboard_support_destinations.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {
namespace {

using ClipboardSettingsStyle::TextStyle;

// The untranslated titles serve as document identifiers: shownText and setDocument compare against
// them. They are passed through ClipboardL10n only when they become button labels.
const QString privacyTitle = KELMAR_TEXT("Privacy Policy");
const QString termsTitle = KELMAR_TEXT("Terms and Conditions");

// One half of the two-way switch: a rounded segment, tinted with the accent while chosen.
class SegmentButton final : public QPushButton {
public:
    // Being checkable lets the exclusive QButtonGroup in the view keep one segment on and turn the
    // other off.
    SegmentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    // Pads the text by 28 px horizontally and 12 px vertically. For example, a label 100 px wide
    // with a 16 px line height asks for 128 × 28.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 12};
    }

protected:
    // The whole segment is painted here, without calling QPushButton::paintEvent, so none of the
    // style's button frame appears. A chosen segment gets a 22% accent fill, an 80% accent outline
    // and a DemiBold label. An unchosen one gets a faint 5% text-colour fill and an 18% outline.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        const QColor text = palette().color(QPalette::WindowText);
        QPainterPath shape;
        // The 1 px inset keeps the 1 px outline inside the widget's rectangle so it is not clipped
        // at the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        painter.fillPath(shape, isChecked() ? withAlpha(accent, 0.22) : withAlpha(text, 0.05));
        painter.setPen(QPen(isChecked() ? withAlpha(accent, 0.8) : withAlpha(text, 0.18), 1));
        painter.drawPath(shape);
        QFont shown = font();
        shown.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(shown);
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        // The focus ring is drawn last, over the fill and the label, with the same radius of 7 as
        // the segment.
        if (showsClipboardFocus(*this))
            paintClipboardFocusRing(painter, *this, QRectF(rect()), 7);
    }
};

} // namespace

// Uses the build's configured support address. When none is configured, the sentence without an
// address is used.
QString ClipboardLegalView::shownText(const QString& title)
{
    return shownText(title, ClipboardSupportDestinations::configured().email);
}

// Only an exact match with the untranslated privacy title selects the policy. Any other string,
// including a translated title, yields the terms.
QString ClipboardLegalView::shownText(const QString& title, const std::optional<QString>& supportEmail)
{
    const bool privacy = title == privacyTitle;
    const QString english = privacy ? ClipboardLegalDocuments::privacyPolicy() : ClipboardLegalDocuments::termsAndConditions();
    const ClipboardLegalDocuments::ContactSentence contact =
        privacy ? ClipboardLegalDocuments::privacyPolicyContact() : ClipboardLegalDocuments::termsAndConditionsContact();
    // The tables isolate the folder paths in the documents' text themselves (as the
    // translation checker asks of right-to-left tables).
    const QString sentence = supportEmail ? ClipboardL10n::format(contact.withAddress, *supportEmail)
                                          : ClipboardL10n::string(contact.withoutAddress);
    // The sentence is translated on its own and then substituted into the translated document.
    // This is why each language's table holds whole contact sentences rather than fragments.
    return ClipboardL10n::format(english, sentence);
}

// With AlignAbsolute, AlignLeft and AlignRight mean the physical sides instead of being mirrored.
// Choosing right for right-to-left therefore places the heading on the leading side in both
// directions.
void ClipboardLegalView::alignHeading()
{
    heading_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter
                           | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

// The base handler runs first. Only layout direction changes realign the heading; every other
// change is left to QWidget.
void ClipboardLegalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignHeading();
}

ClipboardLegalView::ClipboardLegalView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipboard-legal-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The heading is shown as it is, without translation. It is aligned here for the current
    // direction, and later direction changes arrive through changeEvent.
    heading_ = ClipboardSettingsStyle::label(KELMAR_AS_IS("Kelmar Clipboard History"), TextStyle::headline, false, this);
    alignHeading();
    layout->addWidget(heading_);

    // A segmented switch: two checkable buttons of which exactly one is on.
    auto* switcher = new QWidget(this);
    switcher->setAccessibleName(ClipboardL10n::string("Document"));
    auto* switchLayout = new QHBoxLayout(switcher);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(4);
    // The group is exclusive by default, so checking one segment unchecks the other; the group is
    // owned by the switcher widget.
    auto* group = new QButtonGroup(switcher);
    privacy_ = new SegmentButton(ClipboardL10n::string(privacyTitle), switcher);
    terms_ = new SegmentButton(ClipboardL10n::string(termsTitle), switcher);
    for (QPushButton* button : {privacy_, terms_}) {
        button->setFont(ClipboardSettingsStyle::font(button, 12));
        group->addButton(button);
        switchLayout->addWidget(button);
    }
    // The stretch keeps both segments at their size hints, packed at the leading side, instead of
    // spreading them across the row.
    switchLayout->addStretch(1);
    layout->addWidget(switcher);
    // Clicks pass the untranslated titles, which are the identifiers that setDocument and
    // shownText expect.
    connect(privacy_, &QPushButton::clicked, this, [this] { setDocument(privacyTitle); });
    connect(terms_, &QPushButton::clicked, this, [this] { setDocument(termsTitle); });

    text_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    text_->setObjectName(QStringLiteral("clipboard-legal-text"));
    text_->setFont(ClipboardSettingsStyle::font(text_, 12));
    // Readers can select and copy the text with the mouse or the keyboard, but cannot edit it.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text_);

    // The link's text and enabled state are fixed here. The click handler reads the configured
    // address again, so with no address the link is disabled and the handler would do nothing
    // anyway.
    const auto& email = ClipboardSupportDestinations::configured().email;
    contact_ = new QPushButton(this);
    contact_->setObjectName(QStringLiteral("clipboard-legal-contact"));
    ClipboardSettingsStyle::makeLink(contact_);
    contact_->setText(email ? ClipboardL10n::format("Contact %@", *email)
                            : ClipboardL10n::string("No support contact is set up in this build."));
    contact_->setEnabled(email.has_value());
    connect(contact_, &QPushButton::clicked, this, [] {
        if (const auto& address = ClipboardSupportDestinations::configured().email)
            QDesktopServices::openUrl(ClipboardSupportDestinations::mailLink(*address));
    });
    // AlignLeading keeps the link at its own width on the leading side instead of stretching it
    // across the view.
    layout->addWidget(contact_, 0, Qt::AlignLeading);

    // Selecting the policy here also sets the initial check state of both segments.
    setDocument(privacyTitle);
}

// Any title other than the terms title falls back to the privacy policy. Setting both check states
// explicitly keeps the switch correct when the method is called from code and not through a click.
void ClipboardLegalView::setDocument(const QString& title)
{
    document_ = title == termsTitle ? termsTitle : privacyTitle;
    privacy_->setChecked(document_ == privacyTitle);
    terms_->setChecked(document_ == termsTitle);
    text_->setText(shownText(document_));
}

} // namespace kelmar

#include "moc_clipboard_legal_view.cpp"
