// Icon resources as Qt images.
#pragma once

class QIcon;
class QPixmap;

// The icon resource of that name from the registered resource modules; a null pixmap (an
// empty icon) when there is none or its data cannot be read.
QPixmap LoadIconPixmap(const char* name);
QIcon LoadIconResource(const char* name);
