// The interface font draws each language's letters from one font, so the letters of a
// word join: Urdu's ہ took another font than its neighbours and was drawn apart.
#include "translations/clipboard_language.h"
#include "translations/clipboard_language_font.h"

#include "support/qstring_printer.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::StringLiterals;

// The glyph runs a text is drawn with on one line, or those of its characters from `from`.
QList<QGlyphRun> glyphRunsOf(const QString& text, const QFont& font, int from = -1, int length = -1)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    return line.glyphRuns(from, length);
}

QSet<QString> fontsDrawing(const QString& text, const QFont& font)
{
    QSet<QString> fonts;
    for (const QGlyphRun& run : glyphRunsOf(text, font))
        fonts.insert(run.rawFont().familyName());
    return fonts;
}

QFont interfaceFont(const QString& language)
{
    QFont font = QGuiApplication::font();
    font.setFamilies(ClipboardLanguageFont::families(language, QGuiApplication::font()));
    return font;
}

// The glyph the first letter of a word is drawn with where it stands.
quint32 glyphOfFirstLetter(const QString& word, const QFont& font)
{
    const QList<QGlyphRun> runs = glyphRunsOf(word, font, 0, 1);
    return runs.isEmpty() || runs.first().glyphIndexes().isEmpty() ? 0 : runs.first().glyphIndexes().first();
}

TEST(LanguageFont, EveryLanguagesLettersComeFromOneFont)
{
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases()) {
        const QString code = language.rawValue();
        const QString letters = ClipboardLanguageFont::letters(code);
        ASSERT_FALSE(letters.isEmpty()) << code.toStdString();
        const QSet<QString> fonts = fontsDrawing(letters, interfaceFont(code));
        EXPECT_EQ(fonts.size(), 1) << code.toStdString() << ": " << QStringList(fonts.cbegin(), fonts.cend()).join(u", ").toStdString();
    }
}

// ہ takes its joining form inside a word, as its neighbours do: the word is drawn from one
// font, and the glyph at its start is not the letter standing alone.
TEST(LanguageFont, UrduWordsAreDrawnJoined)
{
    const QFont font = interfaceFont(u"ur"_s);
    for (const QString& word : {u"ہسٹری"_s, u"کلپ بورڈ ہسٹری"_s, u"ہو گیا"_s}) {
        EXPECT_EQ(fontsDrawing(word, font).size(), 1) << word.toStdString();
    }
    EXPECT_NE(glyphOfFirstLetter(u"ہسٹری"_s, font), glyphOfFirstLetter(u"ہ"_s, font));
    EXPECT_NE(glyphOfFirstLetter(u"ےک"_s, font), 0u);
    // A label of the interface takes the language's font once it is applied.
    ClipboardLanguageFont::apply(u"ur"_s);
    QLabel label(u"کلپ بورڈ ہسٹری"_s);
    EXPECT_EQ(fontsDrawing(label.text(), label.font()).size(), 1);
    EXPECT_NE(glyphOfFirstLetter(u"ہسٹری"_s, label.font()), glyphOfFirstLetter(u"ہ"_s, label.font()));
    ClipboardLanguageFont::apply(u"en"_s);
    EXPECT_EQ(QLabel().font().families(), ClipboardLanguageFont::families(u"en"_s, QGuiApplication::font()));
}

// Where the desktop's font has some of the language's letters, the language's font comes
// before it; where it has none, after it, so the desktop's font keeps its metrics and Latin.
TEST(LanguageFont, TheLanguagesFontComesFirstOnlyWhereTheDesktopFontHasSomeOfItsLetters)
{
    const auto covering = ClipboardLanguageFont::familyCovering(u"ur"_s);
    ASSERT_TRUE(covering.has_value()) << "no font covers Urdu (fonts-noto-core)";
    const struct {
        const char* desktop;
        int position;
    } cases[] = {{"DejaVu Sans", 0}, {"Noto Sans", 1}};
    for (const auto& each : cases) {
        QFont desktop(QString::fromLatin1(each.desktop), 10);
        const QStringList families = ClipboardLanguageFont::families(u"ur"_s, desktop);
        EXPECT_EQ(families.indexOf(*covering), each.position) << each.desktop << ": " << families.join(u", ").toStdString();
        EXPECT_TRUE(families.contains(QString::fromLatin1(each.desktop)));
        // A language the desktop's font draws whole keeps it alone.
        EXPECT_EQ(ClipboardLanguageFont::families(u"de"_s, desktop), desktop.families());
    }
}

} // namespace
} // namespace kelmar
