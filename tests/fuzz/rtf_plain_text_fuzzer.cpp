// RTF documents from the clipboard, turned into the plain text of rich-text items.
// Property: only a document that begins (after white space) with "{\rtf" yields text.

#include "fuzz_support.h"

#include "history/rtf_plain_text.h"

KELMAR_FUZZ_HARNESS(rtf_plain_text)
{
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    const auto text = kelmar::rtfPlainText(bytes);
    if (text)
        FUZZ_CHECK(bytes.trimmed().startsWith("{\\rtf"));
    return 0;
}
