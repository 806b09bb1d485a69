/*
 * Installs an event filter on each field it is given that turns an unmodified Escape into clearing
 * a non-empty, editable QLineEdit. The filter claims Escape at ShortcutOverride so that window
 * shortcuts never see it, then clears the field on the KeyPress. clearSearchOnEscape marks the
 * field with a property, so a second call adds no second filter.
 */
#include "appearance/clipboard_search_field_escape.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kelmar {
namespace {

class SearchFieldEscape final : public QObject {
public:
    explicit SearchFieldEscape(QLineEdit& field) : QObject(&field), field_(field) { field.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &field_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || field_.text().isEmpty()
            || field_.isReadOnly())
            return false;
        // The field claims the key before any shortcut of the window can take it.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // selectAll followed by del removes the text as a user edit, unlike setText, so it joins
        // the field's undo history.
        field_.selectAll();
        field_.del();
        return true;
    }

private:
    QLineEdit& field_;
};

} // namespace

void clearSearchOnEscape(QLineEdit& field)
{
    static const char* const marked = "kelmarClearsSearchOnEscape";
    if (field.property(marked).toBool())
        return;
    field.setProperty(marked, true);
    new SearchFieldEscape(field);
}

} // namespace kelmar
