// Dialog units from the metrics of the dialog font.
#include "dialogunits.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRect>
#include <QString>

#include "user/resourcetypes.h"

namespace {

// Chooses fonts for dialogs and converts dialog units into pixels. A template's font goes through
// DialogFont, BaseUnitsOf measures it, and the resulting base units scale each coordinate, with
// rounding to the nearest pixel.
constexpr const char* SystemFamily = "DejaVu Sans";
constexpr int SystemPixelSize = 12;

// Faces are matched without regard to case.
bool HostLacks(const QString& family) {
  static const char* const oldFaces[] = {"MS Sans Serif", "Helv", "System", "MS Shell Dlg",
                                         "Helvetica"};
  for (const char* face : oldFaces) {
    if (family.compare(QLatin1String(face), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Rounds a * b / c to the nearest integer, as the platform's MulDiv does.
int MulDiv(int a, int b, int c) {
  // The product is formed in 64 bits so that it cannot overflow. Halves round away from zero: 2 *
  // 7 / 4 gives (14 + 2) / 4 = 4, and -2 * 7 / 4 gives -4.
  long long product = static_cast<long long>(a) * b;
  long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QFont SystemFont() {
  QFont font(QString::fromLatin1(SystemFamily));
  font.setPixelSize(SystemPixelSize);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  return font;
}

QFont DialogFont(const TDialogTemplate& dialog) {
  if (!dialog.FontName || !*dialog.FontName || dialog.FontPointSize <= 0) return SystemFont();
  QString family = QString::fromLatin1(dialog.FontName);
  if (HostLacks(family)) family = QString::fromLatin1(SystemFamily);
  QFont font(family);
  // Points become pixels at 96 dpi: 9 points give (864 + 36) / 72 = 12 pixels, 8 points give 804 /
  // 72 = 11.
  font.setPixelSize(MulDiv(dialog.FontPointSize, 96, 72));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

TBaseUnits BaseUnitsOf(const QFont& font) {
  // Every dialog of a run asks again for the same few fonts.
  static QHash<QString, TBaseUnits> known;
  const QString key = font.key();
  auto found = known.constFind(key);
  if (found != known.constEnd()) return found.value();
  QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TBaseUnits base;
  // The 52 letters are averaged with rounding: a width of 390 gives 390 / 26 = 15, then (15 + 1) /
  // 2 = 8.
  base.X = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  base.Y = metrics.height();
  // At least one pixel, so that a font without usable metrics does not shrink every size to zero.
  if (base.X < 1) base.X = 1;
  if (base.Y < 1) base.Y = 1;
  known.insert(key, base);
  return base;
}

int DialogUnitsToPixelsX(int units, const TBaseUnits& base) { return MulDiv(units, base.X, 4); }
int DialogUnitsToPixelsY(int units, const TBaseUnits& base) { return MulDiv(units, base.Y, 8); }

// Position and size are rounded separately, so equal template sizes give equal pixel sizes
// wherever the controls stand.
QRect DialogRectToPixels(int x, int y, int cx, int cy, const TBaseUnits& base) {
  return QRect(DialogUnitsToPixelsX(x, base), DialogUnitsToPixelsY(y, base),
               DialogUnitsToPixelsX(cx, base), DialogUnitsToPixelsY(cy, base));
}
