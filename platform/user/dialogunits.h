// The system font and the conversion of dialog units into pixels.
#pragma once

class QFont;
class QRect;
struct TDialogTemplate;

// The font of dialogs and message boxes that do not name one: DejaVu Sans at 12 pixels
// (9 points on a 96-dpi screen), set explicitly so that every display lays out alike.
QFont SystemFont();
// The font a template asks for; the system font when it names none. Fonts of the old
// platform that the host does not have are replaced by DejaVu Sans of the same size.
QFont DialogFont(const TDialogTemplate& dialog);

// The dialog base units of a font: the average width of its letters and its height, in
// pixels. A horizontal dialog unit is a quarter of the first, a vertical one an eighth of
// the second.
struct TBaseUnits {
  int X = 0;
  int Y = 0;
};
TBaseUnits BaseUnitsOf(const QFont& font);
int DialogUnitsToPixelsX(int units, const TBaseUnits& base);
int DialogUnitsToPixelsY(int units, const TBaseUnits& base);
QRect DialogRectToPixels(int x, int y, int cx, int cy, const TBaseUnits& base);
