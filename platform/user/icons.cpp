// Icon resources decoded by Qt's image readers (XPM, PNG, ICO).
#include "user/icons.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "user/resourcetypes.h"

namespace {

// Every dialog that shows an icon would otherwise decode its image again. The images are
// known by their bytes, not by where they lie: a module's data may be unloaded and other
// data loaded at the same address.
QImage DecodedIcon(const TIconResource& icon) {
  static QHash<QByteArray, QImage> decoded;
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icon.Data),
                                                   static_cast<qsizetype>(icon.Size));
  auto found = decoded.constFind(bytes);
  if (found != decoded.constEnd()) return found.value();
  QImage image = QImage::fromData(bytes);
  QByteArray key(bytes.constData(), bytes.size());
  decoded.insert(key, image);
  return image;
}

}  // namespace

QPixmap LoadIconPixmap(const char* name) {
  if (!name) return QPixmap();
  const TIconResource* icon = FindIconResource(name);
  if (!icon || !icon->Data || icon->Size == 0) return QPixmap();
  const QImage image = DecodedIcon(*icon);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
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
