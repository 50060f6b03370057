// The COMBOBOX class: drop-down lists, with or without an edit line.
#include <algorithm>

#include <QComboBox>
#include <QSignalBlocker>

#include "user/codepage.h"
#include "controlkinds.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

QStringList ItemsOf(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
  return items;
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

// Combo boxes show their edit line; the template's height includes the dropped list.
bool FitCombo(QWidget* widget, const QRect& pixels, QRect& place) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (!combo) return false;
  int height = std::min(pixels.height(), combo->sizeHint().height());
  int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
  combo->setMaxVisibleItems(std::max(1, (pixels.height() - height) / itemHeight));
  place = QRect(pixels.x(), pixels.y(), pixels.width(), height);
  return true;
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

bool SetComboText(QComboBox* combo, TWindowRecord&, const QString& text) {
  QSignalBlocker blocker(combo);
  if (combo->isEditable()) combo->setEditText(text);
  else combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
  return true;
}

bool ComboText(QComboBox* combo, QString& text) {
  text = combo->currentText();
  return true;
}

}  // namespace

const TBuiltInClass ComboBoxClass = {.Name = "COMBOBOX",
                                     .Make = MakeComboBox,
                                     .Fit = FitCombo,
                                     .Message = KindMessage<QComboBox, ComboMessage>,
                                     .SetText = KindSetText<QComboBox, SetComboText>,
                                     .Text = KindText<QComboBox, ComboText>};
