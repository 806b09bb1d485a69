#include "appearance/clipboard_message_localizer.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

// A resources folder with one German table.
class GermanResources {
public:
    explicit GermanResources(const QByteArray& table)
    {
        QDir().mkpath(folder.filePath(QStringLiteral("lproj/de.lproj")));
        QFile file(folder.filePath(QStringLiteral("lproj/de.lproj/Localizable.strings")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(table);
    }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};

TEST(ClipboardMessageLocalizer, BuildsTemplatesLongestKeyFirst)
{
    const ClipboardMessageLocalizer localizer({
        QStringLiteral("Copied %@"),
        QStringLiteral("Plain text without values"),
        QStringLiteral("%@ · %@"),            // no two letters side by side
        QStringLiteral("Only %1$@ positional"), // positional placeholders are literal text
        QStringLiteral("Copied %@ from %@"),
        QStringLiteral("Moved %d"),
    });
    ASSERT_EQ(localizer.templates().size(), 3u);
    EXPECT_EQ(localizer.templates()[0].key, QStringLiteral("Copied %@ from %@"));
    EXPECT_EQ(localizer.templates()[0].types, QStringList({QStringLiteral("@"), QStringLiteral("@")}));
    // Equal lengths keep their order in the file.
    EXPECT_EQ(localizer.templates()[1].key, QStringLiteral("Copied %@"));
    EXPECT_EQ(localizer.templates()[2].key, QStringLiteral("Moved %d"));

    // The longer key takes a message with two values apart.
    GermanResources resources("\"Copied %@ from %@\" = \"%1$@ aus %2$@ kopiert\";\n");
    EXPECT_EQ(localizer.localize(QStringLiteral("Copied notes from Editor"), QStringLiteral("de"), resources.path()),
              QStringLiteral("notes aus Editor kopiert"));
}

TEST(ClipboardMessageLocalizer, ReformatsValuesForTheLanguage)
{
    const ClipboardMessageLocalizer localizer({QStringLiteral("%lld items were saved"),
                                               QStringLiteral("Moved %lld items to %@"),
                                               QStringLiteral("Ratio %f reached"),
                                               QStringLiteral("Saw %@ once")});
    GermanResources resources("\"%lld items were saved\" = \"Gespeichert wurden %lld Einträge\";\n"
                              "\"Moved %lld items to %@\" = \"Nach %2$@ verschoben: %1$lld Einträge\";\n"
                              "\"Ratio %f reached\" = \"Verhältnis %f erreicht\";\n"
                              "\"Saw %@ once\" = \"%@ einmal gesehen\";\n"
                              "\"Image\" = \"Bild\";\n"
                              "\"Word / Rich Text\" = \"Word / Rich-Text\";\n"
                              "\"Archive\" = \"Archiv\";\n");
    const QString de = QStringLiteral("de");
    const auto localize = [&](const char* text) {
        return localizer.localize(QString::fromUtf8(text), de, resources.path());
    };
    EXPECT_EQ(localize("12345 items were saved"), QStringLiteral("Gespeichert wurden 12.345 Einträge"));
    EXPECT_EQ(localize("+7 items were saved"), QStringLiteral("Gespeichert wurden 7 Einträge"));
    EXPECT_EQ(localize("Moved 1500 items to Archive"), QStringLiteral("Nach Archiv verschoben: 1.500 Einträge"));
    EXPECT_EQ(localize("Ratio 2.5 reached"), QStringLiteral("Verhältnis 2,5 erreicht"));
    EXPECT_EQ(localize("Saw image once"), QStringLiteral("Bild einmal gesehen"));
    EXPECT_EQ(localize("Saw Image once"), QStringLiteral("Bild einmal gesehen"));
    EXPECT_EQ(localize("Saw word / rich text once"), QStringLiteral("Word / Rich-Text einmal gesehen"));
    EXPECT_EQ(localize("Saw Word / rich text once"), QStringLiteral("Word / rich text einmal gesehen"));
    EXPECT_EQ(localize("Saw two\nlines once"), QStringLiteral("two\nlines einmal gesehen"));

    // Values that are no whole numbers, or too large for 64 bits, leave the message as it is.
    for (const char* unchanged : {"many items were saved", "1.5 items were saved", "99999999999999999999 items were saved",
                                  "- items were saved", "Ratio high reached"})
        EXPECT_EQ(localize(unchanged), QString::fromUtf8(unchanged)) << unchanged;
}

TEST(ClipboardMessageLocalizer, WholeMessageKeysComeFirstAndBrokenTranslationsStayEnglish)
{
    const ClipboardMessageLocalizer localizer({QStringLiteral("Saved %@"), QStringLiteral("Moved %@ to %@")});
    GermanResources resources("\"Saved everything\" = \"Alles gespeichert\";\n"
                              "\"Saved %@\" = \"%@ gespeichert\";\n"
                              "\"Moved %@ to %@\" = \"%3$@ verschoben nach %2$@\";\n");
    EXPECT_EQ(localizer.localize(QStringLiteral("Saved everything"), QStringLiteral("de"), resources.path()),
              QStringLiteral("Alles gespeichert"));
    EXPECT_EQ(localizer.localize(QStringLiteral("Saved notes"), QStringLiteral("de"), resources.path()),
              QStringLiteral("notes gespeichert"));
    EXPECT_EQ(localizer.localize(QStringLiteral("Moved a to b"), QStringLiteral("de"), resources.path()),
              QStringLiteral("Moved a to b"));
    // No folder for the language: the English format, numbers still re-formatted.
    const ClipboardMessageLocalizer counts({QStringLiteral("Removed %lld items")});
    EXPECT_EQ(counts.localize(QStringLiteral("Removed 1234 items"), QStringLiteral("en"), resources.path()),
              QStringLiteral("Removed 1,234 items"));
}

TEST(ClipboardMessageLocalizer, ReadsOnlyWellFormedAuditFiles)
{
    EXPECT_EQ(ClipboardMessageLocalizer::auditKeys(R"({"keys": ["A %@", "B"], "note": 1})"),
              QStringList({QStringLiteral("A %@"), QStringLiteral("B")}));
    for (const char* bad : {"", "[]", "{\"keys\": \"A\"}", "{\"keys\": [1]}", "{\"other\": []}", "{\"keys\": [\"A\"]"})
        EXPECT_FALSE(ClipboardMessageLocalizer::auditKeys(bad)) << bad;
    EXPECT_FALSE(ClipboardMessageLocalizer::readAuditFile(QStringLiteral("/nonexistent/audit.json")));
    EXPECT_TRUE(ClipboardMessageLocalizer({}).templates().empty());
}

TEST(ClipboardMessageLocalizer, Interpolates)
{
    const QStringList values = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("%@ then %@"), values), QStringLiteral("A then B"));
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("%2$@ then %1$lld"), values), QStringLiteral("B then A"));
    EXPECT_EQ(ClipboardMessageLocalizer::interpolate(QStringLiteral("no values"), values), QStringLiteral("no values"));
    EXPECT_FALSE(ClipboardMessageLocalizer::interpolate(QStringLiteral("%3$@"), values));
    EXPECT_FALSE(ClipboardMessageLocalizer::interpolate(QStringLiteral("%@ %@ %@"), values));
}

} // namespace
} // namespace kelmar
