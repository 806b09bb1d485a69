#pragma once

#include "widgets/clipboard_text_paragraphs.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QKeyEvent;
class QMimeData;
class QTimer;

namespace kelmar {

// A read-only view of a plain text of any length, which lays out only the paragraphs it
// shows (ClipboardTextParagraphs), so that showing, scrolling and resizing a text of
// megabytes costs what a screenful costs. It looks as a QTextEdit of the same text does:
// the lines wrap at the view's width (at a word's end, or anywhere in a longer word), each
// paragraph takes the direction of its first strong character, and the text lies
// documentMargin pixels inside the view, its lines lineSpacing pixels apart.
//
// A paragraph not laid out yet is given the height its length would take at the font's
// average character width; once laid out (shown, or on idle turns while the text is not
// long) it has its true height, and what is shown stays in place while heights change
// above it. The scroll bar's range of a very long text is therefore close, not exact.
//
// The text can be selected with the mouse (a drag, a word by a double click, a line by a
// triple click), all of it with Ctrl+A or the menu, and copied as it was given (line
// breaks as they were). It has a caret, as a read-only text edit whose text the keyboard
// selects: the keys move it by character, word, line, page and to the line's or the
// text's ends, and select with Shift; Space and Shift+Space scroll a page. The caret is
// drawn still (it does not blink: nothing ticks in a view at rest). Ctrl+wheel zooms the
// text. Screen readers read it as read-only text with its caret and selection.
class ClipboardLargeTextView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Texts up to this many characters are laid out whole on idle turns after they are
    // shown, so their scroll range is exact; longer ones only as they show.
    static constexpr qsizetype exactLayoutCharacters = 256 * 1024;
    // Of an idle turn, the layout of the rest takes about this much.
    static constexpr int idleLayoutMilliseconds = 4;

    explicit ClipboardLargeTextView(QWidget* parent = nullptr);
    ~ClipboardLargeTextView() override;

    // Shows another text from its top, with nothing selected and no colours.
    void setParagraphs(ClipboardTextParagraphs paragraphs);
    // The same in another font: the text is laid out once, in that font.
    void setParagraphs(ClipboardTextParagraphs paragraphs, const QFont& font);
    void setPlainText(const QString& text) { setParagraphs(ClipboardTextParagraphs(text)); }
    // Shows the whole of the text whose first part is shown: the view keeps its place, its
    // selection and the colours of that part. A text that does not begin with the one
    // shown is another text (setParagraphs).
    void showRestOfText(ClipboardTextParagraphs whole);
    const QString& toPlainText() const { return paragraphs_.text(); }
    const ClipboardTextParagraphs& paragraphs() const { return paragraphs_; }

    void setTextFont(const QFont& font);
    QFont textFont() const { return font_; }
    // Extra space under each line, in pixels.
    void setLineSpacing(qreal pixels);
    qreal lineSpacing() const { return lineSpacing_; }
    void setDocumentMargin(int pixels);
    int documentMargin() const { return margin_; }
    // Runs of the text drawn in their own format (colours only: a format that changes the
    // font would change heights the view does not know). Positions are the text's, in
    // order and not overlapping.
    void setFormats(QList<QTextLayout::FormatRange> formats);
    const QList<QTextLayout::FormatRange>& formats() const { return formats_; }

    bool hasSelection() const { return anchor_ != position_; }
    qsizetype selectionStart() const { return std::min(anchor_, position_); }
    qsizetype selectionEnd() const { return std::max(anchor_, position_); }
    // The caret: where a selection ends (the accessible cursor).
    qsizetype cursorPosition() const { return position_; }
    void setSelection(qsizetype anchor, qsizetype position);
    void selectAll();
    void clearSelection() { setSelection(position_, position_); }
    // The selected characters as they are in the text.
    QString selectedText() const;
    // Puts the selected text on the clipboard.
    void copy();

    // The text's position under a point of the viewport (nearest, when between lines or
    // outside the text).
    qsizetype positionAt(const QPoint& viewportPoint) const;
    // Where a position of the text is drawn, in viewport coordinates: the height of its
    // line, one pixel wide; an empty rectangle when it is not laid out (not shown).
    QRect positionRect(qsizetype position) const;
    // Scrolls the least that shows the position's line.
    void ensureVisible(qsizetype position);
    // The paragraph at the top of the viewport and how far its top is above the
    // viewport's top, in pixels.
    qsizetype topParagraph() const { return top_.paragraph; }
    // The paragraph's rectangle in viewport coordinates, as laid out or estimated.
    QRect paragraphRect(qsizetype paragraph) const;
    // How many paragraphs are laid out now (have their true height), for tests.
    qsizetype laidOutParagraphs() const { return laidOut_; }
    // Whether the idle layout of the rest is under way.
    bool isLayingOut() const;

Q_SIGNALS:
    void selectionChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A paragraph and where its top stands from the viewport's top (negative above it);
    // or the end of the text at the viewport's bottom.
    struct Anchor {
        qsizetype paragraph = 0;
        qint64 offset = 0;
        bool atEnd = false;
    };

    // Heights of the paragraphs (laid out or estimated) as a Fenwick tree: a paragraph's
    // top and the paragraph at a height in O(log n).
    qint64 heightOf(qsizetype paragraph) const;
    qint64 topOf(qsizetype paragraph) const;
    qsizetype paragraphAtHeight(qint64 y) const;
    qint64 totalHeight() const { return topOf(paragraphs_.count()); }
    void setHeight(qsizetype paragraph, qint64 height);
    // Every paragraph's height estimated anew (a new width or font).
    void estimateHeights();
    int lineHeight() const;
    qreal lineWidth() const;

    // Lays a paragraph out (kept while it shows) and records its true height.
    QTextLayout* layoutOf(qsizetype paragraph);
    void setLaidOutHeight(qsizetype paragraph, const QTextLayout& layout);
    const QTextLayout* shownLayout(qsizetype paragraph) const;
    std::unique_ptr<QTextLayout> makeLayout(qsizetype paragraph) const;
    Qt::LayoutDirection directionOf(qsizetype paragraph) const;
    // Lays out what shows with `anchor` kept where it is, and sets the scroll range.
    void showAt(Anchor anchor);
    Anchor topAnchor() const;
    void forgetLayouts();
    // Lays out more of a text that is not long, a few milliseconds at a time.
    void layOutIdle();
    void startIdleLayout();
    qint64 scrollValue() const;

    // A new text, or (`rest`) the whole of the one whose first part is shown.
    void replaceText(ClipboardTextParagraphs paragraphs, bool rest, const QFont* font);

    // The caret's moves by the keys (see keyMove()); `select` keeps the anchor.
    enum class CaretMove {
        left, right, wordLeft, wordRight, up, down, pageUp, pageDown, lineStart, lineEnd, textStart, textEnd
    };
    static std::optional<std::pair<CaretMove, bool>> keyMove(const QKeyEvent* event);
    void moveCaret(CaretMove move, bool select);
    // Neighbouring caret places, in the text's order, across paragraphs.
    qsizetype nextPlace(qsizetype position, QTextLayout::CursorMode mode);
    qsizetype previousPlace(qsizetype position, QTextLayout::CursorMode mode);
    // The caret's line and its paragraph: the line a position shows on.
    std::pair<qsizetype, QTextLine> caretLine(qsizetype position);
    // The place `lines` lines below (above, when negative) at the caret's x; the text's
    // first or last line when there are fewer.
    qsizetype lineAway(qsizetype position, int lines);
    // The caret's height in the text (its line's top) from the text's top.
    qint64 caretTop(qsizetype position);
    void tellCaret();

    // Hit testing and selection by the mouse.
    qsizetype positionAtContent(const QPointF& contentPoint);
    QPointF contentPoint(const QPoint& viewportPoint) const;
    void selectWordAt(qsizetype position);
    void selectLineAt(qsizetype position);
    // Where the word (the line) at a position starts and ends.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    std::pair<qsizetype, qsizetype> lineAt(qsizetype position) const;
    void dragSelectTo(const QPoint& viewportPoint);
    void scrollWhileDragging();
    void tellSelection();
    QMimeData* selectionMimeData() const;
    void copyToSelectionClipboard() const;

    ClipboardTextParagraphs paragraphs_;
    QFont font_;
    qreal lineSpacing_ = 0;
    int margin_ = 4;
    QList<QTextLayout::FormatRange> formats_;

    // Fenwick tree of the paragraphs' heights (1-based), and which are true heights.
    std::vector<qint64> heights_;
    std::vector<bool> exact_;
    qsizetype laidOut_ = 0;
    // The layouts of the paragraphs that show (and a few around them).
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> layouts_;
    Anchor top_;
    // The width the heights were laid out for.
    qreal laidOutWidth_ = -1;
    bool settingScroll_ = false;
    QTimer* idleLayout_ = nullptr;
    qsizetype idleNext_ = 0;

    qsizetype anchor_ = 0;
    qsizetype position_ = 0;
    // Where the caret stands across the view (a line up or down keeps it), once a line
    // move set it; a move along the line or a click forgets it.
    std::optional<qreal> caretX_;
    // The mouse: selecting by a drag, by words after a double click, or by lines after a
    // triple click; or about to drag the selection out.
    enum class MouseMode { none, characters, words, lines, dragOut };
    MouseMode mouseMode_ = MouseMode::none;
    qsizetype mouseAnchorStart_ = 0;
    qsizetype mouseAnchorEnd_ = 0;
    QPoint pressPoint_;
    QPoint lastDragPoint_;
    QPoint doubleClickPoint_;
    // When the last double click was (its event's time), for a triple click.
    qint64 doubleClickTime_ = -1;
    QTimer* dragScroll_ = nullptr;
};

} // namespace kelmar
