/*
 * Retitles the standard top-level menu items (File, Edit, View, Window, Help) into a chosen
 * language. Menus and menu bars are held through guarded pointers, so deleted ones drop out. For
 * each item, update finds its English title: either the one stored on the item at its first
 * retitling, or a lookup of its current text in a map of every title shown so far. It then sets
 * the translation as the item's text and its submenu's title. followStoredLanguage applies the
 * stored language and then follows changes to it.
 */
#include "appearance/clipboard_native_menu_localization.h"

#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <array>

namespace kelmar {
namespace {

// The English title an item had when it was first retitled; kept on the item itself,
// so it goes away with the item.
constexpr const char* englishTitleProperty = "kelmarEnglishMenuTitle";

const std::array<QString, 5>& keys()
{
    static const std::array<QString, 5> titles = {KELMAR_TEXT("File"), KELMAR_TEXT("Edit"), KELMAR_TEXT("View"),
                                                  KELMAR_TEXT("Window"), KELMAR_TEXT("Help")};
    return titles;
}

// A title as it may be shown -> its English title. Grows by every translation made.
QHash<QString, QString>& sourceTitles()
{
    // Seeded with each English title mapped to itself, so items still showing English are
    // recognised before any translation is made.
    static QHash<QString, QString> titles = [] {
        QHash<QString, QString> seeded;
        for (const QString& key : keys())
            seeded.insert(key, key);
        return seeded;
    }();
    return titles;
}

QList<QPointer<QWidget>>& addedMenus()
{
    static QList<QPointer<QWidget>> menus;
    return menus;
}

void addWeakly(QWidget* menu)
{
    if (!menu)
        return;
    QList<QPointer<QWidget>>& menus = addedMenus();
    // Entries whose menus were deleted are dropped on each add, and a menu added twice is kept
    // once.
    menus.removeIf([](const QPointer<QWidget>& added) { return added.isNull(); });
    for (const QPointer<QWidget>& added : menus) {
        if (added == menu)
            return;
    }
    menus.append(menu);
}

QString translate(const QString& english, const QString& language)
{
    return ClipboardL10n::string(english, language);
}

} // namespace

void ClipboardNativeMenuLocalization::addMenu(QMenuBar* menuBar) { addWeakly(menuBar); }

void ClipboardNativeMenuLocalization::addMenu(QMenu* menu) { addWeakly(menu); }

void ClipboardNativeMenuLocalization::update(const QString& language)
{
    const QList<QPointer<QWidget>> menus = addedMenus();
    for (const QPointer<QWidget>& menu : menus) {
        // A menu deleted since it was added is skipped.
        if (menu)
            update(menu.data(), language);
    }
}

void ClipboardNativeMenuLocalization::update(QWidget* menuBarOrMenu, const QString& language)
{
    if (!menuBarOrMenu)
        return;
    // The chosen language's titles enter the map before the items are read, so an item already
    // showing them, or a title from any language used before, is recognised.
    for (const QString& key : keys())
        sourceTitles().insert(translate(key, language), key);

    for (QAction* item : menuBarOrMenu->actions()) {
        QString english = item->property(englishTitleProperty).toString();
        if (english.isEmpty()) {
            const auto known = sourceTitles().constFind(item->text());
            // An item with no stored English title and an unknown text, such as a menu of the
            // app's own, is left as it is.
            if (known == sourceTitles().constEnd())
                continue;
            english = *known;
        }
        // With its English title kept on the item, later retitling no longer depends on the map.
        item->setProperty(englishTitleProperty, english);
        const QString title = translate(english, language);
        item->setText(title);
        if (QMenu* submenu = item->menu())
            submenu->setTitle(title);
    }
}

void ClipboardNativeMenuLocalization::followStoredLanguage(UserDefaults& defaults)
{
    update(ClipboardLanguage::storedCode(defaults));
    // Marked on the store itself, so the mark goes away with it.
    constexpr const char* followedProperty = "kelmarMenusFollowLanguage";
    // Each call applies the stored language, but only the first call on a store registers a change
    // listener, so repeated calls do not retitle the menus twice per change.
    if (defaults.property(followedProperty).toBool())
        return;
    defaults.setProperty(followedProperty, true);
    UserDefaults* store = &defaults;
    Settings::onChange(*store, Settings::language, store, [store] { update(ClipboardLanguage::storedCode(*store)); });
}

} // namespace kelmar
