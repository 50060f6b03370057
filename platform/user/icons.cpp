// Icon resources decoded by Qt's image readers (XPM, PNG, ICO).
#include "platform/user/icons.h"

#include <QIcon>
#include <QPixmap>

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
