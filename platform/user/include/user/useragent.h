// The hook through which a stand-in for the person (a script, a demo run) sees and
// answers what the programs show. Without an agent the person at the screen answers.
#pragma once

#include <string>

#include "user/window.h"

enum class TShownKind { MessageBox, ModalDialog, ModelessDialog };

// What was shown, as a person would see it.
struct TShownWindow {
  TShownKind Kind = TShownKind::MessageBox;
  HWND Window = nullptr;
  HWND Owner = nullptr;       // nullptr for an unowned box or dialog
  std::string Caption;
  std::string Text;           // the message of a box; empty for dialogs
  unsigned Flags = 0;         // MB_* of a box
  std::string TemplateName;   // the dialog template; empty for boxes
  std::string ClassName;      // the template's window class
  TLook Look = TLook::Plain;
};

class TUserAgent {
 public:
  virtual ~TUserAgent() = default;
  // A message box or modal dialog is on the screen and its modal loop is about to run.
  // The agent may act on it at once (press a button, type, EndDialog); when the window has
  // ended by the time this returns, its loop does not run at all.
  virtual void OnModal(const TShownWindow& shown) = 0;
  // A modeless dialog has become visible.
  virtual void OnModeless(const TShownWindow& shown) = 0;
  // The program begins to let waiting messages through (the first PeekMessage after the
  // queue was last found empty): modeless windows receive the agent's input here, as they
  // would receive a person's.
  virtual void OnPump() = 0;
  // The program's message loop has nothing to do and would wait for input. Returns
  // false when the agent has nothing more to give, in which case the loop waits.
  virtual bool OnIdle() = 0;
  // The help viewer was asked to open file with command and data.
  virtual void OnHelp(HWND window, const char* file, unsigned command, unsigned long data) = 0;
};

// Installs the agent (nullptr removes it); gives the previous one.
TUserAgent* SetUserAgent(TUserAgent* agent);
TUserAgent* UserAgent();
