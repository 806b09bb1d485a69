#pragma once

#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace kelmar {

class UserDefaults;

// Retitles the top-level items "File", "Edit", "View", "Window" and "Help" of the
// application's menus (window menu bars and menus such as the tray menu) into an
// interface language. It remembers the English title of every item it has retitled,
// so it can go from one language to another any number of times; items with other
// titles are never touched. Titles are written without mnemonic markers ("&").
// GUI thread only.
class ClipboardNativeMenuLocalization final {
public:
    ClipboardNativeMenuLocalization() = delete;

    // Adds a menu bar or menu whose top-level items update() retitles. Held weakly:
    // a destroyed menu drops out by itself.
    static void addMenu(QMenuBar* menuBar);
    static void addMenu(QMenu* menu);

    // Retitles the top-level items of every added menu into the language (a code);
    // a missing translation folder or entry leaves the English title.
    static void update(const QString& language);
    // The same for one menu bar or menu.
    static void update(QWidget* menuBarOrMenu, const QString& language);

    // Retitles now into the stored language and again, at once, whenever the stored
    // language changes. Calling it again for the same store does nothing more.
    static void followStoredLanguage(UserDefaults& defaults);
};

} // namespace kelmar
