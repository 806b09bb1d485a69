/*
 * Walks the accessibility tree under a widget, depth first, and skips any node that is invalid,
 * hidden or deeper than a limit, along with its whole subtree. Shown controls whose accessible
 * name is blank, or looks like an identifier, are collected as unnamed, each with its class and
 * object name. An indented outline of controls and labels can be collected in the same walk.
 * unnamedControls walks to depth 40 without the outline. accessibleOutline walks to the depth it
 * is given, returns only the outline and drops the unnamed list.
 */
#include "support/accessible_names.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QWidget>

namespace kelmar::testing {

namespace {

// Roles that count as controls. Static text is not one of them, so labels go only into the
// outline.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Printable role names. Roles not listed print as "Role" followed by their number.
QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button: return QStringLiteral("PushButton");
    case QAccessible::CheckBox: return QStringLiteral("CheckBox");
    case QAccessible::RadioButton: return QStringLiteral("RadioButton");
    case QAccessible::ComboBox: return QStringLiteral("ComboBox");
    case QAccessible::EditableText: return QStringLiteral("EditableText");
    case QAccessible::SpinBox: return QStringLiteral("SpinBox");
    case QAccessible::Slider: return QStringLiteral("Slider");
    case QAccessible::ButtonMenu: return QStringLiteral("ButtonMenu");
    case QAccessible::List: return QStringLiteral("List");
    case QAccessible::ListItem: return QStringLiteral("ListItem");
    case QAccessible::StaticText: return QStringLiteral("Label");
    case QAccessible::PageTab: return QStringLiteral("PageTab");
    case QAccessible::Link: return QStringLiteral("Link");
    case QAccessible::Grouping: return QStringLiteral("Grouping");
    case QAccessible::ScrollBar: return QStringLiteral("ScrollBar");
    default: return QStringLiteral("Role%1").arg(static_cast<int>(role));
    }
}

bool identifierLike(const QString& name)
{
    // Lowercase letters and digits in at least two parts joined by "-", "_" or ".". So
    // "copy-button" and "clipboard.row" match, while "copy" and "Copy Item" do not.
    static const QRegularExpression identifier(QStringLiteral("^[a-z0-9]+([-_.][a-z0-9]+)+$"));
    return identifier.match(name).hasMatch();
}

bool shown(QAccessibleInterface* accessible)
{
    // A node marked invisible counts as not shown. For a node backed by a widget, the widget's own
    // visibility also decides. A node without a widget, such as a list row, is judged by its state
    // alone.
    const QAccessible::State state = accessible->state();
    if (state.invisible)
        return false;
    if (auto* widget = qobject_cast<QWidget*>(accessible->object()))
        return widget->isVisible();
    return true;
}

void walk(QAccessibleInterface* accessible, int depth, int maximumDepth, QStringList& unnamed, QStringList* outline)
{
    // Returning here also skips every child of the node.
    if (!accessible || !accessible->isValid() || depth > maximumDepth || !shown(accessible))
        return;
    const QAccessible::Role role = accessible->role();
    const QString name = accessible->text(QAccessible::Name);
    QObject* object = accessible->object();
    if (outline && (isControl(role) || role == QAccessible::StaticText))
        *outline << QString(depth * 2, QLatin1Char(' ')) + roleName(role) + QStringLiteral(" \"") + name
                        + QLatin1Char('"');
    // Scroll bars are Qt's own and named by their orientation.
    if (isControl(role) && role != QAccessible::ScrollBar && (name.trimmed().isEmpty() || identifierLike(name)))
        unnamed << roleName(role) + QStringLiteral(" \"") + name + QStringLiteral("\" (")
                       + QString::fromLatin1(object ? object->metaObject()->className() : "row") + QLatin1Char(' ')
                       + (object ? object->objectName() : QString()) + QLatin1Char(')');
    const int count = accessible->childCount();
    for (int index = 0; index < count; ++index)
        walk(accessible->child(index), depth + 1, maximumDepth, unnamed, outline);
}

} // namespace

QStringList unnamedControls(QWidget* root)
{
    QStringList unnamed;
    // A depth of 40 bounds the walk, so a very deep or cyclic tree still ends.
    walk(QAccessible::queryAccessibleInterface(root), 0, 40, unnamed, nullptr);
    return unnamed;
}

QStringList accessibleOutline(QWidget* root, int maximumDepth)
{
    QStringList unnamed;
    QStringList outline;
    walk(QAccessible::queryAccessibleInterface(root), 0, maximumDepth, unnamed, &outline);
    return outline;
}

} // namespace kelmar::testing
