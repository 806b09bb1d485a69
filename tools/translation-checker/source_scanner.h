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

struct ScanResult final {
    QList<MarkedText> texts;
    QList<ScanProblem> problems;
};

// Finds the string literals written inside the text markers of the code:
// localizedText, ClipboardL10n::string, ClipboardL10n::format and KELMAR_TEXT (texts);
// KELMAR_MESSAGE, englishMessage and ClipboardL10n::message (messages). The literal may
// be wrapped in QStringLiteral and split into adjacent literals; comments, other
// literals and calls whose argument is not a literal are passed over.
ScanResult scanSource(const QByteArray& source, const QString& fileName);

} // namespace kelmar::translation
