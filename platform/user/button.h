// What the dialog keyboard asks of the BUTTON class: its kinds, and a press.
#pragma once

class QWidget;

bool IsPushButton(QWidget* control);
bool IsDefaultPushButton(QWidget* control);
bool IsRadioButton(QWidget* control);
// Presses a button as a click would: check boxes and radio buttons change as their kind
// says and every button notifies its dialog.
void ClickButton(QWidget* control);
