// The installer's application object, its welcome window and the installation sequence.
#pragma once

#include <string>

#include "owl/application.h"
#include "owl/dialog.h"
#include "setup/progmangroup.h"

// DIALOG_WELCOME as the main window: Continue runs the installation, Exit ends the program.
class TWelcomeWindow : public TDialog {
 public:
  // Reads the debug switch from the program's first argument.
  explicit TWelcomeWindow(const char* firstArgument);
  // Releases the DDE resources before the dialog goes.
  ~TWelcomeWindow() override;

  void GetWindowClass(TWindowClass& windowClass) override;
  void SetupWindow() override;
  void WMSetCursor(TMessage& msg) override;
  void RunInstall(TMessage& msg);

  TDdeConversation Dde;
};

class TSetupApp : public TApplication {
 public:
  TSetupApp(const char* name, const char* firstArgument);
  void InitMainWindow() override;

 private:
  std::string FirstArgument;
};

// The program: start directory, the single-instance rule, the application's run. Gives
// the exit code, always 0.
int SetupMain(const char* firstArgument);
