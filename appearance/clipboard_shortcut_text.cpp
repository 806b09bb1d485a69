/*
 * Formats key sequences as Qt's native text and builds command labels and quick-copy shortcut
 * texts from that text.
 */
#include "appearance/clipboard_shortcut_text.h"

#include "translations/clipboard_l10n.h"

namespace kelmar {

QString clipboardShortcutText(const QKeySequence& shortcut) { return shortcut.toString(QKeySequence::NativeText); }

QString clipboardLabelWithShortcut(const QString& label, const QKeySequence& shortcut)
{
    return ClipboardL10n::format("%@   %@|command and its shortcut", label, clipboardShortcutText(shortcut));
}

QString clipboardQuickCopyShortcutText(int number)
{
    // Qt's digit key codes are consecutive, so Key_0 plus the number gives the digit key: 3 gives
    // Key_3.
    return clipboardShortcutText(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + number))));
}

} // namespace kelmar
