// Icon resources as Qt images.
#pragma once

#include "user/window.h"

class QIcon;
class QPixmap;

// The icon resource of that name from the registered resource modules; a null pixmap (an
// empty icon) when there is none or its data cannot be read.
QPixmap LoadIconPixmap(const char* name);
QIcon LoadIconResource(const char* name);

// Gives a top-level window the icon resource of that name; false when there is none.
bool SetWindowIconResource(HWND window, const char* name);
