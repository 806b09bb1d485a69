#include "appearance/clipboard_popup_appearance.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "platform/desktop_appearance.h"

#include <QEvent>
#include <QWidget>

namespace kelmar::ClipboardPopupAppearance {
namespace {

constexpr char popupFollowedProperty[] = "kelmarPopupFollowsItsSource";

class PopupDresser final : public QObject {
public:
    explicit PopupDresser(QWidget* popup) : QObject(popup), popup_(popup) { popup->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before its first paint: a popup is shown before it is drawn.
        if (watched == popup_ && event->type() == QEvent::Show)
            dress();
        return false;
    }

    void dress()
    {
        const QWidget* source = popup_->parentWidget();
        const ColorScheme desktop = DesktopAppearance::shared().colorScheme();
        QPalette palette = source ? source->palette() : ClipboardAppearanceModifier::desktopPalette(desktop);
        // Every colour is the popup's own, and its parts' (a drop-down's list draws its
        // items as a menu's): a role left unset would be taken from the application's
        // palette for menus again.
        palette.setResolveMask(~QPalette::ResolveMask(0));
        QList<QWidget*> dressed{popup_};
        dressed += popup_->findChildren<QWidget*>();
        for (QWidget* part : std::as_const(dressed))
            if (part->palette() != palette || part->palette().resolveMask() != palette.resolveMask())
                part->setPalette(palette);
    }

private:
    QWidget* popup_;
};

} // namespace

bool isPopup(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

void follow(QWidget* popup)
{
    if (!isPopup(popup) || popup->property(popupFollowedProperty).toBool())
        return;
    popup->setProperty(popupFollowedProperty, true);
    (new PopupDresser(popup))->dress();
}

} // namespace kelmar::ClipboardPopupAppearance
