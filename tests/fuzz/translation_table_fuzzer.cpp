// Translation tables (Localizable.strings), read from the resources at start.
// Property: the entries of a table that parses, written out again with every special
// character escaped, parse to the same keys and values in the same order.

#include "fuzz_support.h"

#include "translations/localizable_strings.h"

namespace {

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c.unicode() < 0x20 || c.isSurrogate())
            out += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

} // namespace

KELMAR_FUZZ_HARNESS(translation_table)
{
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    const auto entries = kelmar::parseLocalizableStrings(bytes);
    if (!entries) {
        FUZZ_CHECK(!entries.error().description().isEmpty());
        return 0;
    }

    QString table = QStringLiteral("/* written again */\n");
    for (const kelmar::LocalizableStringsEntry& entry : *entries) {
        FUZZ_CHECK(entry.line >= 1);
        table += quoted(entry.key) + QStringLiteral(" = ") + quoted(entry.value) + QStringLiteral(";\n");
    }
    const auto again = kelmar::parseLocalizableStrings(table.toUtf8());
    FUZZ_CHECK(bool(again));
    FUZZ_CHECK(again->size() == entries->size());
    for (qsizetype i = 0; i < entries->size(); ++i) {
        FUZZ_CHECK(again->at(i).key == entries->at(i).key);
        FUZZ_CHECK(again->at(i).value == entries->at(i).value);
        FUZZ_CHECK(again->at(i).line == int(i) + 2);
    }
    return 0;
}
