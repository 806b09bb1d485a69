#include "translations/japanese_phrases.h"

namespace kelmar::JapanesePhrases {
namespace {

constexpr char16_t wordJoiner = 0x2060;

enum class Kind { other, hiragana, katakana, kanji, digit, repeat };

Kind kindOf(char16_t c)
{
    if (c >= 0x3041 && c <= 0x3096)
        return Kind::hiragana;
    // The long vowel mark and the marks that repeat the letter before them.
    if (c == 0x30FC || c == 0x309D || c == 0x309E || c == 0x30FD || c == 0x30FE || c == 0x3005)
        return Kind::repeat;
    if ((c >= 0x30A1 && c <= 0x30FA) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9D))
        return Kind::katakana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3006)
        return Kind::kanji;
    if ((c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19))
        return Kind::digit;
    return Kind::other;
}

// Whether the character at `at` continues the phrase of the one before it.
bool continuesPhrase(const QString& text, qsizetype at)
{
    const Kind before = kindOf(text.at(at - 1).unicode());
    const Kind kind = kindOf(text.at(at).unicode());
    if (before == Kind::other || kind == Kind::other)
        return false;
    if (kind == Kind::repeat)
        return true;
    if (before == Kind::digit)
        return kind == Kind::kanji; // a number and its counter: 6桁, 30日
    if (kind == Kind::digit)
        return false;
    if (before == Kind::hiragana && (kind == Kind::kanji || kind == Kind::katakana)) {
        // A new word begins, unless the kana is the polite お or ご that begins this one, or
        // the one kana inside a word of kanji (読み取る, 問い合わせ) that is no particle.
        const char16_t kana = text.at(at - 1).unicode();
        const Kind beforeKana = at >= 2 ? kindOf(text.at(at - 2).unicode()) : Kind::other;
        if ((kana == u'お' || kana == u'ご') && beforeKana != Kind::hiragana)
            return true;
        static const QString particles = QStringLiteral("はがをにでともへやのか");
        return beforeKana == Kind::kanji && kind == Kind::kanji && !particles.contains(QChar(kana));
    }
    return true;
}

} // namespace

QString keptWhole(const QString& text)
{
    QString kept;
    kept.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && continuesPhrase(text, i))
            kept += QChar(wordJoiner);
        kept += text.at(i);
    }
    return kept;
}

} // namespace kelmar::JapanesePhrases
