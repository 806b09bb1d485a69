/*
 * Shows the Settings content: a fixed-width list of sections beside a scrolling detail column that
 * holds a heading and the chosen section's widget. `section_` holds the chosen name. A user choice
 * is first reported to the host through `setSection_`, then `setSection` animates the sidebar
 * highlight and cross-fades the detail while `showContent` swaps in a newly built widget.
 * `showContent` keeps the list's current row in step without re-entering the selection handler. A
 * language change is handled one event-loop turn later and rebuilds locale, sidebar texts and
 * content. Each program-made show saves a default and reloads the account identity.
 */
#include "settings/clipboard_settings_view.h"

#include "appearance/clipboard_appearance_environment.h"
#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_focus_ring.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_presence_effect.h"
#include "appearance/clipboard_soft_shadow.h"
#include "appearance/clipboard_transitions.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_general_settings.h"
#include "widgets/clipboard_item_limit.h"
#include "settings/clipboard_my_default.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_settings_sections.h"
#include "widgets/clipboard_settings_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar {
namespace {

// Items hold the untranslated section name under this role and its symbol name under the next
// role; both are set in `buildSidebar` and read by the delegate.
constexpr int sectionRole = Qt::UserRole + 1;

// The sidebar's highlight: one channel per section, 1 on the chosen one.
constexpr int highlightChannel = 0;

// A name-based UUID from the null namespace gives the same key for the same name every time, so
// `setSection` and the delegate address the same transition without keeping a table.
QUuid sidebarKey(const QString& section)
{
    return QUuid::createUuidV5(QUuid(), section);
}

// A sidebar row: the section's symbol and translated name, semibold on a tinted rounded
// background while chosen. The background fades from the row left to the row chosen.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    SidebarDelegate(const ClipboardTransitions& highlight, QObject* parent)
        : QStyledItemDelegate(parent), highlight_(highlight)
    {
    }

    // Text wraps within the row width less 44 for margins and icon; 150 is assumed before the row
    // has a width, and the wrap width is never below 40. The height is the text's height plus 14,
    // at least 30: a 16-pixel line gives 30 and two 16-pixel lines give 46.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont font = ClipboardSettingsStyle::font(option.widget, 12, QFont::DemiBold);
        const int textWidth = std::max(40, option.rect.width() > 0 ? option.rect.width() - 44 : 150);
        const QRect text = QFontMetrics(font).boundingRect(QRect(0, 0, textWidth, 200), Qt::TextWordWrap,
                                                          index.data(Qt::DisplayRole).toString());
        return {option.rect.width(), std::max(30, text.height() + 14)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool chosen = option.state & QStyle::State_Selected;
        const QColor accent = (option.widget ? option.widget->palette() : option.palette).color(QPalette::Highlight);
        // The list's own palette follows the sheet's theme; the option's may not.
        const QPalette& colors = option.widget ? option.widget->palette() : option.palette;
        const QColor text = colors.color(QPalette::WindowText);
        const QRectF row = QRectF(option.rect).adjusted(4, 1.5, -4, -1.5);
        // The third argument passes the row's selection as 1 or 0; the result is clamped to 0..1
        // so the alphas derived from it stay in range.
        const double shown = std::clamp(
            highlight_.value(sidebarKey(index.data(sectionRole).toString()), highlightChannel, chosen ? 1.0 : 0.0),
            0.0, 1.0);
        // Rows with no highlight skip the shadow, fill and outline.
        if (shown > 0) {
            QPainterPath shape;
            shape.addRoundedRect(row, 7, 7);
            paintClipboardSoftShadow(*painter, row, 7, withAlpha(accent, 0.12 * shown), 5);
            painter->fillPath(shape, withAlpha(accent, 0.18 * shown));
            painter->setPen(QPen(withAlpha(accent, 0.35 * shown), 0.5));
            painter->drawPath(shape);
        }
        const bool rightToLeft = option.direction == Qt::RightToLeft;
        const int iconSize = 15;
        // The icon sits 10 pixels in from the leading edge of the inset row, mirrored for
        // right-to-left.
        const QRect icon(rightToLeft ? int(row.right()) - 10 - iconSize : int(row.left()) + 10,
                         int(row.center().y()) - iconSize / 2, iconSize, iconSize);
        painter->drawPixmap(icon, ClipboardIcon::pixmap(index.data(sectionRole + 1).toString(), chosen ? accent : text,
                                                        iconSize, painter->device()->devicePixelRatioF()));
        // The label leaves 10 + 15 + 8 = 33 pixels on the icon's side and 8 on the other.
        QRect label = row.toRect().adjusted(10 + iconSize + 8, 0, -8, 0);
        if (rightToLeft)
            label = row.toRect().adjusted(8, 0, -(10 + iconSize + 8), 0);
        painter->setFont(ClipboardSettingsStyle::font(option.widget, 12, chosen ? QFont::DemiBold : QFont::Normal));
        painter->setPen(text);
        const Qt::Alignment leading = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // AlignAbsolute makes AlignLeft and AlignRight literal, since the direction was already
        // chosen above.
        painter->drawText(label, Qt::AlignVCenter | leading | Qt::AlignAbsolute | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        // The row the keys are on, while the list has them.
        if ((option.state & QStyle::State_HasFocus) && option.widget && showsClipboardFocus(*option.widget))
            paintClipboardFocusRing(*painter, *option.widget, row, 7);
        painter->restore();
    }

private:
    // Held by reference; the transitions object belongs to the view, which also owns the sidebar
    // that owns this delegate.
    const ClipboardTransitions& highlight_;
};

} // namespace

// One curve is shared by the highlight, the cross-fade and the presence effect in `setSection`.
ClipboardMotionCurve ClipboardSettingsView::sectionSpring()
{
    return ClipboardMotionCurve::spring(0.3, 0.85);
}

ClipboardSettingsView::ClipboardSettingsView(ClipboardModel& model, const QString& section,
                                             std::function<void(const QString&)> setSection, QWidget* parent)
    : QWidget(parent), model_(model), section_(section), setSection_(std::move(setSection)),
      languageCode_(ClipboardLanguage::storedCode())
{
    setObjectName(QStringLiteral("clipboard-settings-view"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildSidebar();
    layout->addWidget(sidebar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("clipboard-settings-detail"));
    // Tab goes from control to control: the page around them is no stop of its own (it
    // still scrolls with the keys its controls pass on, and to the control Tab reaches).
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // The detail widget has no parent until `setWidget` hands it to the scroll area.
    detail_ = new QWidget;
    detail_->setAutoFillBackground(false);
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(18, 18, 18, 18);
    detailLayout_->setSpacing(14);
    heading_ = ClipboardSettingsStyle::label(QString(), ClipboardSettingsStyle::TextStyle::heading, false, detail_);
    heading_->setObjectName(QStringLiteral("clipboard-settings-heading"));
    detailLayout_->addWidget(heading_);
    // The heading sits at index 0 and the stretch comes last; content goes in at index 1, so the
    // stretch keeps it at the top.
    detailLayout_->addStretch(1);
    scroll_->setWidget(detail_);
    layout->addWidget(scroll_, 1);

    // The locale and direction are set before the first content is built, so the content is
    // created under them.
    applyLanguage();
    // A limit that is no preset opens the Clipboard section on its custom field.
    if (const qint64 limit = Settings::read(UserDefaults::standard(), Settings::maximumItems);
        !ClipboardItemLimit::isOption(static_cast<int>(limit))) {
        // Kept in a member that the Clipboard section receives by reference, so the custom entry
        // survives rebuilds of that section.
        customLimit_.selected = true;
        customLimit_.text = QString::number(limit);
    }
    // The first content is built directly: no animation and no `sectionChanged` signal.
    showContent();

    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] {
        // Notifications that leave the language code unchanged cause no rebuild.
        if (ClipboardLanguage::storedCode() == languageCode_)
            return;
        // The language picker that caused this may still be on the call stack: rebuild later.
        QTimer::singleShot(0, this, [this] {
            languageCode_ = ClipboardLanguage::storedCode();
            applyLanguage();
            retranslateSidebar();
            showContent();
        });
    });
}

void ClipboardSettingsView::buildSidebar()
{
    sidebar_ = new QListWidget(this);
    sidebar_->setObjectName(QStringLiteral("clipboard-settings-sidebar"));
    sidebar_->setAccessibleName(ClipboardL10n::string("Settings"));
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    highlight_ = new ClipboardTransitions(this);
    // Each step of a highlight transition repaints the list so the delegate draws the new value.
    connect(highlight_, &ClipboardTransitions::stepped, sidebar_->viewport(), qOverload<>(&QWidget::update));
    sidebar_->setItemDelegate(new SidebarDelegate(*highlight_, sidebar_));
    sidebar_->setSpacing(1);
    sidebar_->viewport()->setAutoFillBackground(false);
    sidebar_->setAutoFillBackground(false);
    // No style sheet here: it would cut the list off the themed palette of the sheet.
    sidebar_->setContentsMargins(0, 8, 0, 0);
    // A transparent base lets the sheet's painted material show through the list.
    QPalette clear = sidebar_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    sidebar_->setPalette(clear);
    // One item per section in sidebar order; the visible texts are filled in by
    // `retranslateSidebar`.
    for (const QString& name : ClipboardSettingsPresentation::sections()) {
        auto* item = new QListWidgetItem(sidebar_);
        item->setData(sectionRole, name);
        item->setData(sectionRole + 1, ClipboardSettingsPresentation::symbol(name));
    }
    retranslateSidebar();
    // Ignores a null item and the section already chosen. The host is told first, then the choice
    // is applied here.
    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item)
            return;
        const QString chosen = item->data(sectionRole).toString();
        if (chosen == section_)
            return;
        if (setSection_)
            setSection_(chosen);
        setSection(chosen);
    });
}

void ClipboardSettingsView::retranslateSidebar()
{
    for (int row = 0; row < sidebar_->count(); ++row) {
        QListWidgetItem* item = sidebar_->item(row);
        // The English section name is the translation key.
        const QString name = ClipboardL10n::string(item->data(sectionRole).toString());
        item->setText(name);
        item->setData(Qt::AccessibleTextRole, name);
    }
}

void ClipboardSettingsView::setSection(const QString& section)
{
    // Returns early only when content exists, so the same name still builds content the first
    // time.
    if (section == section_ && content_)
        return;
    const QString previous = section_;
    section_ = section;
    // The highlight fades over to the chosen row and the detail column cross-fades to the
    // chosen section, on one spring.
    const bool reduceMotion = ClipboardAppearanceEnvironment::valuesFor(this).reduceMotion || !isVisible();
    // The previous row's highlight goes from 1 to 0 and the new row's from 0 to 1.
    highlight_->moveTo(sidebarKey(previous), highlightChannel, 1, 0, sectionSpring(), reduceMotion);
    highlight_->moveTo(sidebarKey(section_), highlightChannel, 0, 1, sectionSpring(), reduceMotion);
    // The cross-fade starts before the old content is replaced; the presence effect runs after the
    // new content exists.
    ClipboardCrossfade::begin(scroll_, sectionSpring(), reduceMotion);
    showContent();
    ClipboardPresenceEffect::enter(content_, {}, sectionSpring(), reduceMotion);
    // Another section opens at its top, not where the last one was scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
    Q_EMIT sectionChanged(previous, section_);
}

void ClipboardSettingsView::showContent()
{
    {
        // The blocker keeps `setCurrentRow` from running the selection handler, which would report
        // to the host and call `setSection` again.
        const QSignalBlocker blocker(sidebar_);
        const int row = ClipboardSettingsPresentation::sections().indexOf(section_);
        sidebar_->setCurrentRow(row);
        // An unknown name gives row −1; clearing the selection as well leaves no row shown as
        // chosen.
        if (row < 0)
            sidebar_->clearSelection();
    }
    heading_->setText(ClipboardL10n::string(section_));
    if (content_) {
        detailLayout_->removeWidget(content_);
        content_->hide();
        // The old content is removed from the layout and hidden at once, and deleted only later,
        // since this call can come from inside the old content's own handlers.
        content_->deleteLater();
    }
    content_ = makeContent(section_);
    detailLayout_->insertWidget(1, content_);
    // Content added to a hidden view is shown along with the view, so an explicit show is needed
    // only while the view is visible.
    if (isVisible())
        content_->show();
}

QWidget* ClipboardSettingsView::makeContent(const QString& section)
{
    if (section == QLatin1String("General"))
        return new ClipboardGeneralSettings(model_, detail_);
    // The custom limit and install error are members, so they outlive each rebuild of the section
    // that uses them.
    return ClipboardSettingsSections::make(section, model_, customLimit_, updateInstallError_, detail_);
}

void ClipboardSettingsView::applyLanguage()
{
    setLocale(ClipboardLanguage::locale(languageCode_));
    setLayoutDirection(ClipboardLanguage::layoutDirection(languageCode_));
}

void ClipboardSettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing moves for a sheet nobody sees.
    highlight_->settle();
}

void ClipboardSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system are skipped; only shows made by the program run the
    // steps below.
    if (event->spontaneous())
        return;
    ClipboardMyDefault::saveIfMissing(model_, UserDefaults::standard());
    // So the Kelmar Account section shows the Drive account as it is now.
    if (const auto& loadDriveIdentity = ClipboardSettingsServices::services().loadDriveIdentity)
        loadDriveIdentity();
}

} // namespace kelmar

#include "moc_clipboard_settings_view.cpp"
