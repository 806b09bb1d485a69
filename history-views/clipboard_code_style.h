#pragma once

#include "platform/color_scheme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <vector>

namespace kelmar {

// The colour classes of coloured code.
enum class ClipboardCodeColor { keyword, number, string, comment };

// A text with coloured runs (UTF-16 positions); every run has exactly one colour,
// runs do not overlap and come in text order.
struct ClipboardHighlightedText final {
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        ClipboardCodeColor color = ClipboardCodeColor::keyword;
        bool operator==(const Run&) const = default;
    };

    QString text;
    std::vector<Run> runs;

    // The foreground colour of a class in a scheme: purple keywords, orange numbers,
    // teal strings and comments in the secondary text colour.
    static QColor colorOf(ClipboardCodeColor color, ColorScheme scheme);
    // The runs as text-layout formats that set only the foreground colour.
    QList<QTextLayout::FormatRange> formats(ColorScheme scheme) const;
};

// Decides whether a clipboard text looks like code and colours code for display.
// Both operations are pure and may run on any thread.
namespace ClipboardCodeStyle {

// "JSON", "Shell", "Code", or nothing when the text does not look like code. The label
// is an English interface text: translate it where it is shown.
std::optional<QString> language(const QString& text);

// The whole text with keywords, numbers, quoted strings and whole-line comments
// coloured (later classes win over earlier ones). A text of more than 99,999
// characters is returned without colours.
ClipboardHighlightedText highlighted(const QString& text);

} // namespace ClipboardCodeStyle

} // namespace kelmar
