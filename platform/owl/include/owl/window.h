// The window object that applications, dialogs and controls of the class library build on.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "user/cursors.h"
#include "user/window.h"

class TApplication;

// One message as a handler sees it. A handler that wants the default handling calls
// DefWndProc, which runs it at once and keeps its result.
struct TMessage {
  HWND Receiver = nullptr;
  unsigned Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;

  // WM_COMMAND: the control number, the notification code and the control.
  int Id() const { return static_cast<int>(LowWord(WParam)); }
  unsigned NotifyCode() const { return HighWord(WParam); }
  HWND Control() const { return reinterpret_cast<HWND>(LParam); }
};

// What the window's class gives every window of it.
struct TWindowClass {
  WNDPROC WndProc = nullptr;    // the class procedure behind the object's own handlers
  const char* Icon = nullptr;   // an icon resource name
  HCURSOR Cursor = nullptr;
};

using TMessageHandler = std::function<void(TMessage& msg)>;

// Objects of windows that live on their own (main windows, modeless dialogs) are made with
// new; closing such a window deletes its object. Child control objects belong to their
// parent object, which deletes them.
class TWindow : public TMessageTarget {
 public:
  explicit TWindow(TWindow* parent, const char* title = "");
  // Runs the derived classes' closing steps first (the window still exists meanwhile),
  // then destroys the window and the child objects. The main window's end posts the quit
  // message.
  ~TWindow() override;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND HWindow = nullptr;
  TWindow* Parent = nullptr;
  std::string Title;

  virtual const char* GetClassName() { return "OWLWindow"; }
  virtual void GetWindowClass(TWindowClass& windowClass);
  // Called once the window and its controls exist, before it is shown.
  virtual void SetupWindow();
  virtual bool CanClose() { return true; }
  // Closes the window if CanClose agrees; the object of a window of its own is deleted.
  virtual void CloseWindow();
  // Makes the window (an empty top-level window for a plain TWindow); false on failure.
  virtual bool Create();

  // Handlers by control number, for every notification (msg.NotifyCode tells them apart)
  // and for accelerator commands of that number; and handlers of any message.
  void OnCommand(int id, TMessageHandler handler);
  void OnMessage(unsigned message, TMessageHandler handler);

  // Message hooks; each runs the default handling unless the override says otherwise.
  virtual void WMActivate(TMessage& msg);    // msg.LParam's high word: minimised
  virtual void WMNCHitTest(TMessage& msg);
  virtual void WMSetCursor(TMessage& msg);
  virtual void WMClose(TMessage& msg);
  // A command that no OnCommand handler took.
  virtual void DefCommandProc(TMessage& msg);
  void DefWndProc(TMessage& msg);

  bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam,
                     LRESULT& result) override;

  const std::vector<TWindow*>& Children() const { return ChildObjects; }

  // Where the current application keeps its main window (nullptr for none). The main
  // window's end clears it and posts the quit message.
  static void SetMainWindowSlot(TWindow** slot);

 protected:
  // Binds the object to a window the layer made: class name, icon, class procedure.
  void AttachWindow(HWND window);
  void ApplyWindowClass();
  // Called once the window has been built; controls bind to it here.
  void BindChildren();
  virtual void BindToParent() {}
  bool OwnsItself() const { return Parent == nullptr || IsTopLevelObject; }
  bool IsTopLevelObject = true;
  bool SetupDone = false;

 private:
  friend class TApplication;
  void Dispatch(TMessage& msg);
  std::map<int, TMessageHandler> CommandHandlers;
  std::map<unsigned, TMessageHandler> MessageHandlers;
  std::vector<TWindow*> ChildObjects;
  TMessage* DefaultTarget = nullptr;
  bool DefaultDone = false;
};
