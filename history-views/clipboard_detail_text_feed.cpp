#include "history-views/clipboard_detail_text_feed.h"

#include "appearance/clipboard_emoji.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace kelmar {

namespace {

// Marks a paragraph that goes on with the line of the one before.
constexpr int continuesLineProperty = QTextFormat::UserProperty + 0x4b4c;

// Where QTextCursor::insertText() begins a new paragraph (as setPlainText() does); "\r\n"
// is one break.
bool isParagraphBreak(QChar character)
{
    const char16_t unit = character.unicode();
    return unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator || unit == 0xFDD0 || unit == 0xFDD1;
}

// A place to cut a long line at, at most `end`: after a blank in the last part before it,
// else not inside a character (of two UTF-16 units, or with marks on it).
qsizetype cutBefore(const QString& text, qsizetype start, qsizetype end)
{
    for (qsizetype at = end; at > std::max(start + 1, end - 128); --at)
        if (text.at(at - 1).isSpace())
            return at;
    qsizetype at = end;
    while (at > start + 1 && (text.at(at).isLowSurrogate() || text.at(at).isMark() || text.at(at).unicode() == 0x200D
                              || text.at(at - 1).unicode() == 0x200D))
        --at;
    return at;
}

} // namespace

ClipboardDetailTextFeed::ClipboardDetailTextFeed(QTextEdit* view, const QTextBlockFormat& blockFormat)
    : QObject(view), view_(view), blockFormat_(blockFormat), continuationFormat_(blockFormat), turn_(new QTimer(this))
{
    continuationFormat_.setProperty(continuesLineProperty, true);
    turn_->setSingleShot(true);
    turn_->setInterval(0);
    connect(turn_, &QTimer::timeout, this, &ClipboardDetailTextFeed::feed);
}

void ClipboardDetailTextFeed::show(const QString& text)
{
    turn_->stop();
    text_ = text;
    next_ = 0;
    blockLength_ = 0;
    continuing_ = false;
    breaks_.clear();
    joined_.clear();
    view_->setPlainText(QString());
    QTextCursor start(view_->document());
    start.setBlockFormat(blockFormat_);
    textFormat_ = start.charFormat();
    feed();
}

void ClipboardDetailTextFeed::extend(const QString& whole)
{
    Q_ASSERT(whole.startsWith(text_));
    const bool feeding = isFeeding();
    text_ = whole;
    if (feeding)
        return;
    // A "\r" that ended the text shown is a break already; a "\n" after it is the same one.
    if (next_ > 0 && next_ < text_.size() && text_.at(next_ - 1) == u'\r' && text_.at(next_) == u'\n') {
        joined_.push_back(next_);
        ++next_;
    }
    feed();
}

void ClipboardDetailTextFeed::stop()
{
    turn_->stop();
    text_.truncate(next_);
}

int ClipboardDetailTextFeed::documentPosition(qsizetype textPosition) const
{
    // Each continuing paragraph before (or at) the position adds its break; each "\r\n"
    // before it is one character less.
    const auto added = std::upper_bound(breaks_.begin(), breaks_.end(), textPosition) - breaks_.begin();
    const auto joined = std::upper_bound(joined_.begin(), joined_.end(), textPosition) - joined_.begin();
    return int(textPosition + added - joined);
}

QString ClipboardDetailTextFeed::text(const QTextCursor& selection)
{
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString text;
    const QTextDocument* document = selection.document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int from = std::max(start, block.position());
        const int to = std::min(end, block.position() + block.length() - 1);
        if (block.position() > start && !block.blockFormat().boolProperty(continuesLineProperty))
            text += QLatin1Char('\n');
        if (to > from)
            text += block.text().mid(from - block.position(), to - from);
    }
    // As a selection's plain text reads (QTextDocument::toPlainText()).
    for (QChar& character : text) {
        if (character == QChar::Nbsp)
            character = QLatin1Char(' ');
        else if (character == QChar::LineSeparator)
            character = QLatin1Char('\n');
    }
    return text;
}

void ClipboardDetailTextFeed::feed()
{
    QElapsedTimer turn;
    turn.start();
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    // In the text's own format, not that of the emoji the last piece may end with.
    cursor.setCharFormat(textFormat_);
    const int pieceStart = cursor.position();
    const qsizetype size = text_.size();
    while (next_ < size) {
        // A run of whole lines that fit their paragraphs, up to a piece's worth.
        qsizetype end = next_;
        qsizetype blockLength = blockLength_;
        qsizetype firstBreak = -1;
        while (end < size && end - next_ < longestBlock) {
            const qsizetype room = longestBlock - blockLength;
            qsizetype at = end;
            while (at < size && at - end <= room && !isParagraphBreak(text_.at(at)))
                ++at;
            if (at - end > room) // the line needs more than its paragraph's room
                break;
            if (at == size) {
                blockLength += at - end;
                end = at;
                break;
            }
            if (firstBreak < 0)
                firstBreak = at;
            const bool crlf = text_.at(at) == u'\r' && at + 1 < size && text_.at(at + 1) == u'\n';
            if (crlf)
                joined_.push_back(at + 1);
            end = at + (crlf ? 2 : 1);
            blockLength = 0;
        }
        if (end > next_) {
            qsizetype from = next_;
            if (continuing_ && firstBreak >= 0) {
                // Paragraphs begun by the text take the plain format, not the continuing one.
                cursor.insertText(text_.mid(from, firstBreak - from));
                cursor.insertBlock(blockFormat_);
                from = firstBreak + (text_.at(firstBreak) == u'\r' && firstBreak + 1 < size
                                             && text_.at(firstBreak + 1) == u'\n'
                                         ? 2
                                         : 1);
                continuing_ = false;
            }
            if (end > from)
                cursor.insertText(text_.mid(from, end - from));
            next_ = end;
            blockLength_ = blockLength;
        } else {
            // One line longer than its paragraph's room: fill the paragraph, go on in the next.
            const qsizetype cut = cutBefore(text_, next_, next_ + (longestBlock - blockLength_));
            if (cut > next_)
                cursor.insertText(text_.mid(next_, cut - next_));
            cursor.insertBlock(continuationFormat_);
            breaks_.push_back(cut);
            next_ = cut;
            blockLength_ = 0;
            continuing_ = true;
        }
        if (turn.elapsed() >= turnMilliseconds)
            break;
    }
    // The emoji of what went in show in colour, joined sequences as one picture.
    ClipboardEmoji::markEmoji(*view_->document(), pieceStart, cursor.position());
    if (next_ < size) {
        turn_->start();
        return;
    }
    Q_EMIT finished();
}

} // namespace kelmar

#include "moc_clipboard_detail_text_feed.cpp"
