#pragma once

#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <vector>

class QTextCursor;
class QTextEdit;
class QTimer;

namespace kelmar {

// Puts a text into a text view a piece at a time, a few milliseconds of each turn of the
// event loop, so that a text of megabytes never holds the window: a text view lays out
// at once what goes into its document, and a whole 10 MB text takes it seconds.
//
// A line longer than longestBlock characters goes in as several paragraphs of the
// document (the later ones marked as continuing the line), since a text view lays out a
// paragraph whole, and laying out one of megabytes takes minutes. text() and
// documentPosition() read the text as it was given.
class ClipboardDetailTextFeed final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype longestBlock = 2048;
    // Of each turn of the event loop, the feed takes about this much.
    static constexpr int turnMilliseconds = 6;

    // Feeds `view`'s document; its paragraphs get `blockFormat`.
    ClipboardDetailTextFeed(QTextEdit* view, const QTextBlockFormat& blockFormat);

    // Replaces the view's text with `text`. As much goes in at once as one turn's share
    // allows (a short text whole); the rest follows on later turns. A feed under way
    // is dropped.
    void show(const QString& text);
    // Goes on to show `whole`, which begins with the text given so far: the rest of it
    // follows the same way.
    void extend(const QString& whole);
    void stop();
    bool isFeeding() const { return next_ < text_.size(); }
    // All of the text given, whether or not it is in the view yet.
    const QString& text() const { return text_; }

    // Where a character of the text given stands in the document ("\r\n" is one break there).
    int documentPosition(qsizetype textPosition) const;
    // The text of the document between two of its positions (a selection), without the
    // breaks of long lines: as it was given.
    static QString text(const QTextCursor& selection);

Q_SIGNALS:
    // Everything given is in the view.
    void finished();

private:
    void feed();

    QTextEdit* view_;
    QTextBlockFormat blockFormat_;
    QTextBlockFormat continuationFormat_;
    QTextCharFormat textFormat_;
    QTimer* turn_;
    QString text_;
    // The next character of text_ to put in.
    qsizetype next_ = 0;
    // Characters in the document's last paragraph; whether it continues a long line.
    qsizetype blockLength_ = 0;
    bool continuing_ = false;
    // Where paragraphs continuing a long line start, as positions in text_, in order.
    std::vector<qsizetype> breaks_;
    // Where the "\n" of a "\r\n" stands in text_ (the two are one break), in order.
    std::vector<qsizetype> joined_;
};

} // namespace kelmar
