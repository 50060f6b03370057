// The standard control kinds on Qt widgets, and their messages.
#include "platform/user/controls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/user/accessible.h"
#include "platform/user/codepage.h"
#include "platform/user/customclasses.h"
#include "platform/user/icons.h"
#include "platform/user/mnemonic.h"
#include "platform/user/resourcetypes.h"
#include "platform/user/windefs.h"
#include "platform/user/windowrecord.h"

namespace {

constexpr int DefaultEditLimit = 30000;
constexpr const char* TypedLimitProperty = "koplmateTypedLimit";

int TypedLimit(const QLineEdit* edit) {
  QVariant limit = edit->property(TypedLimitProperty);
  return limit.isValid() ? limit.toInt() : DefaultEditLimit;
}

// What may be typed never exceeds the limit, nor the text already there.
void FitLimitToText(QLineEdit* edit) {
  edit->setMaxLength(std::max(TypedLimit(edit), static_cast<int>(edit->text().size())));
}

void SetTypedLimit(QLineEdit* edit, int limit) {
  edit->setProperty(TypedLimitProperty, limit);
  FitLimitToText(edit);
}
constexpr const char* PriorCheckProperty = "koplmatePriorCheck";
constexpr const char* OneLineProperty = "koplmateOneLine";
constexpr const char* TemplateRectProperty = "koplmateTemplateRect";

std::string Upper(const char* text) {
  std::string result = text ? text : "";
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

uint32_t ButtonKind(QWidget* control) {
  TWindowRecord* record = RecordOf(control);
  return record ? (record->Style & BS_TYPEMASK) : 0;
}

uint32_t StyleOf(QWidget* control) {
  TWindowRecord* record = RecordOf(control);
  return record ? record->Style : 0;
}

bool IsManualButton(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_RADIOBUTTON || kind == BS_3STATE;
}

// The sort order of sorted lists: byte order with the letters A to Z folded.
int CompareFolded(const QString& a, const QString& b) {
  std::string left = Upper(ToAnsi(a).c_str());
  std::string right = Upper(ToAnsi(b).c_str());
  return left.compare(right);
}

int SortedPosition(const QStringList& items, const QString& text) {
  int position = 0;
  while (position < items.size() && CompareFolded(items[position], text) <= 0) ++position;
  return position;
}

QStringList ItemsOf(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
  return items;
}

QStringList ItemsOf(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
  return items;
}

int CopyItemText(const QString& text, LPARAM buffer) {
  std::string bytes = ToAnsi(text);
  if (buffer) std::memcpy(reinterpret_cast<char*>(buffer), bytes.c_str(), bytes.size() + 1);
  return static_cast<int>(bytes.size());
}

QString TextArgument(LPARAM lParam) { return ToQString(reinterpret_cast<const char*>(lParam)); }

int IndexArgument(WPARAM wParam) { return static_cast<int>(static_cast<intptr_t>(wParam)); }

void CheckButton(QAbstractButton* button, unsigned state) {
  QSignalBlocker blocker(button);
  if (auto* box = qobject_cast<QCheckBox*>(button); box && box->isTristate()) {
    box->setCheckState(state == 2 ? Qt::PartiallyChecked
                                  : (state ? Qt::Checked : Qt::Unchecked));
    return;
  }
  button->setChecked(state != 0);
}

unsigned CheckOf(QAbstractButton* button) {
  if (auto* box = qobject_cast<QCheckBox*>(button); box && box->isTristate()) {
    return box->checkState() == Qt::PartiallyChecked ? 2 : (box->isChecked() ? 1 : 0);
  }
  return button->isChecked() ? 1 : 0;
}

// After Qt's own toggle: the kind decides the state the click leaves.
void ButtonClicked(QAbstractButton* button) {
  uint32_t kind = ButtonKind(button);
  if (IsManualButton(kind)) {
    CheckButton(button, button->property(PriorCheckProperty).toUInt());
  } else if (kind == BS_AUTORADIOBUTTON) {
    CheckButton(button, 1);
    for (QWidget* other : GroupOf(button)) {
      if (other != button && IsRadioButton(other)) {
        CheckButton(static_cast<QAbstractButton*>(other), 0);
      }
    }
  }
  NotifyParent(button, BN_CLICKED);
}

void WireButton(QAbstractButton* button, uint32_t style) {
  uint32_t kind = style & BS_TYPEMASK;
  bool checkable = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
  button->setCheckable(checkable);
  button->setAutoExclusive(false);
  if (auto* push = qobject_cast<QPushButton*>(button)) {
    push->setAutoDefault(true);
    push->setDefault(kind == BS_DEFPUSHBUTTON);
  }
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
  }
  QObject::connect(button, &QAbstractButton::pressed, button, [button] {
    button->setProperty(PriorCheckProperty, CheckOf(button));
  });
  QObject::connect(button, &QAbstractButton::clicked, button, [button] { ButtonClicked(button); });
}

QWidget* MakeButton(const TControlTemplate& control, QWidget* dialog) {
  uint32_t kind = control.Style & BS_TYPEMASK;
  if (kind == BS_GROUPBOX) {
    auto* group = new QGroupBox(dialog);
    group->setFocusPolicy(Qt::NoFocus);
    return group;
  }
  if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
      kind == BS_AUTO3STATE) {
    return new QCheckBox(dialog);
  }
  if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) return new QRadioButton(dialog);
  return new QPushButton(dialog);
}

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
  const int wanted = metrics.horizontalAdvance(text) + 1;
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
  if (!Fits(metrics, text, width)) {
    shown = IsDosPath(text) ? ShortenPath(text, metrics, width) : ShortenText(text, metrics, width);
  }
  label->setText(shown);
  const bool whole = shown == text;
  const QString full = whole && !IsDosPath(text) ? QString() : text;
  label->setToolTip(full);
  label->setAccessibleName(full);
}

bool IsOneLineStatic(QLabel* label) { return label->property(OneLineProperty).toBool(); }

QWidget* MakeEdit(const TControlTemplate& control, QWidget* dialog) {
  auto* edit = new QLineEdit(dialog);
  edit->setFrame((control.Style & WS_BORDER) != 0);
  SetTypedLimit(edit, DefaultEditLimit);
  // The limit holds for typing only: a longer text the program put there stays whole, and
  // the person may shorten it but not lengthen it.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString&) {
    FitLimitToText(edit);
  });
  edit->setReadOnly((control.Style & ES_READONLY) != 0);
  if (control.Style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  uint32_t alignment = control.Style & (ES_CENTER | ES_RIGHT);
  edit->setAlignment(alignment == ES_CENTER ? Qt::AlignHCenter
                     : alignment == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
  if (control.Style & (ES_UPPERCASE | ES_LOWERCASE)) {
    bool upper = (control.Style & ES_UPPERCASE) != 0;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& text) {
      int cursor = edit->cursorPosition();
      edit->setText(upper ? text.toUpper() : text.toLower());
      edit->setCursorPosition(cursor);
    });
  }
  return edit;
}

// Qt reports a double click only on the item its latest press went to, and otherwise takes
// the double click for a press. A list box reports every double click on an item: the item
// becomes the selection, and the parent hears of the double click.
class TListDoubleClicks : public QObject {
 public:
  TListDoubleClicks(QListWidget* list, bool notify) : QObject(list), List(list), Notify(notify) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    QListWidgetItem* item = List->itemAt(mouse->position().toPoint());
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return false;
    List->setCurrentItem(item);
    if (Notify) NotifyParent(List, LBN_DBLCLK);
    return true;
  }

 private:
  QListWidget* List;
  bool Notify;
};

QWidget* MakeListBox(const TControlTemplate& control, QWidget* dialog) {
  auto* list = new QListWidget(dialog);
  list->setSelectionMode(control.Style & LBS_MULTIPLESEL ? QAbstractItemView::MultiSelection
                         : control.Style & LBS_EXTENDEDSEL ? QAbstractItemView::ExtendedSelection
                                                           : QAbstractItemView::SingleSelection);
  list->setFrameShape((control.Style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  list->setUniformItemSizes(true);
  if (!(control.Style & WS_VSCROLL)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bool notify = (control.Style & LBS_NOTIFY) != 0;
  QObject::connect(list, &QListWidget::currentRowChanged, list, [list, notify] {
    if (notify) NotifyParent(list, LBN_SELCHANGE);
  });
  list->viewport()->installEventFilter(new TListDoubleClicks(list, notify));
  return list;
}

QWidget* MakeComboBox(const TControlTemplate& control, QWidget* dialog) {
  auto* combo = new QComboBox(dialog);
  uint32_t kind = control.Style & 0x3;
  combo->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  combo->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                   [combo] { NotifyParent(combo, CBN_SELCHANGE); });
  return combo;
}

// The plain kind that stands in for a library class that is not loaded.
QWidget* MakeFallback(const TControlTemplate& control, QWidget* dialog, uint32_t& style) {
  std::string name = Upper(control.ClassName);
  if (name == "BORBTN") return MakeButton(control, dialog);
  if (name == "BORCHECK") {
    if ((style & BS_TYPEMASK) != BS_CHECKBOX) style = (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
    return new QCheckBox(dialog);
  }
  if (name == "BORRADIO") {
    if ((style & BS_TYPEMASK) != BS_RADIOBUTTON) {
      style = (style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON;
    }
    return new QRadioButton(dialog);
  }
  auto* frame = new QFrame(dialog);
  frame->setFocusPolicy(Qt::NoFocus);
  if (name == "BORSHADE") frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return frame;
}

QWidget* MakeWidget(const TControlTemplate& control, QWidget* dialog, const QRect& pixels,
                    uint32_t& style) {
  std::string name = Upper(control.ClassName);
  if (name == "BUTTON") return MakeButton(control, dialog);
  if (name == "STATIC") return MakeStatic(control, dialog);
  if (name == "EDIT") return MakeEdit(control, dialog);
  if (name == "LISTBOX") return MakeListBox(control, dialog);
  if (name == "COMBOBOX") return MakeComboBox(control, dialog);
  if (TControlFactory factory = FindControlFactory(control.ClassName)) {
    if (QWidget* widget = factory(control, dialog, pixels)) return widget;
  }
  return MakeFallback(control, dialog, style);
}

// Combo boxes show their edit line; the template's height includes the dropped list.
QRect VisibleRect(QWidget* widget, const QRect& pixels) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (!combo) return pixels;
  int height = std::min(pixels.height(), combo->sizeHint().height());
  int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
  combo->setMaxVisibleItems(std::max(1, (pixels.height() - height) / itemHeight));
  return QRect(pixels.x(), pixels.y(), pixels.width(), height);
}

bool ButtonMessage(QAbstractButton* button, unsigned message, WPARAM wParam, LRESULT& result) {
  if (message == BM_GETCHECK) {
    result = button->isCheckable() ? CheckOf(button) : 0;
    return true;
  }
  if (message == BM_SETCHECK) {
    if (button->isCheckable()) CheckButton(button, static_cast<unsigned>(wParam));
    result = 0;
    return true;
  }
  // Pressed as a click would: the kind decides the check state and the dialog hears of it.
  if (message == BM_CLICK) {
    if (button->isEnabled()) button->click();
    result = 0;
    return true;
  }
  return false;
}

bool EditMessage(QLineEdit* edit, unsigned message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  if (message == EM_LIMITTEXT) {
    int limit = static_cast<int>(wParam);
    SetTypedLimit(edit, limit <= 0 ? DefaultEditLimit : std::min(limit, 32767));
    result = 0;
    return true;
  }
  if (message == EM_SETSEL) {
    int length = static_cast<int>(edit->text().size());
    int start = static_cast<int>(wParam);
    int end = static_cast<int>(lParam);
    if (start < 0) {
      edit->deselect();
    } else {
      if (end < 0 || end > length) end = length;
      start = std::min(start, length);
      if (end < start) std::swap(start, end);
      edit->setSelection(start, end - start);
    }
    result = 1;
    return true;
  }
  return false;
}

bool ListMessage(QListWidget* list, unsigned message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  QSignalBlocker blocker(list);
  int index = IndexArgument(wParam);
  bool sorted = (StyleOf(list) & LBS_SORT) != 0;
  switch (message) {
    case LB_ADDSTRING: {
      QString text = TextArgument(lParam);
      int position = sorted ? SortedPosition(ItemsOf(list), text) : list->count();
      list->insertItem(position, text);
      result = position;
      return true;
    }
    case LB_INSERTSTRING: {
      if (index > list->count()) { result = LB_ERR; return true; }
      int position = index < 0 ? list->count() : index;
      list->insertItem(position, TextArgument(lParam));
      result = position;
      return true;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= list->count()) { result = LB_ERR; return true; }
      delete list->takeItem(index);
      result = list->count();
      return true;
    case LB_RESETCONTENT:
      list->clear();
      result = 0;
      return true;
    case LB_GETCOUNT:
      result = list->count();
      return true;
    case LB_GETCURSEL: {
      QList<QListWidgetItem*> selected = list->selectedItems();
      result = selected.isEmpty() ? LB_ERR : list->row(selected.first());
      return true;
    }
    case LB_SETCURSEL:
      if (index < 0 || index >= list->count()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        result = LB_ERR;
        return true;
      }
      list->setCurrentRow(index);
      list->scrollToItem(list->item(index));
      result = index;
      return true;
    case LB_GETTEXT:
      if (index < 0 || index >= list->count()) { result = LB_ERR; return true; }
      result = CopyItemText(list->item(index)->text(), lParam);
      return true;
    case LB_GETTEXTLEN:
      if (index < 0 || index >= list->count()) { result = LB_ERR; return true; }
      result = static_cast<LRESULT>(ToAnsi(list->item(index)->text()).size());
      return true;
    default:
      return false;
  }
}

bool ComboMessage(QComboBox* combo, unsigned message, WPARAM wParam, LPARAM lParam,
                  LRESULT& result) {
  QSignalBlocker blocker(combo);
  int index = IndexArgument(wParam);
  bool sorted = (StyleOf(combo) & CBS_SORT) != 0;
  switch (message) {
    case CB_ADDSTRING: {
      QString text = TextArgument(lParam);
      int position = sorted ? SortedPosition(ItemsOf(combo), text) : combo->count();
      int current = combo->currentIndex();
      combo->insertItem(position, text);
      // Qt selects the first item added to an empty box; the platform selects nothing.
      combo->setCurrentIndex(current < 0 ? -1 : (position <= current ? current + 1 : current));
      result = position;
      return true;
    }
    case CB_INSERTSTRING: {
      if (index > combo->count()) { result = CB_ERR; return true; }
      int position = index < 0 ? combo->count() : index;
      int current = combo->currentIndex();
      combo->insertItem(position, TextArgument(lParam));
      combo->setCurrentIndex(current < 0 ? -1 : (position <= current ? current + 1 : current));
      result = position;
      return true;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= combo->count()) { result = CB_ERR; return true; }
      combo->removeItem(index);
      result = combo->count();
      return true;
    case CB_RESETCONTENT:
      combo->clear();
      result = 0;
      return true;
    case CB_GETCOUNT:
      result = combo->count();
      return true;
    case CB_GETCURSEL:
      result = combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
      return true;
    case CB_SETCURSEL:
      if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        result = CB_ERR;
        return true;
      }
      combo->setCurrentIndex(index);
      result = index;
      return true;
    case CB_GETLBTEXT:
      if (index < 0 || index >= combo->count()) { result = CB_ERR; return true; }
      result = CopyItemText(combo->itemText(index), lParam);
      return true;
    case CB_GETLBTEXTLEN:
      if (index < 0 || index >= combo->count()) { result = CB_ERR; return true; }
      result = static_cast<LRESULT>(ToAnsi(combo->itemText(index)).size());
      return true;
    default:
      return false;
  }
}

QWidget* NextFocusable(const std::vector<QWidget*>& controls, size_t from) {
  for (size_t i = from + 1; i < controls.size(); ++i) {
    if (controls[i]->focusPolicy() != Qt::NoFocus) return controls[i];
  }
  return nullptr;
}

}  // namespace

QWidget* CreateControl(const TControlTemplate& control, QWidget* dialog, const QRect& pixels) {
  InstallAccessibleKinds();
  uint32_t style = control.Style;
  QWidget* widget = MakeWidget(control, dialog, pixels, style);
  TWindowRecord& record = EnsureRecord(widget);
  record.Id = control.Id;
  record.ClassName = control.ClassName ? control.ClassName : "";
  record.Style = style;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) WireButton(button, style);
  if (auto* label = qobject_cast<QLabel*>(widget);
      label && (style & SS_TYPEMASK) == SS_ICON && Upper(control.ClassName) == "STATIC") {
    QPixmap pixmap = LoadIconPixmap(control.Text);
    label->setPixmap(pixmap);
    label->resize(pixmap.isNull() ? QSize(32, 32) : pixmap.size());
    label->move(pixels.topLeft());
    record.Text = ToQString(control.Text);
  } else {
    widget->setGeometry(VisibleRect(widget, pixels));
    SetControlText(widget, record, ToQString(control.Text));
  }
  widget->setEnabled(!(style & WS_DISABLED));
  widget->setVisible((style & WS_VISIBLE) != 0);
  return widget;
}

void FinishControls(QWidget* dialog) {
  std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  // Mouse moves reach the window's hit test and cursor messages without a button held.
  dialog->setMouseTracking(true);
  for (QWidget* control : controls) control->setMouseTracking(true);
  QWidget* previous = nullptr;
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* control = controls[i];
    if (qobject_cast<QGroupBox*>(control) || qobject_cast<QFrame*>(control)) {
      if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractItemView*>(control)) {
        control->lower();
      }
    }
    if (auto* label = qobject_cast<QLabel*>(control);
        label && label->pixmap().isNull() && !(RecordOf(label)->Style & SS_NOPREFIX)) {
      label->setBuddy(NextFocusable(controls, i));
      SetControlText(label, *RecordOf(label), RecordOf(label)->Text);
    }
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  // Now that every control has its place, one-line texts see the room their row leaves.
  for (QWidget* control : controls) {
    auto* label = qobject_cast<QLabel*>(control);
    if (label && IsOneLineStatic(label)) SetControlText(label, *RecordOf(label), RecordOf(label)->Text);
  }
  NameControlsFromLabels(dialog);
}

bool IsPushButton(QWidget* control) {
  return qobject_cast<QPushButton*>(control) && !qobject_cast<QAbstractButton*>(control)->isCheckable();
}

bool IsDefaultPushButton(QWidget* control) {
  return IsPushButton(control) && ButtonKind(control) == BS_DEFPUSHBUTTON;
}

bool IsRadioButton(QWidget* control) {
  uint32_t kind = ButtonKind(control);
  return qobject_cast<QAbstractButton*>(control) &&
         (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON);
}

bool WantsArrows(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QListWidget*>(control) ||
         qobject_cast<QComboBox*>(control);
}

bool IsStaticText(QWidget* control) { return qobject_cast<QLabel*>(control) != nullptr; }

void ClickButton(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button || !button->isEnabled()) return;
  button->click();
}

bool ControlMessage(QWidget* control, unsigned message, WPARAM wParam, LPARAM lParam,
                    LRESULT& result) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    return ButtonMessage(button, message, wParam, result);
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    return EditMessage(edit, message, wParam, lParam, result);
  }
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    return ListMessage(list, message, wParam, lParam, result);
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    return ComboMessage(combo, message, wParam, lParam, result);
  }
  return false;
}

void SetControlText(QWidget* control, TWindowRecord& record, const QString& text) {
  record.Text = text;
  if (control->isWindow()) {
    control->setWindowTitle(text);
    NoteTopLevelCaption(control, text);
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    if (!label->pixmap().isNull()) return;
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
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setMaxLength(std::max(TypedLimit(edit), static_cast<int>(text.size())));
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    QSignalBlocker blocker(combo);
    if (combo->isEditable()) combo->setEditText(text);
    else combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
  }
}

QString ControlText(QWidget* control, const TWindowRecord& record) {
  if (control->isWindow()) return control->windowTitle();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  return record.Text;
}
