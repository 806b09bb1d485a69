// Desktop entries (".desktop" files) of the installed applications, read to name and
// show the application a copy came from. The first input byte picks the language, the
// rest is the file.
// Properties: an entry is returned only with a name, and that name is one of its names;
// the program of any Exec text can be taken.

#include "fuzz_support.h"

#include "platform/desktop_entry.h"

KELMAR_FUZZ_HARNESS(desktop_entry)
{
    static const QString locales[] = {QStringLiteral("de_DE"), QStringLiteral("sr_RS@latin"), QStringLiteral("pt_BR.UTF-8"),
                                      QStringLiteral("C"), QString()};
    if (size == 0)
        return 0;
    const QString& locale = locales[data[0] % std::size(locales)];
    const QByteArray bytes = kelmar::fuzz::inputBytes(data + 1, size - 1);

    const auto entry = kelmar::DesktopEntry::parse(bytes, QStringLiteral("fuzz.desktop"), locale);
    if (entry && !entry->hidden) {
        FUZZ_CHECK(!entry->name.isEmpty());
        FUZZ_CHECK(entry->names.contains(entry->name));
    }
    (void)kelmar::DesktopEntry::execProgram(QString::fromUtf8(bytes));
    return 0;
}
