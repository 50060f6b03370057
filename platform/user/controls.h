// Template controls as Qt widgets: creation, notifications and control messages.
#pragma once

#include "user/window.h"

class QRect;
class QWidget;
struct TControlTemplate;

// Builds the widget of a template control inside dialog, at pixels. A class that a loaded
// library registered is built by its factory; the Borland classes fall back to the plain
// button, check box, radio button and frame when no library registered them, and any
// other unknown class becomes an empty frame, so a template always yields all controls.
QWidget* CreateControl(const TControlTemplate& control, QWidget* dialog, const QRect& pixels);

// After all controls of a dialog exist: statics with a mnemonic hand it to the next
// control, and Qt's focus chain follows the template order.
void FinishControls(QWidget* dialog);

// What the dialog keyboard needs to know of a control (the button kinds are in button.h).
bool WantsArrows(QWidget* control);
bool IsStaticText(QWidget* control);
