// Drawing of the Borland look: the face colours, bevels, dividing lines and button glyphs.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPalette;
class QString;

namespace BorColor {
inline QColor Face() { return QColor(192, 192, 192); }
inline QColor Light() { return QColor(255, 255, 255); }
inline QColor Shadow() { return QColor(128, 128, 128); }
inline QColor Frame() { return QColor(0, 0, 0); }
inline QColor Text() { return QColor(0, 0, 0); }
inline QColor GreyText() { return QColor(128, 128, 128); }
}  // namespace BorColor

// The palette every widget of a dressed window draws with.
QPalette BorlandPalette(const QPalette& base);

enum class TBevel { Raised, Recessed };

// A bevel of the given width just inside rect: light at top and left and shadow at bottom
// and right when raised, the other way round when recessed.
void DrawBevel(QPainter& painter, const QRect& rect, TBevel bevel, int width);

// The face of a dialog or main window: grey, with a chiselled frame and a faint texture.
void DrawDialogFace(QPainter& painter, const QRect& rect);

// Dividing lines of two pixels, across the middle of rect.
enum class TDip { Horizontal, Vertical };
void DrawDip(QPainter& painter, const QRect& rect, TDip direction, TBevel bevel);

// Glyphs the push buttons show beside their texts.
enum class TGlyph { None, Ok, Cancel, Yes, No, Help };

// The glyph a button shows: by its text (ignoring '&' and a trailing "..."), else by its id.
TGlyph GlyphFor(int id, const QString& text);
// Draws the glyph centred in a square box; greyed when disabled.
void DrawGlyph(QPainter& painter, const QRect& box, TGlyph glyph, bool enabled);

// The glyph of a checked Borland check box.
void DrawCheckMark(QPainter& painter, const QRect& box, const QColor& color);

// Dotted focus frame.
void DrawFocusFrame(QPainter& painter, const QRect& rect);
