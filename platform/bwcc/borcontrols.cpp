// The Borland-look controls, each drawn entirely by its own paint handler.
#include "borcontrols.h"

#include <QPainter>
#include <QPolygon>

#include "borpaint.h"
#include "borstyles.h"
#include "user/codepage.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

// Check boxes and radio buttons use these same flags both to draw the label and to measure it for
// the focus frame, so the frame lands where the text is.
constexpr int TextFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic;

QString TemplateText(const TControlTemplate& control) { return ToQString(control.Text); }

// Gives the text as the user sees it, for measuring and for the empty test. Doubled ampersands are
// parked as \x01 first, since the plain removal would take them too: "&Save && Exit" becomes
// "&Save \x01 Exit", then "Save \x01 Exit", then "Save & Exit".
QString WithoutMnemonics(QString text) {
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Text of a control at rect, etched when the control is disabled.
void DrawControlText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                     bool enabled) {
  // The light copy, one pixel down and right, must go first so that the grey text lands on top of
  // it and only its rim shows.
  if (!enabled) {
    painter.setPen(BorColor::Light());
    painter.drawText(rect.translated(1, 1), flags, text);
  }
  painter.setPen(enabled ? BorColor::Text() : BorColor::GreyText());
  painter.drawText(rect, flags, text);
}

// Box of a check box or radio button: a square at the left edge, centred vertically.
QRect IndicatorBox(const QWidget& widget) {
  // The box follows the font but stays between 10 and 14 pixels: a font height of 15 gives 13, a
  // height of 20 gives 14.
  const int side = qBound(10, widget.fontMetrics().height() - 2, 14);
  return QRect(0, (widget.height() - side) / 2, side, side);
}

QRect LabelRect(const QWidget& widget, const QRect& box) {
  // QRect::right() is the last column inside the box, so a 13 pixel box ends at 12 and the label
  // starts at 18, leaving five free columns. The width taken off matches, so the label ends at the
  // widget's right edge.
  return QRect(box.right() + 6, 0, widget.width() - box.right() - 6, widget.height());
}

void DrawLabelFocus(QPainter& painter, const QWidget& widget, const QRect& label,
                    const QString& text) {
  if (!widget.hasFocus() || text.isEmpty())
    return;
  const QRect used = widget.fontMetrics().boundingRect(label, TextFlags, WithoutMnemonics(text));
  // Clipping to the widget keeps the frame's right side visible when a long label fills the whole
  // width.
  DrawFocusFrame(painter, used.adjusted(-2, 0, 2, 0).intersected(widget.rect()));
}

// Only the manual kinds wait for the program; a library button of any other kind toggles
// itself, as the window layer treats these classes when the library is not loaded.
TToggle ToggleOf(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_3STATE || kind == BS_RADIOBUTTON ? TToggle::Manual
                                                                             : TToggle::Automatic;
}

// Shared last step of the factories. A new widget starts enabled, so only the disabled style needs
// an action here.
void ApplyCommonStyle(QWidget& widget, const TControlTemplate& control, const QRect& pixels) {
  widget.setGeometry(pixels);
  if (control.Style & WS_DISABLED)
    widget.setEnabled(false);
}

// The points run top, right, bottom, left, and the radio button's paint handler picks its edges by
// these indexes, so the order must not change.
QPolygon Diamond(const QRect& box) {
  const int midX = box.left() + box.width() / 2;
  const int midY = box.top() + box.height() / 2;
  QPolygon diamond;
  diamond << QPoint(midX, box.top()) << QPoint(box.right(), midY) << QPoint(midX, box.bottom())
          << QPoint(box.left(), midY);
  return diamond;
}


// The outline and bevel of a push button; gives the area left for glyph and text.
QRect DrawButtonFrame(QPainter& painter, const QRect& rect, int outline, bool pressed) {
  // Filling everything first gives the corner pixels, which the outline skips, the face colour.
  painter.fillRect(rect, BorColor::Face());
  // The outline leaves the corner pixels out, which rounds the button off.
  for (int i = 0; i < outline; ++i) {
    const QRect r = rect.adjusted(i, i, -i, -i);
    painter.fillRect(QRect(r.left() + 1, r.top(), r.width() - 2, 1), BorColor::Frame());
    painter.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 2, 1), BorColor::Frame());
    painter.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), BorColor::Frame());
    painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), BorColor::Frame());
  }
  const QRect area = rect.adjusted(outline, outline, -outline, -outline);
  // A raised button gets a bevel two pixels thick, and its content keeps one more pixel free at
  // each side.
  if (!pressed) {
    DrawBevel(painter, area, TBevel::Raised, 2);
    return area.adjusted(3, 2, -3, -2);
  }
  // A pressed button has only a shadow line along the top and left, and its content moves one
  // pixel down and right, so glyph and text follow the press.
  painter.setPen(BorColor::Shadow());
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  return area.adjusted(3, 2, -3, -2).translated(1, 1);
}

}  // namespace

TBorButton::TBorButton(int id, QWidget* parent) : QPushButton(parent), Id(id) {}

// The whole rectangle takes clicks, matching what the paint handler draws instead of the area the
// Qt style would report.
bool TBorButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TBorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The default button, and a button with the focus, carry a doubled black outline.
  const int outline = isDefault() || hasFocus() ? 2 : 1;
  const QRect content = DrawButtonFrame(painter, rect(), outline, isDown() || isChecked());

  // Glyph and text are centred together as one group.
  const TGlyph glyph = GlyphFor(Id, text());
  const QString plain = WithoutMnemonics(text());
  const int textWidth = fontMetrics().horizontalAdvance(plain);
  const int glyphSide = glyph == TGlyph::None ? 0 : qMin(content.height(), 16);
  const int gap = glyphSide > 0 && !plain.isEmpty() ? 5 : 0;
  // Capping the group at the content width keeps its left edge inside the button. With a content
  // width of 100, a 16 pixel glyph, a gap of 5 and 40 pixels of text, the group is 61 wide and
  // starts 19 pixels in.
  const int groupWidth = qMin(content.width(), glyphSide + gap + textWidth);
  const int left = content.left() + (content.width() - groupWidth) / 2;
  if (glyphSide > 0) {
    const QRect glyphBox(left, content.top() + (content.height() - glyphSide) / 2, glyphSide,
                         glyphSide);
    DrawGlyph(painter, glyphBox, glyph, isEnabled());
  }
  // The text gets what glyph and gap leave of the group; the lower bound of zero covers a button
  // too narrow even for those.
  const QRect textRect(left + glyphSide + gap, content.top(),
                       qMax(0, groupWidth - glyphSide - gap), content.height());
  DrawControlText(painter, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text(),
                  isEnabled());
  if (hasFocus() && !plain.isEmpty())
    DrawFocusFrame(painter, textRect.adjusted(-2, 0, 2, 0).intersected(content.adjusted(-1, 0, 1, 0)));
}

TBorCheck::TBorCheck(TToggle toggle, QWidget* parent) : QCheckBox(parent), Toggle(toggle) {}

bool TBorCheck::hitButton(const QPoint& pos) const { return rect().contains(pos); }

// Qt calls this on a click before it emits clicked(), so a manual box still reports the click
// while its state stays as the program set it.
void TBorCheck::nextCheckState() {
  if (Toggle == TToggle::Automatic)
    QCheckBox::nextCheckState();
}

void TBorCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = IndicatorBox(*this);
  painter.fillRect(box, isDown() ? BorColor::Shadow().lighter(140) : BorColor::Face());
  DrawBevel(painter, box, TBevel::Recessed, 2);
  // The inner area clears the two pixel bevel, with one more pixel at the top and left: a 14 pixel
  // box leaves 9 by 9 for the mark.
  const QRect inner = box.adjusted(3, 3, -2, -2);
  const Qt::CheckState state = checkState();
  if (state != Qt::Unchecked) {
    // A partly checked box shows the same mark in grey, as a disabled box does; only a checked,
    // enabled one gets the text colour.
    const bool solid = state == Qt::Checked && isEnabled();
    DrawCheckMark(painter, inner, solid ? BorColor::Text() : BorColor::GreyText());
  }
  const QRect label = LabelRect(*this, box);
  DrawControlText(painter, label, TextFlags, text(), isEnabled());
  DrawLabelFocus(painter, *this, label, text());
}

TBorRadio::TBorRadio(TToggle toggle, QWidget* parent) : QRadioButton(parent), Toggle(toggle) {
  // Qt makes radio buttons exclusive among siblings by default and then refuses to uncheck the
  // checked one. A manual button needs this off so that the program can set and clear each one
  // itself.
  setAutoExclusive(toggle == TToggle::Automatic);
}

bool TBorRadio::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TBorRadio::nextCheckState() {
  if (Toggle == TToggle::Automatic)
    QRadioButton::nextCheckState();
}

void TBorRadio::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QRect box = IndicatorBox(*this);
  // An even box has no middle pixel, so the diamond would lean to one side; 14 is trimmed to 13,
  // which puts the middle at 6 with six pixels on either side.
  if (box.width() % 2 == 0)
    box.adjust(0, 0, -1, -1);
  const QPolygon diamond = Diamond(box);
  // The fill has no pen because the edges are stroked afterwards in two colours.
  painter.setPen(Qt::NoPen);
  painter.setBrush(isDown() ? BorColor::Shadow().lighter(140) : BorColor::Face());
  painter.drawPolygon(diamond);
  // Upper edges in shadow and lower edges in light make the diamond look pressed in.
  QPen shadow(BorColor::Shadow(), 1.5);
  QPen light(BorColor::Light(), 1.5);
  painter.setPen(shadow);
  painter.drawLine(diamond[3], diamond[0]);
  painter.drawLine(diamond[0], diamond[1]);
  painter.setPen(light);
  painter.drawLine(diamond[1], diamond[2]);
  painter.drawLine(diamond[2], diamond[3]);
  if (isChecked()) {
    // Taking the same inset off both sides keeps the width odd and the dot centred: 13 / 4 gives
    // 3, leaving a diamond 7 wide.
    const int inset = box.width() / 4;
    painter.setPen(QPen(isEnabled() ? BorColor::Text() : BorColor::GreyText(), 1.0));
    painter.setBrush(isEnabled() ? BorColor::Text() : BorColor::GreyText());
    painter.drawPolygon(Diamond(box.adjusted(inset, inset, -inset, -inset)));
  }
  // Smoothing serves the slanted edges only and is switched off before the label and its straight
  // focus frame are drawn.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRect label = LabelRect(*this, box);
  DrawControlText(painter, label, TextFlags, text(), isEnabled());
  DrawLabelFocus(painter, *this, label, text());
}

TBorShade::TBorShade(uint32_t kind, QWidget* parent) : QWidget(parent), ShadeKind(kind) {
  // Mouse events pass through to whatever lies beneath, so a panel cannot swallow clicks, and the
  // next line keeps it out of the tab order.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void TBorShade::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A kind not listed here falls to the default and is drawn as a thin recessed panel.
  switch (ShadeKind) {
    case BSS_HDIP: DrawDip(painter, rect(), TDip::Horizontal, TBevel::Recessed); return;
    case BSS_VDIP: DrawDip(painter, rect(), TDip::Vertical, TBevel::Recessed); return;
    case BSS_HBUMP: DrawDip(painter, rect(), TDip::Horizontal, TBevel::Raised); return;
    case BSS_VBUMP: DrawDip(painter, rect(), TDip::Vertical, TBevel::Raised); return;
    case BSS_RGROUP: DrawBevel(painter, rect(), TBevel::Raised, 1); return;
    default: DrawBevel(painter, rect(), TBevel::Recessed, 1); return;
  }
}

// As in the other factories, the widget is created with its parent, which by Qt's rules deletes
// it.
QWidget* MakeBorButton(const TControlTemplate& control, QWidget* parent, const QRect& pixels) {
  auto* button = new TBorButton(control.Id, parent);
  button->setText(TemplateText(control));
  // The button type is a number in the low style bits, not a flag, so it is masked out and
  // compared as a whole.
  button->setDefault((control.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  ApplyCommonStyle(*button, control, pixels);
  return button;
}

QWidget* MakeBorCheck(const TControlTemplate& control, QWidget* parent, const QRect& pixels) {
  const uint32_t kind = control.Style & BS_TYPEMASK;
  auto* check = new TBorCheck(ToggleOf(kind), parent);
  check->setText(TemplateText(control));
  check->setCheckable(true);
  // The manual three-state kind needs this too, so that the program can set the partly checked
  // state.
  check->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
  ApplyCommonStyle(*check, control, pixels);
  return check;
}

QWidget* MakeBorRadio(const TControlTemplate& control, QWidget* parent, const QRect& pixels) {
  const uint32_t kind = control.Style & BS_TYPEMASK;
  auto* radio = new TBorRadio(ToggleOf(kind), parent);
  radio->setCheckable(true);
  radio->setText(TemplateText(control));
  ApplyCommonStyle(*radio, control, pixels);
  return radio;
}

QWidget* MakeBorShade(const TControlTemplate& control, QWidget* parent, const QRect& pixels) {
  // The mask strips the other style bits, since the paint handler compares the stored kind as a
  // whole.
  auto* shade = new TBorShade(control.Style & BSS_KINDMASK, parent);
  ApplyCommonStyle(*shade, control, pixels);
  // Panels stay behind the controls they group, whatever the template's order.
  shade->lower();
  return shade;
}
