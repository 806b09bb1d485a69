#include "appearance/clipboard_popup_direction.h"

#include "appearance/clipboard_state_colors.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>
#include <QVariant>

namespace kelmar {
namespace {

// Paints the open list's rows as menu items, the way styles with menu-like combo box
// lists do, but in the list's own direction: Qt's painter for such lists takes the
// application's direction instead, so right-to-left rows come out left to right.
class DirectionalMenuItemDelegate final : public QAbstractItemDelegate {
public:
    explicit DirectionalMenuItemDelegate(QComboBox& comboBox) : QAbstractItemDelegate(&comboBox), comboBox_(comboBox) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStyleOptionMenuItem item = menuItem(option, index);
        painter->save();
        // Leading alignment of the text follows the painter's direction, not the item's.
        painter->setLayoutDirection(item.direction);
        painter->fillRect(option.rect, item.palette.window());
        comboBox_.style()->drawControl(QStyle::CE_MenuItem, &item, painter, &comboBox_);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStyleOptionMenuItem item = menuItem(option, index);
        return comboBox_.style()->sizeFromContents(QStyle::CT_MenuItem, &item, option.rect.size(), &comboBox_);
    }

private:
    QStyleOptionMenuItem menuItem(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionMenuItem item;
        item.direction = option.direction;
        // The list's own palette, which it takes from its combo box as it opens: the
        // application's menu palette would be light in a dark look.
        item.palette = option.palette;
        if (const QVariant foreground = index.data(Qt::ForegroundRole); foreground.canConvert<QBrush>()) {
            // A disabled row shows the colour faded, like every disabled control.
            const QColor color = foreground.value<QBrush>().color();
            for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                setEnabledColor(item.palette, role, color);
        }
        if (const QVariant background = index.data(Qt::BackgroundRole); background.canConvert<QBrush>())
            item.palette.setBrush(QPalette::Window, background.value<QBrush>());

        item.state = QStyle::State_None;
        if (comboBox_.window()->isActiveWindow())
            item.state |= QStyle::State_Active;
        if ((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled))
            item.state |= QStyle::State_Enabled;
        else
            item.palette.setCurrentColorGroup(QPalette::Disabled);
        if (option.state & QStyle::State_Selected)
            item.state |= QStyle::State_Selected;

        item.checkType = QStyleOptionMenuItem::NonExclusive;
        item.checked = comboBox_.currentIndex() == index.row();
        item.menuItemType = index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                                ? QStyleOptionMenuItem::Separator
                                : QStyleOptionMenuItem::Normal;
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (decoration.canConvert<QIcon>())
            item.icon = decoration.value<QIcon>();
        else if (decoration.canConvert<QPixmap>())
            item.icon = QIcon(decoration.value<QPixmap>());
        // A single & would be read as a shortcut mark.
        item.text = index.data(Qt::DisplayRole).toString().replace(QLatin1Char('&'), QLatin1String("&&"));
        item.reservedShortcutWidth = 0;
        item.maxIconWidth = option.decorationSize.width() + 4;
        item.menuRect = option.rect;
        item.rect = option.rect;
        const QVariant font = index.data(Qt::FontRole);
        item.font = font.isValid() ? font.value<QFont>() : comboBox_.font();
        item.fontMetrics = QFontMetrics(item.font);
        return item;
    }

    QComboBox& comboBox_;
};

bool listIsMenuLike(const QComboBox& comboBox)
{
    QStyleOptionComboBox option;
    option.initFrom(&comboBox);
    option.editable = comboBox.isEditable();
    return comboBox.style()->styleHint(QStyle::SH_ComboBox_Popup, &option, &comboBox) != 0;
}

void applyDirection(QComboBox& comboBox)
{
    // The view's window is the popup that holds it; its children follow it.
    comboBox.view()->window()->setLayoutDirection(comboBox.layoutDirection());
}

// Lives as the combo box's child and follows its direction changes, whether set on
// it or inherited from the window it sits in.
class PopupDirectionFollower final : public QObject {
public:
    explicit PopupDirectionFollower(QComboBox& comboBox) : QObject(&comboBox), comboBox_(comboBox)
    {
        comboBox.installEventFilter(this);
        container_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &comboBox_ && event->type() == QEvent::LayoutDirectionChange)
            applyDirection(comboBox_);
        // Qt gives menu-like lists the application's menu palette each time the combo
        // box's palette or style changes; the list should look like the view it opens
        // from (dark in a dark look), so it takes the combo box's palette as it opens.
        // (The combo box is not asked for its list here: events reach this filter while
        // the combo box is being destroyed.)
        if (event->type() == QEvent::Show && container_ && watched == container_.data())
            container_->setPalette(comboBox_.palette());
        return false;
    }

private:
    QComboBox& comboBox_;
    const QPointer<QWidget> container_ = comboBox_.view()->window();
};

} // namespace

void keepPopupDirectionInStep(QComboBox& comboBox)
{
    static const char* const followed = "kelmarPopupDirectionFollowed";
    if (comboBox.property(followed).toBool())
        return;
    comboBox.setProperty(followed, true);
    if (listIsMenuLike(comboBox))
        comboBox.setItemDelegate(new DirectionalMenuItemDelegate(comboBox));
    new PopupDirectionFollower(comboBox);
    applyDirection(comboBox);
}

} // namespace kelmar
