#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelmar::testing {

// Walks the accessibility tree under a widget, as a screen reader would, and lists the
// controls a person cannot tell apart by ear: a button, toggle, field, picker, slider,
// link, list or list item whose accessible name is empty or an identifier
// ("clipboard-account-pill"). Only shown controls count. Each entry reads
// "<role> "<name>" (<class> <objectName>)".
QStringList unnamedControls(QWidget* root);

// The roles and names of the controls under a widget in tree order, one line each,
// indented by depth ("PushButton \"Copy\"").
QStringList accessibleOutline(QWidget* root, int maximumDepth = 12);

} // namespace kelmar::testing
