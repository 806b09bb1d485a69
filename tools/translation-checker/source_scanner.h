#pragma once

#include <QList>
#include <QString>

namespace kelmar::translation {

// What a marked literal is: an interface text (a translation key) or a runtime
// message (a translation key that must also be listed in the audit file).
enum class MarkedKind { text, message };

struct MarkedText final {
    QString text;
    MarkedKind kind = MarkedKind::text;
    QString file;
    int line = 0;
};

struct ScanProblem final {
    QString file;
    int line = 0;
    QString detail;
};

// A literal the user would see that no marker takes through the tables.
struct ShownLiteral final {
    QString text;
    QString file;
    int line = 0;
};

struct ScanResult final {
    QList<MarkedText> texts;
    QList<ScanProblem> problems;
    QList<ShownLiteral> unmarked;
};

// Finds the string literals written inside the text markers of the code:
// localizedText, ClipboardL10n::string, ClipboardL10n::format and KELMAR_TEXT (texts);
// KELMAR_MESSAGE, englishMessage and ClipboardL10n::message (messages). The literal may
// be wrapped in QStringLiteral and split into adjacent literals; comments, other
// literals and calls whose argument is not a literal are passed over.
//
// It also lists the words written outside the markers where the user would see them
// (`unmarked`): a literal of words (a capitalised word, or words with a space between
// them) given to a call that shows text (setText, setToolTip, setAccessibleName, QLabel,
// addItem, the guide's label/feature/stat, ...), or returned as a sentence or title
// (a description of an error is inserted into the messages the user reads). Logging
// statements are passed over; KELMAR_AS_IS("...") marks a name or data that is shown as
// it stands.
ScanResult scanSource(const QByteArray& source, const QString& fileName);

} // namespace kelmar::translation
