#pragma once

#include <QString>

namespace kelmar::JapanesePhrases {

// Japanese written with the places a line may break limited to the ends of phrases. Qt
// breaks Japanese between any two kana or kanji, so a line may end inside a word ("内|容",
// "くだ|さい。"). A phrase here is a word of kanji, katakana or both, with the kana that
// follow it (its endings and particles): a line may break where kana are followed by
// kanji or katakana (but not inside 読み取る or お試し), and, as before, at spaces and
// around punctuation. Between the other
// neighbours (and between a number and the counter after it) stands a U+2060 WORD JOINER,
// which draws nothing. Placeholders and other Latin text are left as they are.
QString keptWhole(const QString& text);

} // namespace kelmar::JapanesePhrases
