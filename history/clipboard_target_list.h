#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace kelmar {

// What an X11 clipboard owner's list of targets offers, in the names the capture uses.
struct ClipboardTargetList final {
    // The types in the owner's order (MIME names as Qt gives them), without the selection
    // protocol's own targets and repeats; every X11 name of plain text is "text/plain".
    QStringList types;
    // The targets that give the plain text, in the order to ask them: UTF-8 first, as Qt
    // asks; "STRING" (Latin-1) last.
    QList<QByteArray> textTargets;

    static ClipboardTargetList of(const QList<QByteArray>& names);

    // Whether data an owner declares of this type is plain text (the type it gives its
    // data, whichever target was asked).
    static bool isTextDataType(const QByteArray& type);
};

} // namespace kelmar
