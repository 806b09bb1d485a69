#include "history-views/clipboard_history_actions.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "history/clipboard_model.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace kelmar {

QToolButton* makeHistoryActionsButton(QAction* clearAll, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("historyActions"));
    button->setAutoRaise(true);
    button->setToolTip(ClipboardL10n::string("History actions"));
    button->setAccessibleName(ClipboardL10n::string("History actions"));
    // The menu is opened by hand rather than attached to the button: an attached menu
    // draws an arrow, and hiding that takes a style sheet, which would freeze the
    // button's colours at the ones it was made with.
    auto* menu = new QMenu(button);
    menu->addAction(clearAll);
    QObject::connect(button, &QToolButton::clicked, menu, [button, menu] {
        const QPoint below = button->mapToGlobal(
            QPoint(button->layoutDirection() == Qt::RightToLeft ? button->width() : 0, button->height()));
        menu->popup(below);
    });
    QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
        // A dialog opened from the menu takes the pointer's events before the button
        // learns that the pointer left it: it is told now, unless the pointer is on it.
        button->setDown(false);
        if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        }
        button->update();
    });
    return button;
}

QMessageBox* makeClearAllConfirmation(ClipboardModel& model, QWidget* parent)
{
    auto* confirmation = new QMessageBox(parent);
    confirmation->setObjectName(QStringLiteral("clearAllConfirmation"));
    // A window of its own takes neither the look nor the direction of the window it opens
    // from: it is dressed like the program's other windows.
    confirmation->setLayoutDirection(ClipboardLanguage::layoutDirection(ClipboardLanguage::storedCode()));
    new ClipboardAppearanceModifier(confirmation);
    confirmation->setIcon(QMessageBox::Warning);
    QPushButton* clear = confirmation->addButton(ClipboardL10n::string("Clear All"), QMessageBox::DestructiveRole);
    QPushButton* cancel = confirmation->addButton(ClipboardL10n::string("Cancel"), QMessageBox::RejectRole);
    confirmation->setDefaultButton(cancel);
    confirmation->setEscapeButton(cancel);
    QObject::connect(confirmation, &QMessageBox::buttonClicked, &model, [&model, clear](QAbstractButton* button) {
        if (button == clear)
            model.clearAll();
    });
    return confirmation;
}

} // namespace kelmar
