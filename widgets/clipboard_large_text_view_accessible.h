#pragma once

#include <QAccessibleWidget>

namespace kelmar {

class ClipboardLargeTextView;

// Makes every ClipboardLargeTextView read-only text for screen readers
// (ClipboardLargeTextViewAccessible); installed once, by the first view made.
void installClipboardLargeTextViewAccessibleFactory();

// A large text view as screen readers see it: read-only text of many lines, named by the
// view's accessible name, whose characters, words, lines and selection they can read
// and set. What a reader asks about a place in the text is found in the few paragraphs
// around it, never by going over the whole text.
class ClipboardLargeTextViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ClipboardLargeTextViewAccessible(ClipboardLargeTextView* view);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    ClipboardLargeTextView* view() const;
};

} // namespace kelmar
