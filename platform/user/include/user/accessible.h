// What the layer's controls tell a screen reader: the roles Qt cannot tell by itself and
// the names that the labels of a template give to the controls they stand by.
#pragma once

#include <QAccessible>

class QLabel;
class QWidget;

// Installs an accessibility factory for the rest of the process, once however often it is
// asked for.
void InstallAccessibleFactory(QAccessible::InterfaceFactory factory);

// Puts the layer's own accessibility interfaces in place, once per process: a radio button
// reports the radio-button role and its checked state in both looks, whatever way the layer
// keeps its group exclusive, and a dialog leaves its template's icons out of its children.
void InstallAccessibleKinds();

// After all controls of a dialog exist: each list box, combo box and edit field takes its
// accessible name from its label, the nearest static text or group box before it in the
// template that stands above it, to its left, or around it. A name set by the program
// stays.
void NameControlsFromLabels(QWidget* dialog);

// A label's text changed: the control it names takes the new text as its name.
void LabelTextChanged(QLabel* label);
