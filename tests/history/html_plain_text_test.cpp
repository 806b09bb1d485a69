/*
 * Tests htmlPlainText, which turns clipboard HTML bytes into the plain text a reader would see,
 * cut to a given length. A table of cases covers block and inline layout, white space, character
 * references, hidden elements, markup that shows no text, input cut short, and invalid UTF-8.
 * Further tests cover UTF-8 and UTF-16 input with and without a byte-order mark, and the length
 * limit, which never splits a surrogate pair.
 */
#include "history/html_plain_text.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// One row: a trace name, the HTML bytes, and the text expected back.
struct HtmlCase {
    const char* name;
    QByteArray html;
    QString expected;
};

TEST(HtmlPlainText, ShowsTheTextAReaderSees)
{
    // Block elements become line breaks and runs of white space fold to one space. Tags, comments
    // and hidden elements show nothing, and anything that fails to parse as a tag or reference
    // stays as literal text.
    const HtmlCase cases[] = {
        {"a browser's copy of a fragment",
         "<html><body>\r\n<!--StartFragment--><span style=\"color: red\">Hello</span>,\n   <b>world</b>!"
         "<!--EndFragment-->\r\n</body></html>",
         u"Hello, world!"_s},
        {"paragraphs, headings, line breaks and lists",
         "<h1>Title</h1><p>First  paragraph<br>next line</p><p>Second</p><ul><li>one</li><li>two</li></ul>end",
         u"Title\n\nFirst paragraph\nnext line\n\nSecond\n\none\ntwo\nend"_s},
        {"table cells by tabs, rows by lines",
         "<table><tr><th>Name</th><th>Age</th></tr><tr><td>Ada</td><td>36</td></tr></table>",
         u"Name\tAge\nAda\t36"_s},
        {"pre keeps its white space, without the line feed after its tag",
         "<p>Code:</p><pre>\nif (a)\n    b();\r\n</pre>after", u"Code:\n\nif (a)\n    b();\nafter"_s},
        {"named and numeric references",
         "Fish &amp; chips &lt;3 &quot;caf&eacute;&quot; &#8364;5 &#x1F600; &copy; &hellip;",
         u"Fish & chips <3 \"café\" €5 \U0001F600 © …"_s},
        {"no-break spaces are spaces, and are not folded", "a&nbsp;&nbsp;b\u00A0c", u"a  b c"_s},
        {"references that are none stay text", "AT&T &unknown; &#; &#xZZ; & x", u"AT&T &unknown; &#; &#xZZ; & x"_s},
        {"legacy names without a semicolon", "1 &lt 2 &amp 3", u"1 < 2 & 3"_s},
        {"references beyond Unicode, to surrogates and to zero",
         "&#1114112;&#xD800;&#0;&#99999999999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"_s},
        {"scripts, styles, the title and templates show nothing",
         "<head><title>Tab</title><style>p { color: red }</style></head>"
         "<script>if (a < b && c) document.write('</p>')</script><template><p>later</p></template>Shown",
         u"Shown"_s},
        {"an end tag of a script only ends it as a tag",
         "<script>var s = '</scripts>';</script >Shown", u"Shown"_s},
        {"a > inside a quoted attribute is no end of the tag",
         "<a title=\"1 > 0\" href='x>y'>link</a> text", u"link text"_s},
        {"comments, declarations and processing instructions",
         "<!DOCTYPE html><?xml version=\"1.0\"?>a<!-- <b>hidden</b> -->b<!---->c<!-->d", u"abcd"_s},
        {"a < that starts no tag is text", "1 < 2 and 3 <= 4, <3", u"1 < 2 and 3 <= 4, <3"_s},
        {"links to files load nothing",
         "<link rel=stylesheet href=\"/dev/zero\"><img src=\"file:///dev/zero\"><iframe src=\"/etc/passwd\"></iframe>ok",
         u"ok"_s},
        {"cut short inside a tag", "shown <b class=\"unclosed", u"shown"_s},
        {"cut short inside a comment", "shown <!-- never closed <b>x</b>", u"shown"_s},
        {"cut short inside a script", "shown<script>never closed", u"shown"_s},
        {"nothing to show", "<img src=x><br><p></p>", QString()},
        {"invalid UTF-8 becomes replacement characters", "a\xff\xfe" "b", u"a\uFFFD\uFFFDb"_s},
    };
    for (const HtmlCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The limit of 1000 is longer than every expected text, so it never cuts anything here.
        EXPECT_EQ(htmlPlainText(row.html, 1000), row.expected);
    }
}

TEST(HtmlPlainText, ReadsTheEncodingsBrowsersSend)
{
    const QString text = u"Grüße, 世界 \U0001F600"_s;
    const QString html = u"<b>"_s + text + u"</b>"_s;
    // Encodes the same markup in the given encoding, writing a byte-order mark only when asked.
    const auto encoded = [&](QStringConverter::Encoding encoding, bool withMark) {
        QStringEncoder encoder(encoding, withMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(html));
    };
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf8, false), 1000), text);
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf8, true), 1000), text);
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf16LE, true), 1000), text);
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf16BE, true), 1000), text);
    // Without the mark, as some browsers send it: told by the zero bytes.
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf16LE, false), 1000), text);
    EXPECT_EQ(htmlPlainText(encoded(QStringConverter::Utf16BE, false), 1000), text);
}

TEST(HtmlPlainText, StopsAtTheLengthItIsGiven)
{
    const QByteArray html = "<p>" + QByteArray(5000, 'a') + "</p>";
    // The limit counts UTF-16 code units: 1200 of the 5000 letters are kept.
    EXPECT_EQ(htmlPlainText(html, 1200), QString(1200, u'a'));
    // Never half a character made of two code units.
    EXPECT_EQ(htmlPlainText("ab&#x1F600;", 3), u"ab"_s);
    EXPECT_EQ(htmlPlainText("ab\xF0\x9F\x98\x80", 3), u"ab"_s);
    EXPECT_EQ(htmlPlainText("ab&#x1F600;", 4), u"ab\U0001F600"_s);
    // A zero limit gives an empty string even when there is text to show.
    EXPECT_EQ(htmlPlainText("<b>text</b>", 0), QString());
}

} // namespace
} // namespace kelmar
