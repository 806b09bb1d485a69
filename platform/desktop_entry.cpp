/*
 * Reads and writes the parts of freedesktop desktop entries that name an application and its
 * program. parse walks the file line by line, keeping only the first value of each key in the
 * leading [Desktop Entry] group, unescaping it, then picks the localized name and the Exec
 * program. execProgram splits Exec by its quoting rules and skips an env prefix. On the writing
 * side, execArgument quotes and escapes one argument and then passes the result through
 * stringValue, so it survives both the string-value escapes and the Exec quoting when read back.
 */
#include "platform/desktop_entry.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace kelmar {
namespace {

// Undoes the escapes of a desktop-entry string value: \s \n \t \r \\.
QString unescapedValue(QStringView raw)
{
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == raw.size()) {
            value.append(c);
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            value.append(u' ');
            break;
        case 'n':
            value.append(u'\n');
            break;
        case 't':
            value.append(u'\t');
            break;
        case 'r':
            value.append(u'\r');
            break;
        case '\\':
            value.append(u'\\');
            break;
        // An unknown escape keeps both characters, so \" in an Exec value reaches execWords intact
        // for its own quoting rules.
        default:
            value.append(u'\\');
            value.append(next);
        }
    }
    return value;
}

// Splits an Exec value into words: blanks separate words, double quotes group them,
// and inside quotes a backslash escapes the next character.
QStringList execWords(const QString& exec)
{
    QStringList words;
    QString word;
    // inWord is kept apart from the word's emptiness so that "" still yields an empty word.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // A backslash that ends the value is kept literally.
            if (c == u'\\' && i + 1 < exec.size())
                word.append(exec[++i]);
            else if (c == u'"')
                quoted = false;
            else
                word.append(c);
            continue;
        }
        // A quote may open in the middle of a word: a"b c"d gives the single word "ab cd".
        if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// The keys to try for a localized value, most specific first.
QStringList localizedKeys(const QString& key, const QString& locale)
{
    // For "de_AT.UTF-8" the language is "de_AT", giving the keys Name[de_AT], Name[de], then Name.
    QString language = locale.section(u'.', 0, 0).section(u'@', 0, 0);
    QStringList keys;
    if (!language.isEmpty()) {
        keys.append(key + u'[' + language + u']');
        const QString bare = language.section(u'_', 0, 0);
        // A locale without a country adds no duplicate key.
        if (bare != language)
            keys.append(key + u'[' + bare + u']');
    }
    keys.append(key);
    return keys;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        // Below 0x20 also covers tab, line feed and carriage return, so none of them can be
        // written.
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
    });
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& contents, const QString& id, const QString& locale)
{
    QHash<QString, QString> values;
    bool inMainGroup = false;
    // Lines are split on line feed only; trimmed() then also removes a carriage return before it.
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group's keys count; the main group must be that one.
            if (inMainGroup)
                break;
            inMainGroup = line == u"[Desktop Entry]";
            if (!inMainGroup)
                return std::nullopt;
            continue;
        }
        // Key lines before any group header are skipped.
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // A line without '=', or one that starts with it, has no key.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key wins; later duplicates are ignored.
        if (!values.contains(key))
            values.insert(key, unescapedValue(QStringView(line).mid(equals + 1).trimmed()));
    }
    // A file with no group header at all, or of another Type, is not an application entry.
    if (!inMainGroup || values.value(QStringLiteral("Type")) != u"Application")
        return std::nullopt;

    DesktopEntry entry;
    entry.id = id;
    // The first non-empty candidate wins, so an empty localized Name falls through to the next
    // key.
    for (const QString& key : localizedKeys(QStringLiteral("Name"), locale)) {
        if (const QString name = values.value(key); !name.isEmpty()) {
            entry.name = name;
            break;
        }
    }
    // Hash iteration order is why names come in any order; empty translations are left out.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString& key = it.key();
        if (!it.value().isEmpty()
            && (key == u"Name" || (key.startsWith(QStringLiteral("Name[")) && key.endsWith(u']'))))
            entry.names.append(it.value());
    }
    entry.icon = values.value(QStringLiteral("Icon"));
    entry.hidden = values.value(QStringLiteral("Hidden")) == u"true";
    // A hidden entry may lack a name, since it only serves to hide entries of the same id.
    if (entry.name.isEmpty() && !entry.hidden)
        return std::nullopt;
    entry.program = execProgram(values.value(QStringLiteral("Exec")));
    entry.tryExec = values.value(QStringLiteral("TryExec"));
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    return entry;
}

QString DesktopEntry::execProgram(const QString& exec)
{
    const QStringList words = execWords(exec);
    qsizetype first = 0;
    // For "env LANG=C -u HOME gedit %U" the scan skips LANG=C, then -u with its value HOME, and
    // returns "gedit".
    if (!words.isEmpty() && (words[0] == u"env" || words[0] == u"/usr/bin/env")) {
        first = 1;
        while (first < words.size() && (words[first].contains(u'=') || words[first].startsWith(u'-'))) {
            // The options that take the next word as their value.
            const QString& option = words[first];
            first += (option == u"-u" || option == u"--unset" || option == u"-C" || option == u"--chdir") ? 2 : 1;
        }
    }
    // An empty Exec, or env with nothing after its options, gives an empty program.
    if (first >= words.size())
        return QString();
    // "%%" stands for a literal "%" (a single one would start a field code).
    return QString(words[first]).replace(QStringLiteral("%%"), QStringLiteral("%"));
}

std::optional<QString> DesktopEntry::stringValue(const QString& text)
{
    if (text.isEmpty() || hasControlCharacter(text))
        return std::nullopt;
    QString value = text;
    // Backslashes are doubled before \s is inserted, so that escape is not doubled itself.
    value.replace(u'\\', QStringLiteral("\\\\"));
    // Only the first character needs \s: parse trims the value, and after the escape the remaining
    // blanks are no longer leading.
    if (value.startsWith(u' '))
        value.replace(0, 1, QStringLiteral("\\s"));
    return value;
}

std::optional<QString> DesktopEntry::execArgument(const QString& argument)
{
    if (argument.isEmpty() || hasControlCharacter(argument))
        return std::nullopt;
    // The characters that make an argument need quotes; inside the quotes, these four
    // still need a backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    QString quoted;
    const bool needsQuotes = std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    for (const QChar c : argument) {
        // Doubled with or without quotes, so a literal % is never read as a field code.
        if (c == u'%')
            quoted += QStringLiteral("%%");
        else if (needsQuotes && escapedInQuotes.contains(c))
            quoted += u'\\' + QString(c);
        else
            quoted += c;
    }
    // For a b$c the text becomes "a b\$c" here, and stringValue then doubles its backslash to "a
    // b\\$c".
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // The value as a whole is a string value too: every backslash of the quoting doubles.
    return stringValue(quoted);
}

} // namespace kelmar
