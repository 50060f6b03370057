// Drawing of the Borland look with QPainter: every shape here is made of lines and paths.
#include "borpaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QString>

namespace {

// Draws the parts of the look with fixed colours and chooses the glyph for a push button. GlyphFor
// tries the button's text and then its id, and DrawGlyph hands the result to one of the stroke
// helpers, which work in fractions of the box and so scale with it. The public drawing functions
// save the painter and restore it, so a caller keeps its pen, brush and render hints. The helpers
// change pen and brush freely and rely on that.
constexpr int HelpCommand = 998;

// Trims before looking for the dots, so that trailing spaces don't hide them, and again afterwards
// for a space in front of them: " &Help ... " becomes "Help".
QString PlainButtonText(const QString& text) {
  QString plain = text;
  plain.remove(QLatin1Char('&'));
  plain = plain.trimmed();
  if (plain.endsWith(QLatin1String("...")))
    plain.chop(3);
  return plain.trimmed();
}

// The whole text has to match, in any case of letters: "ok" gets a glyph, "OK to all" does not. A
// translated text finds nothing here and is left to the id.
TGlyph GlyphForText(const QString& text) {
  const QString plain = PlainButtonText(text);
  if (plain.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0)
    return TGlyph::Ok;
  if (plain.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
    return TGlyph::Cancel;
  if (plain.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
    return TGlyph::Yes;
  if (plain.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
    return TGlyph::No;
  if (plain.compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0)
    return TGlyph::Help;
  return TGlyph::None;
}

// 1, 2, 6 and 7 are the standard Windows ids of the OK, Cancel, Yes and No buttons.
TGlyph GlyphForId(int id) {
  switch (id) {
    case 1: return TGlyph::Ok;
    case 2: return TGlyph::Cancel;
    case 6: return TGlyph::Yes;
    case 7: return TGlyph::No;
    case HelpCommand: return TGlyph::Help;
    default: return TGlyph::None;
  }
}

// Round caps reach half the pen width beyond the end points, so the helpers keep their points that
// far inside the box.
QPen GlyphPen(const QColor& color, qreal width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Also draws the mark of the check boxes. In a box of 16 the strokes run from (1.9, 8.8) down to
// (6.4, 13.1) and up to (14.4, 2.9).
void DrawTick(QPainter& painter, const QRectF& box, const QColor& color, qreal width) {
  QPainterPath tick;
  tick.moveTo(box.left() + box.width() * 0.12, box.top() + box.height() * 0.55);
  tick.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.82);
  tick.lineTo(box.left() + box.width() * 0.90, box.top() + box.height() * 0.18);
  painter.setPen(GlyphPen(color, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

void DrawCross(QPainter& painter, const QRectF& box, const QColor& color, qreal width) {
  const QRectF inner = box.adjusted(box.width() * 0.18, box.height() * 0.18,
                                    -box.width() * 0.18, -box.height() * 0.18);
  painter.setPen(GlyphPen(color, width));
  painter.drawLine(inner.topLeft(), inner.bottomRight());
  painter.drawLine(inner.topRight(), inner.bottomLeft());
}

void DrawNoEntry(QPainter& painter, const QRectF& box, const QColor& color, qreal width) {
  // The pen is centred on the outline, so an inset of the full width keeps the ring's outer half
  // inside the box.
  const QRectF ring = box.adjusted(width, width, -width, -width);
  painter.setPen(GlyphPen(color, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ring);
  const QPointF centre = ring.center();
  // The bar goes this far both across and up, which puts its ends at about 0.35 * 1.41 = 0.49 of
  // the ring's width from the centre, just about on the ring itself.
  const qreal reach = ring.width() * 0.35;
  painter.drawLine(QPointF(centre.x() - reach, centre.y() + reach),
                   QPointF(centre.x() + reach, centre.y() - reach));
}

void DrawQuestion(QPainter& painter, const QRectF& box, const QColor& color, qreal width) {
  const qreal w = box.width();
  const qreal h = box.height();
  QPainterPath hook;
  // The first curve goes over the top from left to right, the second bends back to the middle and
  // ends at 0.68 of the height, above the dot.
  hook.moveTo(box.left() + w * 0.25, box.top() + h * 0.32);
  hook.cubicTo(box.left() + w * 0.25, box.top() + h * 0.02, box.left() + w * 0.80,
               box.top() + h * 0.02, box.left() + w * 0.75, box.top() + h * 0.32);
  hook.cubicTo(box.left() + w * 0.72, box.top() + h * 0.50, box.left() + w * 0.50,
               box.top() + h * 0.48, box.left() + w * 0.50, box.top() + h * 0.68);
  painter.setPen(GlyphPen(color, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);
  // Without a pen the dot is exactly as wide as computed; an outline would make it larger.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  const qreal dot = width * 1.2;
  painter.drawEllipse(QPointF(box.left() + w * 0.50, box.top() + h * 0.88), dot / 2, dot / 2);
}

QColor GlyphColor(TGlyph glyph) {
  switch (glyph) {
    case TGlyph::Ok:
    case TGlyph::Yes: return QColor(0, 128, 0);
    case TGlyph::Cancel:
    case TGlyph::No: return QColor(192, 0, 0);
    case TGlyph::Help: return QColor(0, 0, 160);
    case TGlyph::None: break;
  }
  return BorColor::Text();
}

}  // namespace

// Roles not set here, such as the background of entry fields and the selection colours, keep their
// values from base.
QPalette BorlandPalette(const QPalette& base) {
  QPalette palette = base;
  palette.setColor(QPalette::Window, BorColor::Face());
  palette.setColor(QPalette::Button, BorColor::Face());
  palette.setColor(QPalette::WindowText, BorColor::Text());
  palette.setColor(QPalette::ButtonText, BorColor::Text());
  palette.setColor(QPalette::Light, BorColor::Light());
  palette.setColor(QPalette::Midlight, QColor(223, 223, 223));
  palette.setColor(QPalette::Mid, QColor(160, 160, 160));
  palette.setColor(QPalette::Dark, BorColor::Shadow());
  palette.setColor(QPalette::Shadow, BorColor::Frame());
  // The calls above set a role for all colour groups at once, so the disabled colours must come
  // after them or they would be overwritten.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, BorColor::GreyText());
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, BorColor::GreyText());
  palette.setColor(QPalette::Disabled, QPalette::Text, BorColor::GreyText());
  return palette;
}

void DrawBevel(QPainter& painter, const QRect& rect, TBevel bevel, int width) {
  const QColor topLeft = bevel == TBevel::Raised ? BorColor::Light() : BorColor::Shadow();
  const QColor bottomRight = bevel == TBevel::Raised ? BorColor::Shadow() : BorColor::Light();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < width; ++i) {
    const QRect r = rect.adjusted(i, i, -i, -i);
    // A ring under two pixels in either direction is not drawn, so a thin rectangle gets fewer
    // rings than asked for: at a height of 3 the second ring would be 1 high and is left out.
    if (r.width() < 2 || r.height() < 2)
      break;
    painter.setPen(topLeft);
    // The top and left lines stop one pixel short, which leaves the top right and bottom left
    // corners to the other colour.
    painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    painter.setPen(bottomRight);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
  }
  painter.restore();
}

void DrawDialogFace(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.fillRect(rect, BorColor::Face());
  // A sparse grid of lighter dots keeps large grey areas from looking flat, as on the
  // textured dialogs of the look, without disturbing the text drawn over it.
  painter.setPen(QColor(200, 200, 200));
  for (int y = rect.top() + 2; y < rect.bottom() - 1; y += 4) {
    // Every other row is moved by two pixels, so the dots are staggered: columns 2, 6, 10 in one
    // row and 4, 8, 12 in the next.
    const int shift = ((y - rect.top()) / 4) % 2 == 0 ? 0 : 2;
    for (int x = rect.left() + 2 + shift; x < rect.right() - 1; x += 4)
      painter.drawPoint(x, y);
  }
  painter.restore();
  DrawBevel(painter, rect, TBevel::Raised, 2);
}

void DrawDip(QPainter& painter, const QRect& rect, TDip direction, TBevel bevel) {
  const QColor first = bevel == TBevel::Recessed ? BorColor::Shadow() : BorColor::Light();
  const QColor second = bevel == TBevel::Recessed ? BorColor::Light() : BorColor::Shadow();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (direction == TDip::Horizontal) {
    // Centres the pair of lines: a height of 20 puts them in rows 9 and 10, a height of 2 in rows
    // 0 and 1.
    const int y = rect.top() + (rect.height() - 2) / 2;
    painter.setPen(first);
    painter.drawLine(rect.left(), y, rect.right(), y);
    painter.setPen(second);
    painter.drawLine(rect.left(), y + 1, rect.right(), y + 1);
  } else {
    const int x = rect.left() + (rect.width() - 2) / 2;
    painter.setPen(first);
    painter.drawLine(x, rect.top(), x, rect.bottom());
    painter.setPen(second);
    painter.drawLine(x + 1, rect.top(), x + 1, rect.bottom());
  }
  painter.restore();
}

// The text wins over the id: a button with id 1 gets the Yes glyph when it reads "Yes", but the OK
// glyph when it reads "Save".
TGlyph GlyphFor(int id, const QString& text) {
  const TGlyph byText = GlyphForText(text);
  return byText != TGlyph::None ? byText : GlyphForId(id);
}

void DrawGlyph(QPainter& painter, const QRect& box, TGlyph glyph, bool enabled) {
  if (glyph == TGlyph::None || box.width() < 4 || box.height() < 4)
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF area(box);
  // A sixth of the box, about 2.7 pixels at 16; boxes under 9 pixels get the minimum of 1.5.
  const qreal width = qMax<qreal>(1.5, area.width() / 6.0);
  const QColor color = enabled ? GlyphColor(glyph) : BorColor::GreyText();
  switch (glyph) {
    case TGlyph::Ok:
    case TGlyph::Yes: DrawTick(painter, area, color, width); break;
    case TGlyph::Cancel: DrawCross(painter, area, color, width); break;
    // A thinner pen keeps the space between ring and bar open.
    case TGlyph::No: DrawNoEntry(painter, area, color, width * 0.8); break;
    case TGlyph::Help: DrawQuestion(painter, area, color, width); break;
    case TGlyph::None: break;
  }
  painter.restore();
}

void DrawCheckMark(QPainter& painter, const QRect& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Slightly heavier than a button glyph for its size: 1.8 pixels in a box of 9.
  DrawTick(painter, QRectF(box), color, qMax<qreal>(1.5, box.width() / 5.0));
  painter.restore();
}

void DrawFocusFrame(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(BorColor::Frame());
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // With a pen of one pixel drawRect covers one column and one row more than the rectangle's size,
  // so the rectangle is made smaller to keep the frame inside rect.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}
