#pragma once

#include <QString>

#include <optional>

namespace kelmar {

struct DesktopEntry;

// One argument of a desktop entry's Exec key, written so that every desktop reads back
// exactly the text given: wrapped in double quotes with ", `, $ and \ escaped by a
// backslash, "%" doubled (it starts a field code otherwise), and then the escapes of a
// desktop-entry string value applied on top (a backslash doubles again).
// None for a text with control characters (a line break would end the key, and no
// quoting can carry the others), and for an empty text.
std::optional<QString> quotedExecArgument(const QString& argument);

// The program an entry's Exec starts, with the quoting above undone ("%%" read as "%").
QString execProgramPath(const DesktopEntry& entry);

} // namespace kelmar
