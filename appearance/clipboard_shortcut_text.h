#pragma once

#include <QKeySequence>
#include <QString>

namespace kelmar {

// A key combination written for the reader ("Ctrl+F", "Strg+F" in German): Qt's native
// text, whose key names follow Qt's translation of the interface language
// (clipboard_qt_translations.h). Every label that names a shortcut writes it this way.
QString clipboardShortcutText(const QKeySequence& shortcut);

// A command's label with its shortcut beside it ("Pin   Ctrl+P"), in the order and with
// the spacing the interface language's table gives them.
QString clipboardLabelWithShortcut(const QString& label, const QKeySequence& shortcut);

// Ctrl with a digit key, the shortcut of the n-th quick-copy row (1 to 9).
QString clipboardQuickCopyShortcutText(int number);

} // namespace kelmar
