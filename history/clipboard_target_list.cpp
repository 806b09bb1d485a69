#include "history/clipboard_target_list.h"

#include "platform/pasteboard.h"

namespace kelmar {
namespace {

// The X11 names of plain text; Qt offers each as "text/plain".
bool isPlainTextTarget(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT" ||
           name == "text/plain" || name == "text/plain;charset=utf-8";
}

// Targets of the X11 selection protocol itself, never content.
bool isSelectionProtocolTarget(const QByteArray& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS";
}

} // namespace

ClipboardTargetList ClipboardTargetList::of(const QList<QByteArray>& names)
{
    ClipboardTargetList list;
    const QString plainText = QString::fromLatin1(PasteboardType::plainText);
    for (const QByteArray& name : names) {
        if (name.isEmpty() || isSelectionProtocolTarget(name))
            continue;
        const QString type = isPlainTextTarget(name) ? plainText : QString::fromUtf8(name);
        if (!list.types.contains(type))
            list.types.append(type);
    }
    // Only these are read: the encoding of "TEXT" and "COMPOUND_TEXT" is the owner's choice.
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"})
        if (names.contains(QByteArray(target)))
            list.textTargets.append(QByteArray(target));
    return list;
}

} // namespace kelmar
