#include "widgets/clipboard_wrapping_text.h"

#include "translations/clipboard_l10n.h"
#include "translations/isolated_runs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kelmar {

namespace ClipboardWrappingText {

namespace {

constexpr QChar zeroWidthSpace(0x200B);

// Every way the label's text leaves the program gives it without the breaks breakable()
// added: its Copy (the menu and Ctrl+C), the X primary selection a selection sets, and
// what screen readers read (WrappedLabelAccessible). (A label does not drag its selection.)
class WrappingTextCopy final : public QObject {
public:
    explicit WrappingTextCopy(QLabel& label) : QObject(&label), label_(label)
    {
        setObjectName(QStringLiteral("kelmar-wrapping-text-copy"));
        label.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the label's menu, key and mouse events matter here; the label is asked nothing
        // else, as it may already be half destroyed when its hide event passes through.
        const QEvent::Type type = event->type();
        if (type != QEvent::ContextMenu && type != QEvent::ShortcutOverride && type != QEvent::KeyPress
            && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
            return false;
        if (watched != &label_ || !(label_.textInteractionFlags() & Qt::TextSelectableByMouse))
            return false;
        switch (type) {
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent*>(event)->pos());
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) && label_.hasSelectedText()) {
                if (type == QEvent::KeyPress)
                    copySelection();
                event->accept();
                return true;
            }
            if (type == QEvent::KeyPress)
                return handledByTheLabel(event); // keys that select set the primary selection
            return false;
        }
        default: // a release or a double click ends a selection: the primary selection
            return handledByTheLabel(event);
        }
    }

private:
    void copySelection() { QGuiApplication::clipboard()->setText(unbroken(asPlainText(label_.selectedText()))); }

    // The label takes the event as it would, then what it put in the primary selection is
    // put right at once (before anyone can paste it). The event goes on to the label's
    // parents as it would have: the filter says it was handled, and whether the label took
    // it is the event's own.
    bool handledByTheLabel(QEvent* event)
    {
        static_cast<QObject&>(label_).event(event);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection() || !clipboard->ownsSelection() || !label_.hasSelectedText())
            return true;
        const QMimeData* selection = clipboard->mimeData(QClipboard::Selection);
        const QString asItReads = unbroken(asPlainText(label_.selectedText()));
        // Only the label's own selection (as its text control makes it plain text).
        if (!selection || !selection->hasText() || selection->text() == asItReads
            || unbroken(selection->text()) != asItReads)
            return true;
        clipboard->setText(asItReads, QClipboard::Selection);
        return true;
    }

    static QString asPlainText(QString text)
    {
        for (QChar& character : text) {
            if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator)
                character = QLatin1Char('\n');
            else if (character == QChar::Nbsp)
                character = QLatin1Char(' ');
        }
        return text;
    }

    // In place of the label's own menu, whose Copy would give the added breaks too.
    void showMenu(const QPoint& at)
    {
        auto* menu = new QMenu(&label_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* copy = menu->addAction(ClipboardL10n::string("Copy"), this, [this] { copySelection(); });
        copy->setEnabled(label_.hasSelectedText());
        menu->addAction(ClipboardL10n::string("Select All"), this,
                        [this] { label_.setSelection(0, int(label_.text().size())); });
        menu->popup(label_.mapToGlobal(at));
    }

    QLabel& label_;
};

// Such a label as screen readers see it: static text named by the text as given.
class WrappedLabelAccessible final : public QAccessibleWidget {
public:
    explicit WrappedLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return unbroken(label()->text());
        return QAccessibleWidget::text(kind);
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        // As any label: it names its buddy.
        auto related = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && label()->buddy())
            related.append({QAccessible::queryAccessibleInterface(label()->buddy()), QAccessible::Labelled});
        return related;
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* wrappedLabelAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel"))
        return nullptr;
    auto* label = static_cast<QLabel*>(object);
    if (!label->findChild<WrappingTextCopy*>(QStringLiteral("kelmar-wrapping-text-copy"), Qt::FindDirectChildrenOnly))
        return nullptr;
    return new WrappedLabelAccessible(label);
}

} // namespace

QString breakable(const QString& text)
{
    QList<IsolatedRuns::Value> whole = IsolatedRuns::valuesWithoutWhiteSpace(text);
    whole.removeIf([](const IsolatedRuns::Value& value) { return value.length > longestWholeValue; });
    // Whether a break may stand before the character at `at`: not inside a value kept whole.
    const auto mayBreakBefore = [&whole](qsizetype at) {
        return std::none_of(whole.cbegin(), whole.cend(),
                            [at](const IsolatedRuns::Value& value) { return at > value.open && at <= value.close; });
    };
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype stop = lines.toNextBoundary();
        if (stop <= start)
            stop = text.size();
        const QStringView run = QStringView(text).mid(start, stop - start);
        if (run.size() <= longestUnbrokenRun) {
            result += run;
        } else {
            // After each grapheme cluster, so that no character is split from its marks.
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run.data(), run.size());
            qsizetype from = 0;
            for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
                result += run.mid(from, next - from);
                if (next < run.size() && mayBreakBefore(start + next))
                    result += zeroWidthSpace;
                from = next;
            }
        }
        start = stop;
    }
    return result;
}

QString unbroken(const QString& text)
{
    QString result = text;
    result.remove(zeroWidthSpace);
    // The joiners that keep a path or a Japanese phrase on one line are no part of the text.
    result.remove(QChar(0x2060));
    return result;
}

void setText(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    static const bool screenReadersReadItWhole = [] {
        QAccessible::installFactory(wrappedLabelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(screenReadersReadItWhole);
    if (!label.findChild<QObject*>(QStringLiteral("kelmar-wrapping-text-copy"), Qt::FindDirectChildrenOnly))
        new WrappingTextCopy(label);
    label.setText(breakable(text));
}

} // namespace ClipboardWrappingText

} // namespace kelmar
