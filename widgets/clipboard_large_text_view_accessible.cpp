/*
 * Answers screen readers for a ClipboardLargeTextView. The factory gives each such view a
 * ClipboardLargeTextViewAccessible, which reads the view's text, selection, caret and geometry
 * from the view and sets them through it. A question about the character, word, sentence or line
 * at an offset goes to a LargeTextWindow of the offset's paragraph and its neighbours, and the
 * answer's offsets are shifted back by the window's start. Each such question therefore reads a
 * few paragraphs, not the whole text.
 */
#include "widgets/clipboard_large_text_view_accessible.h"

#include "widgets/clipboard_large_text_view.h"

#include <QAccessible>

#include <algorithm>

namespace kelmar {

namespace {

// Qt calls this for each object it needs an interface for; it answers only for a
// ClipboardLargeTextView and gives nullptr for any other object, leaving it to Qt's other
// factories.
QAccessibleInterface* largeTextViewAccessibleFactory(const QString&, QObject* object)
{
    auto* view = dynamic_cast<ClipboardLargeTextView*>(object);
    return view ? new ClipboardLargeTextViewAccessible(view) : nullptr;
}

// A few paragraphs of the text around a place, to which Qt's own reading of characters,
// words, sentences and lines is put (it goes over all the text it is given).
class LargeTextWindow final : public QAccessibleTextInterface {
public:
    // The window runs from the start of the paragraph before the offset's to what next() gives for
    // the paragraph after, clamped to the first and last paragraph: an offset in paragraph 5 gets
    // paragraphs 4 to 6, one in paragraph 0 gets 0 and 1. The neighbour before lets a question at
    // a paragraph's first character still find the line before it.
    LargeTextWindow(const ClipboardTextParagraphs& paragraphs, int offset)
    {
        const qsizetype paragraph = paragraphs.paragraphAt(offset);
        start_ = paragraphs.start(std::max<qsizetype>(0, paragraph - 1));
        const qsizetype end = paragraphs.next(std::min(paragraphs.count() - 1, paragraph + 1));
        text_ = paragraphs.text().mid(start_, end - start_);
    }

    int start() const { return int(start_); }
    // Positions of the window given back as the text's (-1 stays -1).
    QString inText(const QString& found, int* startOffset, int* endOffset) const
    {
        // Example: in a window that starts at 1200, a word found at 5 to 9 is 1205 to 1209 of the
        // text.
        if (*startOffset >= 0)
            *startOffset += int(start_);
        if (*endOffset >= 0)
            *endOffset += int(start_);
        return found;
    }

    // Offsets here are the window's own; callers subtract start() before asking.
    QString text(int startOffset, int endOffset) const override
    {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(text_.size()); }

    // The window is read only for its text: these members answer nothing and change nothing.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

private:
    qsizetype start_ = 0;
    QString text_;
};

} // namespace

void installClipboardLargeTextViewAccessibleFactory()
{
    // A function-local static is initialised once, on the first call, so the factory is installed
    // a single time however many views call this.
    static const bool installed = [] {
        QAccessible::installFactory(largeTextViewAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The role is editable text; state() marks it read-only, multi-line and selectable.
ClipboardLargeTextViewAccessible::ClipboardLargeTextViewAccessible(ClipboardLargeTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

ClipboardLargeTextView* ClipboardLargeTextViewAccessible::view() const
{
    return static_cast<ClipboardLargeTextView*>(widget());
}

QAccessible::State ClipboardLargeTextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString ClipboardLargeTextViewAccessible::text(QAccessible::Text kind) const
{
    // As a text edit answers: its value is all of its text.
    if (kind == QAccessible::Value)
        return view()->toPlainText();
    return QAccessibleWidget::text(kind);
}

// Qt asks for the text interface through this before it uses any of the text members below.
void* ClipboardLargeTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Zero to zero unless index 0 is asked and there is a selection; the offsets come back in order,
// start first, whichever way the selection was made.
void ClipboardLargeTextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    *startOffset = int(view()->selectionStart());
    *endOffset = int(view()->selectionEnd());
}

int ClipboardLargeTextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void ClipboardLargeTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at most: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void ClipboardLargeTextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->clearSelection();
}

// The end offset becomes the view's caret (setSelection takes anchor, then position) and is
// scrolled into sight; the view has one selection, so any other index is ignored.
void ClipboardLargeTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    view()->setSelection(startOffset, endOffset);
    view()->ensureVisible(endOffset);
}

int ClipboardLargeTextViewAccessible::cursorPosition() const
{
    return int(view()->cursorPosition());
}

void ClipboardLargeTextViewAccessible::setCursorPosition(int position)
{
    view()->setSelection(position, position);
    view()->ensureVisible(position);
}

// Offsets are clamped, not refused: with a 10-character text, (-3, 50) gives all 10 characters and
// (7, 4) an empty string.
QString ClipboardLargeTextViewAccessible::text(int startOffset, int endOffset) const
{
    const QString& text = view()->toPlainText();
    startOffset = std::clamp(startOffset, 0, int(text.size()));
    endOffset = std::clamp(endOffset, startOffset, int(text.size()));
    return text.mid(startOffset, endOffset - startOffset);
}

QString ClipboardLargeTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                           int* startOffset, int* endOffset) const
{
    // -1 stands for the end of the text. NoBoundary concerns the whole text rather than a place in
    // it, so the base class answers it through this object's text(); every other boundary type is
    // asked of the window, at the offset less the window's start.
    if (offset == -1)
        offset = characterCount();
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    const LargeTextWindow window(view()->paragraphs(), offset);
    return window.inText(window.textBeforeOffset(offset - window.start(), boundaryType, startOffset, endOffset),
                         startOffset, endOffset);
}

// As textBeforeOffset(), for the text after the offset.
QString ClipboardLargeTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                          int* startOffset, int* endOffset) const
{
    if (offset == -1)
        offset = characterCount();
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    const LargeTextWindow window(view()->paragraphs(), offset);
    return window.inText(window.textAfterOffset(offset - window.start(), boundaryType, startOffset, endOffset),
                         startOffset, endOffset);
}

// As textBeforeOffset(), for the text at the offset.
QString ClipboardLargeTextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                       int* startOffset, int* endOffset) const
{
    if (offset == -1)
        offset = characterCount();
    if (boundaryType == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    const LargeTextWindow window(view()->paragraphs(), offset);
    return window.inText(window.textAtOffset(offset - window.start(), boundaryType, startOffset, endOffset),
                         startOffset, endOffset);
}

int ClipboardLargeTextViewAccessible::characterCount() const
{
    return int(view()->toPlainText().size());
}

QRect ClipboardLargeTextViewAccessible::characterRect(int offset) const
{
    // positionRect() is empty for a position whose paragraph is not laid out, and then so is the
    // answer.
    const QRect at = view()->positionRect(offset);
    if (at.isEmpty())
        return {};
    const QRect after = view()->positionRect(offset + 1);
    // From the character's edge to the next's when they are on one line (either way
    // round in a right-to-left line), else a narrow box at its edge.
    QRect character = at;
    // Example: edges at x 40 and 48 give a box from 40 to 48 inclusive, nine pixels wide; a
    // right-to-left line gives 48 then 40 and the same box.
    if (!after.isEmpty() && after.top() == at.top())
        character = QRect(QPoint(std::min(at.left(), after.left()), at.top()),
                          QPoint(std::max(at.left(), after.left()), at.bottom()));
    // The box is handed out in screen coordinates, mapped from the viewport.
    return QRect(view()->viewport()->mapToGlobal(character.topLeft()), character.size());
}

int ClipboardLargeTextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    // positionAt() gives the nearest position even for a point outside the text, so a point
    // outside the viewport gets -1 before it is asked.
    const QPoint inside = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(inside))
        return -1;
    return int(view()->positionAt(inside));
}

// Only the substring's start is scrolled to.
void ClipboardLargeTextViewAccessible::scrollToSubstring(int startIndex, int)
{
    view()->ensureVisible(startIndex);
}

QString ClipboardLargeTextViewAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // One run without attributes of its own.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace kelmar
