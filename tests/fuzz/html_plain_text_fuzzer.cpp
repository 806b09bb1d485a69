// HTML that other programs put on the clipboard, made into the text a copy keeps.
// Input: two bytes of length limit, then the HTML.
//
// Properties: the text is never longer than the limit, never ends or starts with white
// space and never holds half a surrogate pair; a higher limit gives a text that begins
// with the one of the lower limit; a text without markup or references comes back with
// its white space folded.

#include "fuzz_support.h"

#include "history/html_plain_text.h"

namespace {

bool surrogatesPaired(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

KELMAR_FUZZ_HARNESS(html_plain_text)
{
    if (size < 2)
        return 0;
    const qsizetype limit = (qsizetype(data[0]) << 8 | data[1]) % 4096;
    const QByteArrayView html(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size) - 2);
    const QString text = kelmar::htmlPlainText(html, limit);
    FUZZ_CHECK(text.size() <= limit);
    FUZZ_CHECK(text == text.trimmed());
    FUZZ_CHECK(surrogatesPaired(text));

    const QString longer = kelmar::htmlPlainText(html, limit + 100);
    FUZZ_CHECK(longer.startsWith(text));

    const bool plainAscii = std::all_of(html.begin(), html.end(), [](char c) {
        return c != '<' && c != '&' && c > 0 && static_cast<unsigned char>(c) < 0x80;
    });
    // (A vertical tab is no white space to HTML.)
    if (plainAscii && !html.contains('\v')) {
        const QString folded = QString::fromLatin1(html).simplified();
        if (folded.size() <= limit)
            FUZZ_CHECK(text == folded);
    }
    return 0;
}
