#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>

namespace kelmar {

class ClipboardPaintedListView;

// Makes every ClipboardPaintedListView a list for screen readers
// (ClipboardPaintedListAccessible); installed once, the first time a list takes the
// keyboard. A list asks for it before it has a model: an accessible is made once per
// object, the first time anything (an event on the bus) asks.
void installClipboardPaintedListAccessibleFactory();

// A painted list as screen readers see it: a list whose children are its record rows
// (ClipboardPaintedRowAccessible) and, in their places, the widgets of its other rows.
class ClipboardPaintedListAccessible final : public QAccessibleWidget {
public:
    explicit ClipboardPaintedListAccessible(ClipboardPaintedListView* view);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    ClipboardPaintedListView* view() const;
    QAccessibleInterface* childForRow(int row) const;
};

// One record row: a list item named by its title and described by its kind, age and
// source; "Press" activates it as a click does and "ShowMenu" opens its actions. Both
// run once the screen reader's call has returned: an activation may change the rows.
class ClipboardPaintedRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ClipboardPaintedRowAccessible(ClipboardPaintedListView* view, const QModelIndex& index);

    int row() const { return index_.row(); }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    QPointer<ClipboardPaintedListView> view_;
    QPersistentModelIndex index_;
};

} // namespace kelmar
