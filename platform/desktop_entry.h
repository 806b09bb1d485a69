#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// The parts of an application's desktop entry (a freedesktop ".desktop" file) that
// tell which program it starts and what the application is called.
struct DesktopEntry final {
    QString id;             // desktop file id, e.g. "org.gnome.TextEditor.desktop"
    QString name;           // Name in the requested language, else the plain Name
    QStringList names;      // Name and every translation of it (Name[...]), in any order
    QString icon;           // Icon, as written: a theme icon name or an absolute path
    QString program;        // the program Exec starts, as written there (no arguments)
    QString tryExec;        // TryExec, when given
    QString startupWMClass; // StartupWMClass, when given
    bool hidden = false;    // Hidden=true: the entry counts as deleted

    // Reads the [Desktop Entry] group of a file. None unless it is an entry of
    // Type=Application with a name. locale is the language in the form lang_COUNTRY
    // (an "@modifier" and encoding are ignored); a hidden entry is returned with
    // hidden set, since it still hides entries of the same id in later folders.
    static std::optional<DesktopEntry> parse(const QByteArray& contents, const QString& id, const QString& locale);

    // The program of an Exec value: its first word after the desktop-entry quoting
    // rules ("%%" read as "%"), skipping an "env" prefix with its variable assignments.
    // Empty when none.
    static QString execProgram(const QString& exec);

    // The writing side. A text as a string value of an entry file: backslashes doubled, a
    // leading blank written \s so it survives. Nothing when it holds a control character
    // (a line break would end the line and start a new key) or is empty.
    static std::optional<QString> stringValue(const QString& text);
    // One argument of an Exec value as it stands in an entry file: a literal % doubled;
    // in double quotes, with " ` $ \ escaped by a backslash, when it holds a blank or
    // another character that the quoting rules reserve; then written as a string value.
    // Nothing when it cannot be written safely (empty, or a control character).
    static std::optional<QString> execArgument(const QString& argument);
};

} // namespace kelmar
