#include "widgets/clipboard_wrapping_text.h"

#include "translations/clipboard_l10n.h"
#include "translations/isolated_runs.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kelmar {

namespace ClipboardWrappingText {

namespace {

constexpr QChar zeroWidthSpace(0x200B);

// Gives the label's Copy (its menu and Ctrl+C) the text without the breaks breakable() added.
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
        // Only the label's menu and key events matter here; the label is asked nothing else,
        // as it may already be half destroyed when its hide event passes through.
        const QEvent::Type type = event->type();
        if (type != QEvent::ContextMenu && type != QEvent::ShortcutOverride
            && type != QEvent::KeyPress)
            return false;
        if (watched != &label_ || !(label_.textInteractionFlags() & Qt::TextSelectableByMouse))
            return false;
        if (event->type() == QEvent::ContextMenu) {
            showMenu(static_cast<QContextMenuEvent*>(event)->pos());
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) && label_.hasSelectedText()) {
                if (event->type() == QEvent::KeyPress)
                    copySelection();
                event->accept();
                return true;
            }
        }
        return false;
    }

private:
    // The selection as a QLabel gives it marks its line ends as paragraph separators.
    void copySelection()
    {
        QString selected = unbroken(label_.selectedText());
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        QGuiApplication::clipboard()->setText(selected);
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
    if (!label.findChild<QObject*>(QStringLiteral("kelmar-wrapping-text-copy"), Qt::FindDirectChildrenOnly))
        new WrappingTextCopy(label);
    label.setText(breakable(text));
}

} // namespace ClipboardWrappingText

} // namespace kelmar
