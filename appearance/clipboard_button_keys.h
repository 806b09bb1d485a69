#pragma once

class QObject;
class QWidget;

namespace kelmar::ClipboardButtonKeys {

// A focused button takes Return and Enter as it takes Space, wherever it sits, a dialog's
// buttons included. Left to itself a button takes only Space (a push button in a dialog
// also Return, unless it is kept from being the default), and Return went on to the
// widgets around it: a list holding the button would act on its selected row, a dialog
// would press its default button (Cancel) while the focus ring is on another. A shortcut
// of the window on Return or Space waits while a button has the focus. Check boxes and
// radio buttons keep Return for their dialog's default button, which Return also presses
// while no button has the focus (the safe choice of a destructive question).
//
// The filter lives on the application (the application style installs it), so that it
// reaches every button, also those drawn by a style of their own.
QObject& applicationFilter();

// Whether this filter makes Return press the widget: an enabled button that is no check
// box or radio button.
bool pressesOnReturn(const QWidget* widget);

} // namespace kelmar::ClipboardButtonKeys
