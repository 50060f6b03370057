// Window classes that a loaded library adds to the window layer, and the Borland-look hooks.
#pragma once

#include "shared/dialogservices.h"

class QWidget;
class QRect;
struct TControlTemplate;

// Makes the Qt widget of a template control whose class the library registered.
// A button class gives a QAbstractButton (QPushButton, QCheckBox or QRadioButton), so
// the layer's control messages and transfer records work on it as on the standard kinds.
using TControlFactory = QWidget* (*)(const TControlTemplate& control, QWidget* parent,
                                     const QRect& pixels);
// Dresses a dialog (or a message box) whose template names a registered dialog class.
using TDialogDresser = void (*)(QWidget* dialog);

void RegisterControlClass(const char* className, TControlFactory factory);
void RegisterDialogClass(const char* className, TDialogDresser dresser);
void UnregisterWindowClasses(const char* prefix);  // e.g. "Bor" when the library is freed
bool ControlClassRegistered(const char* className);
bool DialogClassRegistered(const char* className);
// The factory or dresser a loaded library registered for the class; nullptr when none.
TControlFactory FindControlFactory(const char* className);
TDialogDresser FindDialogDresser(const char* className);

// A modal message box in the given look: the Borland look builds the box from the
// registered "BorDlg" dresser and "BorBtn" buttons. A user agent answers it like any box.
int MessageBoxInLook(HWND owner, const char* text, const char* caption, unsigned flags,
                     TLook look);
