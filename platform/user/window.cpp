// Window handles, records, message sending and window texts.
#include "user/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "user/codepage.h"
#include "user/windefs.h"
#include "windowrecord.h"

namespace {

// Keeps one record per widget in a map keyed by the widget's address, and resolves each window
// handle through that map before the widget is touched. SendMessage offers a message to the
// record's target first, then DefWindowProc tries the record's procedure and last the built-in
// text, dialog or control handling. The text and dialog item calls are thin wrappers that go
// through the same path. Handlers may destroy windows while they run, so code looks a handle up
// again after calling out, and a stack of running dispatches tells DestroyWindow whether the
// widget can be deleted at once.
std::unordered_map<uintptr_t, TWindowRecord>& Records() {
  static std::unordered_map<uintptr_t, TWindowRecord> records;
  return records;
}

// Numbers start at 1 and are never reused, so sorting by them gives one definite order. A widget
// gets its number when its record is made, not when Qt constructs it.
uint64_t NextOrder() {
  static uint64_t order = 0;
  return ++order;
}

// The windows whose messages are being handled, innermost last.
std::vector<HWND>& DispatchStack() {
  static std::vector<HWND> stack;
  return stack;
}

// Pushes and pops strictly in pairs, so nested sends unwind in the right order on every return
// path. Copying is forbidden because a second destructor would pop an entry belonging to an outer
// send.
struct TDispatchScope {
  explicit TDispatchScope(HWND window) { DispatchStack().push_back(window); }
  ~TDispatchScope() { DispatchStack().pop_back(); }
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;
};

// True while a handler of the window or of one of its controls runs.
bool InDispatch(QWidget* widget) {
  for (HWND window : DispatchStack()) {
    // A window on the stack may already be destroyed; WidgetOf then gives nullptr and the entry is
    // skipped without touching the dead widget.
    QWidget* busy = WidgetOf(window);
    if (busy && (busy == widget || widget->isAncestorOf(busy))) return true;
  }
  return false;
}

uintptr_t KeyOf(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// A message posted to a window, delivered through Qt's queue.
class TPostedMessage : public QEvent {
 public:
  TPostedMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam)
      : QEvent(EventType()), Window(window), Message(message), WParam(wParam), LParam(lParam) {}
  static QEvent::Type EventType() {
    // The static registers the type number once, so every posted event and the postman's check use
    // the same value.
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  HWND Window;
  unsigned Message;
  WPARAM WParam;
  LPARAM LParam;
};

// Receives the queued events and turns each into an ordinary SendMessage. The type test must come
// before the cast, since Qt also sends this object events of other classes. A window destroyed
// while its message was waiting needs no special care: SendMessage finds no widget and does
// nothing.
class TPostman : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != TPostedMessage::EventType()) return QObject::event(event);
    auto* posted = static_cast<TPostedMessage*>(event);
    SendMessage(posted->Window, posted->Message, posted->WParam, posted->LParam);
    return true;
  }
};

constinit TControlHandlers Controls;
constinit TKindMessage DialogHandler = nullptr;

void SetText(QWidget* widget, TWindowRecord& record, const QString& text) {
  if (Controls.SetText) {
    Controls.SetText(widget, record, text);
  } else {
    record.Text = text;
  }
}

QString TextOf(QWidget* widget, const TWindowRecord& record) {
  return Controls.Text ? Controls.Text(widget, record) : record.Text;
}

bool DefaultMessage(QWidget* widget, TWindowRecord& record, unsigned message, WPARAM wParam,
                    LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SETTEXT:
      SetText(widget, record, ToQString(reinterpret_cast<const char*>(lParam)));
      result = 1;
      return true;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      result = 0;
      if (!buffer || size <= 0) return true;
      std::string text = ToAnsi(TextOf(widget, record));
      size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
      std::memcpy(buffer, text.data(), count);
      buffer[count] = '\0';
      result = static_cast<LRESULT>(count);
      return true;
    }
    case WM_GETTEXTLENGTH:
      result = static_cast<LRESULT>(ToAnsi(TextOf(widget, record)).size());
      return true;
    default:
      break;
  }
  TKindMessage handler = widget->isWindow() ? DialogHandler : Controls.Message;
  return handler && handler(widget, message, wParam, lParam, result);
}

}  // namespace

void SetControlHandlers(const TControlHandlers& handlers) { Controls = handlers; }

void SetDialogHandler(TKindMessage handler) { DialogHandler = handler; }

// Only compares the address and never dereferences it. A null widget gives a null record, which
// lets callers chain it directly onto WidgetOf.
TWindowRecord* RecordOf(QWidget* widget) {
  if (!widget) return nullptr;
  auto found = Records().find(reinterpret_cast<uintptr_t>(widget));
  return found == Records().end() ? nullptr : &found->second;
}

// The reference stays valid while other records are added, because an unordered_map does not move
// its elements when it grows; it ends when this record is erased.
TWindowRecord& EnsureRecord(QWidget* widget) {
  uintptr_t key = reinterpret_cast<uintptr_t>(widget);
  auto found = Records().find(key);
  if (found != Records().end()) return found->second;
  TWindowRecord& record = Records()[key];
  record.Order = NextOrder();
  // Drops the record when Qt deletes the widget by any route, such as with its parent. The lambda
  // holds only the key, and erasing a key that DestroyWindow has already removed does nothing.
  QObject::connect(widget, &QObject::destroyed, [key] { Records().erase(key); });
  return record;
}

// Asking for a handle also creates the record, so a handle given out here resolves in WidgetOf
// from then on.
HWND HwndOf(QWidget* widget) {
  if (!widget) return nullptr;
  EnsureRecord(widget);
  return reinterpret_cast<HWND>(widget);
}

// The map decides whether the handle is live; the cast back to a pointer comes only after the key
// was found.
QWidget* WidgetOf(HWND window) {
  uintptr_t key = KeyOf(window);
  if (key == 0 || (key & 1) != 0) return nullptr;
  if (Records().find(key) == Records().end()) return nullptr;
  return reinterpret_cast<QWidget*>(window);
}

bool IsWindow(HWND window) { return WidgetOf(window) != nullptr; }

void SetWindowRecord(QWidget* widget, int id, const char* className, uint32_t style) {
  TWindowRecord& record = EnsureRecord(widget);
  record.Id = id;
  record.ClassName = className ? className : "";
  record.Style = style;
}

// The record keeps a plain pointer and does not own the target, so the target must outlive its use
// here or be reset with nullptr.
void SetMessageTarget(HWND window, TMessageTarget* target) {
  if (TWindowRecord* record = RecordOf(WidgetOf(window))) record->Target = target;
}

TMessageTarget* MessageTargetOf(HWND window) {
  TWindowRecord* record = RecordOf(WidgetOf(window));
  return record ? record->Target : nullptr;
}

void SetWindowProcedure(HWND window, WNDPROC procedure) {
  if (TWindowRecord* record = RecordOf(WidgetOf(window))) record->Procedure = procedure;
}

int GetDlgCtrlID(HWND control) {
  TWindowRecord* record = RecordOf(WidgetOf(control));
  return record ? record->Id : 0;
}

uint32_t GetWindowStyle(HWND window) {
  TWindowRecord* record = RecordOf(WidgetOf(window));
  return record ? record->Style : 0;
}

// The pointer refers to the record's own string: it is good until the window is destroyed or
// SetWindowRecord changes the class name.
const char* GetWindowClassName(HWND window) {
  TWindowRecord* record = RecordOf(WidgetOf(window));
  return record ? record->ClassName.c_str() : "";
}

HWND GetParent(HWND window) {
  QWidget* widget = WidgetOf(window);
  if (!widget || !widget->parentWidget()) return nullptr;
  return HwndOf(widget->parentWidget());
}

std::vector<QWidget*> ChildWindowsOf(QWidget* dialog) {
  std::vector<QWidget*> children;
  if (!dialog) return children;
  for (QObject* object : dialog->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && !child->isWindow() && RecordOf(child)) children.push_back(child);
  }
  // Qt's child list changes when widgets are raised or lowered, so the stored numbers give the
  // order. The comparison relies on the filter above having let in only children with records.
  std::sort(children.begin(), children.end(),
            [](QWidget* a, QWidget* b) { return RecordOf(a)->Order < RecordOf(b)->Order; });
  return children;
}

// Collects children in order and starts afresh at each WS_GROUP until the group holding the
// control is complete. With A (WS_GROUP), B, C (WS_GROUP), D, asking for B stops at C and gives A,
// B; asking for D clears at C and gives C, D.
std::vector<QWidget*> GroupOf(QWidget* control) {
  std::vector<QWidget*> group;
  if (!control) return group;
  for (QWidget* child : ChildWindowsOf(control->parentWidget())) {
    if ((RecordOf(child)->Style & WS_GROUP) && !group.empty()) {
      if (std::find(group.begin(), group.end(), control) != group.end()) break;
      group.clear();
    }
    group.push_back(child);
  }
  // The last group ends with the list and not at a WS_GROUP. This check empties the result if the
  // control was not among the known children.
  if (std::find(group.begin(), group.end(), control) == group.end()) group.clear();
  return group;
}

// Control number 101 with code 2 travels as wParam 0x00020065. The send is synchronous, so the
// parent's handler may have destroyed the control by the time this returns.
void NotifyParent(QWidget* control, unsigned code) {
  TWindowRecord* record = RecordOf(control);
  if (!record || !control->parentWidget()) return;
  SendMessage(HwndOf(control->parentWidget()), WM_COMMAND,
              MakeWParam(static_cast<unsigned>(record->Id), code),
              reinterpret_cast<LPARAM>(HwndOf(control)));
}

LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return 0;
  TDispatchScope scope(window);
  // The target has the first say. If it declines after destroying the window, DefWindowProc looks
  // the handle up anew and gives 0.
  if (TMessageTarget* target = RecordOf(widget)->Target) {
    LRESULT result = 0;
    if (target->HandleMessage(window, message, wParam, lParam, result)) return result;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return 0;
  if (WNDPROC procedure = RecordOf(widget)->Procedure) {
    LRESULT result = procedure(window, message, wParam, lParam);
    if (result != 0) return result;
    // The procedure may have destroyed the window.
    widget = WidgetOf(window);
    if (!widget) return 0;
  }
  LRESULT result = 0;
  // The record is fetched again here because the procedure may have changed things. When nobody
  // handles the message, result keeps its 0.
  DefaultMessage(widget, *RecordOf(widget), message, wParam, lParam, result);
  return result;
}

HWND GetAncestor(HWND window, unsigned flags) {
  (void)flags;
  QWidget* widget = WidgetOf(window);
  return widget ? HwndOf(widget->window()) : nullptr;
}

bool PostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!WidgetOf(window)) return false;
  // One postman serves all windows and is never deleted. Qt's queue takes ownership of the event.
  static TPostman* postman = new TPostman;
  QCoreApplication::postEvent(postman, new TPostedMessage(window, message, wParam, lParam));
  return true;
}

// If several children share a number, the one recorded first is found.
HWND GetDlgItem(HWND dialog, int id) {
  for (QWidget* child : ChildWindowsOf(WidgetOf(dialog))) {
    if (RecordOf(child)->Id == id) return HwndOf(child);
  }
  return nullptr;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, unsigned message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

bool SetWindowText(HWND window, const char* text) {
  if (!WidgetOf(window)) return false;
  // A null text is sent as an empty one. Success means a non-zero result, so a target that handles
  // WM_SETTEXT itself decides what is returned.
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Leaves the caller with an empty string when the window does not exist, since nothing then
  // writes to the buffer.
  buffer[0] = '\0';
  return static_cast<int>(
      SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

bool SetDlgItemText(HWND dialog, int id, const char* text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

bool EnableWindow(HWND window, bool enable) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return false;
  // Qt also counts a widget as disabled when its parent is, so a control in a disabled dialog
  // reports true here.
  bool wasDisabled = !widget->isEnabled();
  widget->setEnabled(enable);
  return wasDisabled;
}

bool IsWindowEnabled(HWND window) {
  QWidget* widget = WidgetOf(window);
  return widget && widget->isEnabled();
}

bool IsWindowVisible(HWND window) {
  QWidget* widget = WidgetOf(window);
  return widget && widget->isVisible() && !LeavingDisplay(widget);
}

bool DestroyWindow(HWND window) {
  QWidget* widget = WidgetOf(window);
  if (!widget) return false;
  SendMessage(window, WM_DESTROY, 0, 0);
  // The WM_DESTROY handler may itself have destroyed the window; then the work is done and the old
  // pointer must not be used.
  widget = WidgetOf(window);
  if (!widget) return true;
  if (widget->isWindow()) NoteTopLevelGone(widget);
  // The handles die now, so that IsWindow and every message see the window gone. When a
  // handler of the window or of one of its controls is what destroys it, the widget itself
  // goes once control is back in the event loop.
  bool busy = InDispatch(widget);
  // The search covers descendants at every depth, so the handles of nested controls die together
  // with the window's own.
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if (child->isWindow()) NoteTopLevelGone(child);
    Records().erase(reinterpret_cast<uintptr_t>(child));
  }
  Records().erase(KeyOf(window));
  widget->hide();
  if (busy) widget->deleteLater();
  else delete widget;
  return true;
}
