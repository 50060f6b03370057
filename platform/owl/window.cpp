// Window objects: message dispatch to handlers, closing and destruction.
#include "owl/window.h"

#include <algorithm>

#include "user/dialogs.h"
#include "user/icons.h"
#include "user/messagequeue.h"
#include "user/windefs.h"

namespace {
// Where the current application keeps its main window; nullptr while there is none.
TWindow** MainWindowSlot = nullptr;
}  // namespace

void TWindow::SetMainWindowSlot(TWindow** slot) { MainWindowSlot = slot; }

// Ties window objects to their windows and sends messages to their handlers. The constructor
// enters an object in its parent's ChildObjects and the destructor removes it, so the objects form
// a tree in which parents delete children. A message enters at HandleMessage, and Dispatch picks a
// hook, a registered handler or the default procedure; the answer comes back in TMessage::Result.
// Handlers may delete the object, so after a handler has run the dispatch path touches no members.
TWindow::TWindow(TWindow* parent, const char* title)
    : Parent(parent), Title(title ? title : "") {
  if (Parent) Parent->ChildObjects.push_back(this);
}

TWindow::~TWindow() {
  bool wasMain = false;
  if (MainWindowSlot && *MainWindowSlot == this) {
    *MainWindowSlot = nullptr;
    wasMain = true;
  }
  std::vector<TWindow*> children = std::move(ChildObjects);
  for (TWindow* child : children) {
    child->Parent = nullptr;
    delete child;
  }
  if (Parent) std::erase(Parent->ChildObjects, this);
  if (HWindow && IsWindow(HWindow) && MessageTargetOf(HWindow) == this) {
    SetMessageTarget(HWindow, nullptr);
    DestroyWindow(HWindow);
  }
  HWindow = nullptr;
  if (wasMain) PostQuitMessage(0);
}

void TWindow::GetWindowClass(TWindowClass& windowClass) {
  windowClass.WndProc = nullptr;
  windowClass.Icon = nullptr;
  windowClass.Cursor = LoadCursor(nullptr, IDC_ARROW);
}

void TWindow::SetupWindow() {}

void TWindow::CloseWindow() {
  if (!CanClose()) return;
  // From the delete on, this object is gone, so callers must not touch it after CloseWindow. An
  // object that does not own itself loses only its window and stays with its parent.
  if (OwnsItself()) {
    delete this;
    return;
  }
  if (HWindow) {
    SetMessageTarget(HWindow, nullptr);
    DestroyWindow(HWindow);
    HWindow = nullptr;
  }
}

bool TWindow::Create() {
  if (HWindow) return true;
  HWND window = CreateEmptyDialog(Parent ? Parent->HWindow : nullptr, Title.c_str(), GetClassName());
  if (!window) return false;
  AttachWindow(window);
  // Set after creation, so messages sent while the window is being made do not reach the object's
  // handlers.
  SetMessageTarget(window, this);
  BindChildren();
  SetupWindow();
  SetupDone = true;
  return true;
}

void TWindow::OnCommand(int id, TMessageHandler handler) { CommandHandlers[id] = std::move(handler); }

// A second handler for the same message replaces the first, as with OnCommand.
void TWindow::OnMessage(unsigned message, TMessageHandler handler) {
  MessageHandlers[message] = std::move(handler);
}

void TWindow::WMActivate(TMessage& msg) { DefWndProc(msg); }
void TWindow::WMNCHitTest(TMessage& msg) { DefWndProc(msg); }
void TWindow::WMSetCursor(TMessage& msg) { DefWndProc(msg); }
void TWindow::WMClose(TMessage&) { CloseWindow(); }
void TWindow::DefCommandProc(TMessage& msg) { DefWndProc(msg); }

void TWindow::DefWndProc(TMessage& msg) {
  msg.Result = DefWindowProc(msg.Receiver, msg.Message, msg.WParam, msg.LParam);
}

void TWindow::AttachWindow(HWND window) {
  // Must come first: ApplyWindowClass works on HWindow.
  HWindow = window;
  ApplyWindowClass();
}

void TWindow::ApplyWindowClass() {
  TWindowClass windowClass;
  GetWindowClass(windowClass);
  const char* className = GetClassName();
  // Null or empty values leave what the window already has; the same goes for the procedure and
  // icon below.
  if (className && *className) {
    SetWindowRecord(WidgetOf(HWindow), GetDlgCtrlID(HWindow), className, GetWindowStyle(HWindow));
  }
  if (windowClass.WndProc) SetWindowProcedure(HWindow, windowClass.WndProc);
  if (windowClass.Icon) SetWindowIconResource(HWindow, windowClass.Icon);
}

void TWindow::BindChildren() {
  // Walks the live list, so a BindToParent must not create or delete children of this object.
  for (TWindow* child : ChildObjects) child->BindToParent();
}

void TWindow::Dispatch(TMessage& msg) {
  // These four go to their virtual hooks before any look-up, so an OnMessage handler registered
  // for one of them is not called. WM_COMMAND likewise looks only at the command handlers.
  switch (msg.Message) {
    case WM_ACTIVATE: WMActivate(msg); return;
    case WM_NCHITTEST: WMNCHitTest(msg); return;
    case WM_SETCURSOR: WMSetCursor(msg); return;
    case WM_CLOSE: WMClose(msg); return;
    default: break;
  }
  if (msg.Message == WM_COMMAND) {
    auto handler = CommandHandlers.find(msg.Id());
    if (handler != CommandHandlers.end()) {
      TMessageHandler call = handler->second;  // the handler may delete this object
      call(msg);
      return;
    }
    DefCommandProc(msg);
    return;
  }
  auto handler = MessageHandlers.find(msg.Message);
  if (handler != MessageHandlers.end()) {
    // Copied for the same reason as the command handler: deleting the object would destroy the
    // map's own copy while it runs.
    TMessageHandler call = handler->second;
    call(msg);
    return;
  }
  DefWndProc(msg);
}

bool TWindow::HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result) {
  if (message == WM_DESTROY) {
    // The window goes without the object: it must not refer to it any longer.
    if (window != HWindow) return false;
    HWindow = nullptr;
    if (MainWindowSlot && *MainWindowSlot == this) PostQuitMessage(0);
    return false;
  }
  TMessage msg{window, message, wParam, lParam, 0};
  Dispatch(msg);  // this object may be gone from here on
  result = msg.Result;
  return true;
}
