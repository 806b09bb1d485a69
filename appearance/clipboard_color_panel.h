#pragma once

class QColorDialog;
class QWidget;

namespace kelmar {

// The one colour chooser that every colour well of the application shares.
namespace ClipboardColorPanel {

// The shared colour chooser, created on first use.
QColorDialog* shared();

// Marks a widget as a colour well: dismiss() takes the keyboard focus from it.
void markAsColorWell(QWidget* well);

// Closes the shared colour chooser (when it exists) and takes the focus from every
// colour well that holds it, so that no well stays active and a later colour choice
// cannot reach a hidden field.
void dismiss();

} // namespace ClipboardColorPanel

} // namespace kelmar
