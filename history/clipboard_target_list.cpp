#include "history/clipboard_target_list.h"

#include "platform/pasteboard.h"

#include <QSet>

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
    // An owner may offer thousands of names: repeats are found in a set.
    QSet<QString> seen;
    for (const QByteArray& name : names) {
        if (name.isEmpty() || isSelectionProtocolTarget(name))
            continue;
        const QString type = isPlainTextTarget(name) ? plainText : QString::fromUtf8(name);
        if (!seen.contains(type)) {
            seen.insert(type);
            list.types.append(type);
        }
    }
    // Only these are read: the encoding of "TEXT" and "COMPOUND_TEXT" is the owner's choice.
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"})
        if (names.contains(QByteArray(target)))
            list.textTargets.append(QByteArray(target));
    return list;
}

bool ClipboardTargetList::isTextDataType(const QByteArray& type)
{
    // "TEXT" and "COMPOUND_TEXT" are never asked for (their encoding is the owner's
    // choice), and no other type is text an owner may give for the ones asked.
    return type == "UTF8_STRING" || type == "STRING" || type == "text/plain" || type == "text/plain;charset=utf-8";
}

} // namespace kelmar
