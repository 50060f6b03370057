// The dialog keyboard: the focus, tab stops and groups, Enter, Escape and mnemonics.
#include "user/dialogkeys.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>

#include "button.h"
#include "controls.h"
#include "user/messagequeue.h"
#include "mnemonic.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// Visibility is asked relative to the window, so a control counts as usable while its dialog is
// still hidden; FirstTabStop is called before the first show and depends on this.
bool Usable(QWidget* control) {
  return control->isVisibleTo(control->window()) && control->isEnabled();
}

bool IsTabStop(QWidget* control) {
  // The template's style and Qt's focus policy must both agree. The control needs a record, since
  // its style is read without a null test.
  return (RecordOf(control)->Style & WS_TABSTOP) && Usable(control) &&
         control->focusPolicy() != Qt::NoFocus;
}

// The next entry of a ring after (or before) from that passes the test; from itself when
// no other does.
template <typename Test>
QWidget* Step(const std::vector<QWidget*>& ring, QWidget* from, bool previous, Test test) {
  // An empty ring has to leave here, as the index below is taken modulo the ring's size.
  if (ring.empty()) return nullptr;
  auto found = std::find(ring.begin(), ring.end(), from);
  // When from is not in the ring, the start is chosen so that the first step lands on an end: in a
  // ring of 4, forward goes from 3 to 0 and backward from 0 to 3.
  size_t start = found == ring.end() ? (previous ? 0 : ring.size() - 1) : found - ring.begin();
  // Counting up to the full size brings the walk back to from, which is tested last. Adding the
  // size before subtracting keeps the unsigned index from wrapping below zero.
  for (size_t step = 1; step <= ring.size(); ++step) {
    size_t index = previous ? (start + ring.size() - step) % ring.size() : (start + step) % ring.size();
    if (test(ring[index])) return ring[index];
  }
  return nullptr;
}


// A group of radio buttons takes the focus at its checked button; the focus never lands
// on another one, where the next arrow key would change the choice.
QWidget* CheckedOfGroup(QWidget* control) {
  // Other controls and null pass through unchanged, and so does a radio button whose group has no
  // usable checked member.
  if (!control || !IsRadioButton(control)) return control;
  for (QWidget* member : GroupOf(control)) {
    if (IsRadioButton(member) && Usable(member) && static_cast<QAbstractButton*>(member)->isChecked()) {
      return member;
    }
  }
  return control;
}

// Tab and Shift+Tab: the next tab stop, a radio group at its checked button. From a checked
// button that is not the group's tab stop, Shift+Tab passes over its own group.
QWidget* NextTabStop(QWidget* dialog, QWidget* focus, bool previous) {
  const std::vector<QWidget*> ring = ChildWindowsOf(dialog);
  QWidget* from = focus;
  // Take a group whose tab stop is A while B is checked and has the focus: Shift+Tab finds A,
  // which leads back to B, so the search goes on backward from A. The count ends the search when
  // every stop leads back to the focus.
  for (size_t step = 0; step < ring.size(); ++step) {
    QWidget* next = Step(ring, from, previous, IsTabStop);
    if (!next) return nullptr;
    QWidget* target = CheckedOfGroup(next);
    // When next is the focus itself, it is the only tab stop left, and its target is taken even if
    // that is the focus again.
    if (target != focus || next == focus) return target;
    from = next;
  }
  return focus;
}

// A focused push button goes before the default one, and IDOK is sent only when the dialog has no
// default button.
bool PressEnter(QWidget* dialog, QWidget* focus) {
  if (focus && IsPushButton(focus)) {
    ClickButton(focus);
    return true;
  }
  for (QWidget* control : ChildWindowsOf(dialog)) {
    if (!IsDefaultPushButton(control)) continue;
    // A disabled default button still uses up the key, so neither a later button nor IDOK is
    // tried.
    if (control->isEnabled()) ClickButton(control);
    return true;
  }
  SendCommand(dialog, IDOK);
  return true;
}

bool Arrow(QWidget* dialog, QWidget* focus, bool previous) {
  // Edits, lists and combo boxes move their own caret or selection with the arrows; false leaves
  // the key to them.
  if (!focus || WantsArrows(focus)) return false;
  std::vector<QWidget*> group = GroupOf(focus);
  // WS_TABSTOP is not asked for here, so the arrows also reach the radio buttons of a group that
  // Tab passes by.
  QWidget* next = Step(group, focus, previous, [](QWidget* c) {
    return Usable(c) && c->focusPolicy() != Qt::NoFocus;
  });
  (void)dialog;
  if (!next || next == focus) return true;
  FocusControl(next);
  // Only the automatic kind is clicked as the focus arrives; a plain BS_RADIOBUTTON gets the focus
  // and keeps its state.
  if (IsRadioButton(next) && (RecordOf(next)->Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
    ClickButton(next);
  }
  return true;
}

bool Mnemonic(QWidget* dialog, QWidget* focus, int letter) {
  std::vector<QWidget*> controls = ChildWindowsOf(dialog);
  // The search begins after the focus, so pressing a letter again moves on among the controls that
  // share it. A static with SS_NOPREFIX shows its & as text and has no mnemonic.
  QWidget* hit = Step(controls, focus, false, [letter](QWidget* c) {
    return Usable(c) && MnemonicOf(RecordOf(c)->Text) == letter &&
           !(IsStaticText(c) && (RecordOf(c)->Style & SS_NOPREFIX));
  });
  if (!hit) return false;
  if (IsStaticText(hit) || qobject_cast<QGroupBox*>(hit)) {
    // A label or group box cannot take the focus itself and passes it to the next control that
    // can; FocusControl ignores null when there is none.
    QWidget* next = Step(controls, hit, false, [](QWidget* c) {
      return Usable(c) && c->focusPolicy() != Qt::NoFocus;
    });
    FocusControl(next);
    return true;
  }
  if (qobject_cast<QAbstractButton*>(hit)) {
    hit->setFocus(Qt::ShortcutFocusReason);
    ClickButton(hit);
    return true;
  }
  FocusControl(hit);
  return true;
}

int LetterOf(WPARAM key) {
  int letter = static_cast<int>(key);
  // WM_CHAR may bring 'g' (103) where a key code is 71; both leave here as 71, 'G'.
  if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
  return letter;
}

}  // namespace

void FocusControl(QWidget* control) {
  if (!control) return;
  control->setFocus(Qt::TabFocusReason);
  // With the whole text selected, typing replaces it, as after a Tab.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

QWidget* FirstTabStop(QWidget* dialog) {
  for (QWidget* control : ChildWindowsOf(dialog)) {
    if (IsTabStop(control)) return CheckedOfGroup(control);
  }
  return nullptr;
}

void SendCommand(QWidget* dialog, int id) {
  // The command looks like a click: id in the low word, BN_CLICKED in the high word, and the
  // lookup's result as the control.
  HWND control = GetDlgItem(HwndOf(dialog), id);
  SendMessage(HwndOf(dialog), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(control));
}

HWND GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  // A focused widget without a record, such as an inner part of a control, is reported as no
  // focus.
  return focus && RecordOf(focus) ? HwndOf(focus) : nullptr;
}

HWND SetFocus(HWND window) {
  HWND previous = GetFocus();
  QWidget* widget = WidgetOf(window);
  if (widget) widget->setFocus(Qt::OtherFocusReason);
  return previous;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  // This gives the plain tab stop, whereas the Tab key goes on to the checked button of a radio
  // group.
  QWidget* next = Step(ChildWindowsOf(WidgetOf(dialog)), WidgetOf(control), previous, IsTabStop);
  return next ? HwndOf(next) : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
  (void)dialog;
  QWidget* next = Step(GroupOf(WidgetOf(control)), WidgetOf(control), previous, Usable);
  return next ? HwndOf(next) : nullptr;
}

bool IsDialogMessage(HWND dialog, MSG* msg) {
  QWidget* widget = WidgetOf(dialog);
  QWidget* target = msg ? WidgetOf(msg->hwnd) : nullptr;
  if (!widget || !target || target->window() != widget) return false;
  // Qt may report an inner widget, such as the edit field of a combo box; climbing to the dialog's
  // direct child gives the control that the searches know.
  QWidget* focus = widget->focusWidget();
  while (focus && focus->parentWidget() != widget) focus = focus->parentWidget();
  if (msg->message == WM_SYSKEYDOWN) return Mnemonic(widget, focus, LetterOf(msg->wParam));
  if (msg->message == WM_CHAR) {
    // A letter without Alt works as a mnemonic only while a button has the focus; elsewhere it is
    // typing and must reach the control.
    if (!focus || !qobject_cast<QAbstractButton*>(focus)) return false;
    return Mnemonic(widget, focus, LetterOf(msg->wParam));
  }
  if (msg->message != WM_KEYDOWN) return false;
  // GetKeyState sets the high bit of its short result for a held key, which makes it negative.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (msg->wParam) {
    case VK_TAB:
      FocusControl(NextTabStop(widget, focus, shift));
      return true;
    case VK_LEFT:
    case VK_UP:
      return Arrow(widget, focus, true);
    case VK_RIGHT:
    case VK_DOWN:
      return Arrow(widget, focus, false);
    case VK_RETURN:
      return PressEnter(widget, focus);
    case VK_ESCAPE:
      SendCommand(widget, IDCANCEL);
      return true;
    case VK_F1:
      SendMessage(dialog, WM_HELP, 0, 0);
      return true;
    default:
      return false;
  }
}

namespace {

// The queue offers keyboard messages to the dialog keyboard from the start of the program.
[[maybe_unused]] const bool DialogKeyboardNamed = [] {
  SetDialogKeyboard(&IsDialogMessage);
  return true;
}();

}  // namespace
