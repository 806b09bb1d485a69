#pragma once

class QObject;
class QWidget;

namespace kelmar::ClipboardButtonKeys {

// A focused button takes Return and Enter as it takes Space, wherever it sits. Left to
// itself a button takes only Space (a push button in a dialog also Return), and Return
// went on to the widgets around it: a list holding the button would act on its selected
// row. A shortcut of the window on Return or Space waits while a button has the focus.
// Check boxes and radio buttons keep Return for their dialog's default button, and a
// dialog's push buttons keep the dialog's own rules (a destructive choice kept from
// being the default leaves Return to the default, Cancel).
//
// The filter lives on the application (the application style installs it), so that it
// reaches every button, also those drawn by a style of their own.
QObject& applicationFilter();

// Whether this filter makes Return press the widget: an enabled button that is no check
// box or radio button, nor a push button of a dialog.
bool pressesOnReturn(const QWidget* widget);

} // namespace kelmar::ClipboardButtonKeys
