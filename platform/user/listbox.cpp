// The LISTBOX class: list boxes of text items.
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "user/codepage.h"
#include "controlkinds.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// Copies the texts of the whole list, so each addition to a sorted list costs time in proportion
// to its length.
QStringList ItemsOf(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
  return items;
}

// Qt reports a double click only on the item its latest press went to, and otherwise takes
// the double click for a press. A list box reports every double click on an item: the item
// becomes the selection, and the parent hears of the double click.
class TListDoubleClicks : public QObject {
 public:
  // The list is the filter's QObject parent and deletes it, so List stays valid for as long as the
  // filter exists.
  TListDoubleClicks(QListWidget* list, bool notify) : QObject(list), List(list), Notify(notify) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // The filter sits on the viewport, so the event's position is already in the coordinates
    // itemAt expects.
    QListWidgetItem* item = List->itemAt(mouse->position().toPoint());
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return false;
    // Selects before notifying, so that a parent asking for the selection while it handles
    // LBN_DBLCLK gets the item clicked. If the row changes here, LBN_SELCHANGE goes out first.
    List->setCurrentItem(item);
    if (Notify) NotifyParent(List, LBN_DBLCLK);
    // The event is consumed even when the parent is not notified; otherwise Qt could treat it as
    // one more press.
    return true;
  }

 private:
  QListWidget* List;
  bool Notify;
};

QWidget* MakeListBox(const TControlTemplate& control, QWidget* dialog) {
  auto* list = new QListWidget(dialog);
  // LBS_MULTIPLESEL wins when a template sets both selection styles.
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

bool ListMessage(QListWidget* list, unsigned message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  // Changes made by message must not look like the user's: with the list's signals blocked,
  // currentRowChanged is not emitted and the parent gets no LBN_SELCHANGE.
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
      // A negative index appends, and so does one equal to the count: with three items, 3 is
      // accepted and 4 gives LB_ERR. LBS_SORT is not consulted, so an insertion can break the
      // sorted order.
      int position = index < 0 ? list->count() : index;
      list->insertItem(position, TextArgument(lParam));
      result = position;
      return true;
    }
    case LB_DELETESTRING:
      if (index < 0 || index >= list->count()) { result = LB_ERR; return true; }
      // takeItem only detaches the item and hands over its ownership, hence the delete.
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
      // Asks for the selection rather than the current row, since Qt can have a current row that
      // is not selected.
      QList<QListWidgetItem*> selected = list->selectedItems();
      result = selected.isEmpty() ? LB_ERR : list->row(selected.first());
      return true;
    }
    case LB_SETCURSEL:
      if (index < 0 || index >= list->count()) {
        // An index of -1 is the usual way to clear the selection, so LB_ERR is also the answer
        // when that succeeds.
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
      // Measured on the converted 8-bit text, not in QString's UTF-16 units.
      result = static_cast<LRESULT>(ToAnsi(list->item(index)->text()).size());
      return true;
    default:
      return false;
  }
}

}  // namespace

const TBuiltInClass ListBoxClass = {.Name = "LISTBOX",
                                    .Make = MakeListBox,
                                    .Message = KindMessage<QListWidget, ListMessage>};
