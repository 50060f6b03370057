// The STATIC class: texts, icons, frames and filled rectangles.
#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include "user/accessible.h"
#include "user/codepage.h"
#include "controlkinds.h"
#include "user/icons.h"
#include "mnemonic.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

constexpr const char* OneLineProperty = "koplmateOneLine";
constexpr const char* TemplateRectProperty = "koplmateTemplateRect";

QWidget* MakeStatic(const TControlTemplate& control, QWidget* dialog) {
  uint32_t kind = control.Style & SS_TYPEMASK;
  if (kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME) {
    auto* frame = new QFrame(dialog);
    bool isFrame = kind >= SS_BLACKFRAME;
    frame->setFrameShape(isFrame ? QFrame::Box : QFrame::NoFrame);
    if (!isFrame) {
      frame->setAutoFillBackground(true);
      QPalette palette = frame->palette();
      QColor colour = kind == SS_BLACKRECT ? Qt::black
                      : kind == SS_GRAYRECT ? QColor(128, 128, 128) : Qt::white;
      palette.setColor(QPalette::Window, colour);
      frame->setPalette(palette);
    }
    return frame;
  }
  auto* label = new QLabel(dialog);
  label->setFocusPolicy(Qt::NoFocus);
  label->setTextFormat(Qt::PlainText);
  if (kind == SS_ICON) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
  }
  Qt::Alignment horizontal = kind == SS_CENTER ? Qt::AlignHCenter
                             : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(horizontal | Qt::AlignTop);
  const bool wraps = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
  const bool oneLine = kind == SS_LEFTNOWORDWRAP ||
                       (wraps && control.Cy > 0 && control.Cy < 16);  // 8 units are one line
  label->setWordWrap(wraps && !oneLine);
  if (oneLine) label->setProperty(OneLineProperty, true);
  return label;
}

// One-line statics: the text never wraps. A text wider than its control first takes the
// free room beside it on its row (never beyond the panel or dialog around it, never over
// another control); what still does not fit is shortened. A DOS path loses directories in
// its middle and keeps its drive, its first directory and its file name; any other text
// first loses its runs of blanks, then the end of all but its last two words, so that a
// figure and its unit stay whole. A shortened text, and every path, has the whole text as
// its accessible name and its tooltip.

bool IsDosPath(const QString& text) {
  return text.size() >= 3 && text[0].isLetter() && text[0].unicode() < 128 &&
         text[1] == QLatin1Char(':') && text[2] == QLatin1Char('\\');
}

bool Fits(const QFontMetrics& metrics, const QString& text, int width) {
  return metrics.horizontalAdvance(text) <= width;
}

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
  const QString ellipsis = QStringLiteral("...");
  const QStringList parts = path.split(QLatin1Char('\\'));
  const int count = static_cast<int>(parts.size());
  if (count >= 4 && !parts.last().isEmpty()) {
    const QString head = parts[0] + QLatin1Char('\\') + parts[1] + QLatin1Char('\\') + ellipsis;
    // Keep as many of the directories before the file name as fit.
    for (int kept = count - 4; kept >= 0; --kept) {
      QString candidate = head;
      for (int i = count - 1 - kept; i < count; ++i) candidate += QLatin1Char('\\') + parts[i];
      if (Fits(metrics, candidate, width)) return candidate;
    }
  }
  if (count >= 3 && !parts.last().isEmpty()) {
    const QString candidate = parts[0] + QLatin1Char('\\') + ellipsis + QLatin1Char('\\') + parts.last();
    if (Fits(metrics, candidate, width)) return candidate;
  }
  return metrics.elidedText(path, Qt::ElideLeft, width);
}

QString ShortenText(const QString& text, const QFontMetrics& metrics, int width) {
  QString single = text.simplified();
  if (Fits(metrics, single, width)) return single;
  QStringList words = single.split(QLatin1Char(' '));
  if (words.size() < 3) return metrics.elidedText(single, Qt::ElideMiddle, width);
  const QString tail = QLatin1Char(' ') + words[words.size() - 2] + QLatin1Char(' ') + words.last();
  words.resize(words.size() - 2);
  const int room = width - metrics.horizontalAdvance(tail);
  const QString head = room > 0 ? metrics.elidedText(words.join(QLatin1Char(' ')), Qt::ElideRight, room)
                                : QString();
  if (head.isEmpty()) return metrics.elidedText(single, Qt::ElideLeft, width);
  return head + tail;
}

// The widest span, around the control's own rectangle, that its row leaves free.
QRect FreeRow(QLabel* label, const QRect& own) {
  QWidget* dialog = label->parentWidget();
  if (!dialog) return own;
  constexpr int Gap = 2;
  int left = Gap;
  int right = dialog->width() - 1 - Gap;
  for (QWidget* other : ChildWindowsOf(dialog)) {
    if (other == label || other->isHidden()) continue;
    const QRect r = other->geometry();
    if (r.contains(own)) {  // a panel or group around the text
      left = std::max(left, r.left() + Gap);
      right = std::min(right, r.right() - Gap);
      continue;
    }
    if (r.bottom() < own.top() || r.top() > own.bottom()) continue;
    if (r.right() < own.left()) left = std::max(left, r.right() + 1 + Gap);
    else if (r.left() > own.right()) right = std::min(right, r.left() - 1 - Gap);
  }
  return QRect(QPoint(std::min(left, own.left()), own.top()),
               QPoint(std::max(right, own.right()), own.bottom()));
}

// Places and shortens the shown text of a one-line static; text is what it shows whole.
void FitOneLine(QLabel* label, const QString& text) {
  QVariant saved = label->property(TemplateRectProperty);
  if (!saved.isValid()) {
    label->setProperty(TemplateRectProperty, label->geometry());
    saved = label->geometry();
  }
  const QRect own = saved.toRect();
  const QFontMetrics metrics = label->fontMetrics();
  const int advance = metrics.horizontalAdvance(text);
  const int wanted = advance + 1;
  QRect place = own;
  if (wanted > own.width()) {
    const QRect row = FreeRow(label, own);
    const Qt::Alignment alignment = label->alignment() & Qt::AlignHorizontal_Mask;
    if (alignment == Qt::AlignHCenter) {
      const int centre = own.left() + own.width() / 2;
      const int half = std::min({centre - row.left(), row.right() - centre, (wanted + 1) / 2});
      place = QRect(centre - half, own.top(), 2 * half, own.height()).united(own);
    } else if (alignment == Qt::AlignRight) {
      place.setLeft(std::max(row.left(), own.right() + 1 - wanted));
    } else {
      place.setRight(std::min(row.right(), own.left() + wanted - 1));
    }
  }
  label->setGeometry(place);
  const int width = place.width() - 1;
  QString shown = text;
  // Whether the whole text fits, from the one measure of it above.
  if (advance > width) {
    shown = IsDosPath(text) ? ShortenPath(text, metrics, width) : ShortenText(text, metrics, width);
  }
  label->setText(shown);
  const bool whole = shown == text;
  const QString full = whole && !IsDosPath(text) ? QString() : text;
  label->setToolTip(full);
  label->setAccessibleName(full);
}


// An icon static shows the icon the template names, at its own size.
bool ShowIcon(QWidget* widget, TWindowRecord& record, const TControlTemplate& control,
              const QRect& pixels) {
  auto* label = qobject_cast<QLabel*>(widget);
  if (!label || (record.Style & SS_TYPEMASK) != SS_ICON) return false;
  QPixmap pixmap = LoadIconPixmap(control.Text);
  label->setPixmap(pixmap);
  label->resize(pixmap.isNull() ? QSize(32, 32) : pixmap.size());
  label->move(pixels.topLeft());
  record.Text = ToQString(control.Text);
  return true;
}

bool SetStaticText(QWidget* widget, TWindowRecord& record, const QString& text) {
  auto* label = qobject_cast<QLabel*>(widget);
  if (!label) return false;
  if (!label->pixmap().isNull()) return true;
  if (record.Style & SS_NOPREFIX) {
    label->setText(text);
  } else if (label->buddy()) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  } else {
    label->setText(WithoutMnemonic(text));
  }
  if (IsOneLineStatic(label)) FitOneLine(label, label->text());
  LabelTextChanged(label);
  return true;
}

}  // namespace

const TBuiltInClass StaticClass = {.Name = "STATIC",
                                   .Make = MakeStatic,
                                   .ShowTemplate = ShowIcon,
                                   .SetText = SetStaticText};

bool IsOneLineStatic(QWidget* control) {
  return qobject_cast<QLabel*>(control) && control->property(OneLineProperty).toBool();
}
