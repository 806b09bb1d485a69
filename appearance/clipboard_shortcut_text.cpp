#include "appearance/clipboard_shortcut_text.h"

namespace kelmar {

QString clipboardShortcutText(const QKeySequence& shortcut) { return shortcut.toString(QKeySequence::NativeText); }

QString clipboardQuickCopyShortcutText(int number)
{
    return clipboardShortcutText(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + number))));
}

} // namespace kelmar
