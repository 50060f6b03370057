// Icon resources decoded by Qt's image readers (XPM, PNG, ICO).
#include "platform/user/icons.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "platform/user/resourcetypes.h"

QPixmap LoadIconPixmap(const char* name) {
  QPixmap pixmap;
  if (!name) return pixmap;
  const TIconResource* icon = FindIconResource(name);
  if (!icon || !icon->Data || icon->Size == 0) return pixmap;
  pixmap.loadFromData(icon->Data, static_cast<unsigned>(icon->Size));
  return pixmap;
}

QIcon LoadIconResource(const char* name) {
  QPixmap pixmap = LoadIconPixmap(name);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

bool SetWindowIconResource(HWND window, const char* name) {
  QWidget* widget = WidgetOf(window);
  QIcon icon = LoadIconResource(name);
  if (!widget || icon.isNull()) return false;
  widget->window()->setWindowIcon(icon);
  return true;
}
