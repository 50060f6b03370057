// Dressing a dialog or main window in the Borland look.
#pragma once

class QWidget;

// Gives the window the grey chiselled face and the look's palette; its later children
// inherit the palette. A window already dressed is left as it is.
void DressBorlandWindow(QWidget* window);
bool IsDressedInBorlandLook(const QWidget* window);
