// The application object: main window, message loop and keyboard handling.
#pragma once

#include <string>

#include "owl/window.h"
#include "user/accelerators.h"
#include "user/messagequeue.h"

class TApplication {
 public:
  explicit TApplication(const char* name);
  // Deletes a main window that still exists (its closing steps run).
  virtual ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  std::string Name;
  TWindow* MainWindow = nullptr;
  HACCEL HAccTable = nullptr;
  int Status = 0;

  // Makes the main window (InitMainWindow), creates it and shows it.
  virtual void InitInstance();
  // Sets MainWindow to a new window object.
  virtual void InitMainWindow();
  // Every keyboard message is offered here first: the accelerator table (a command for the
  // main window), then the dialog keyboard of the dialog that has the focus. True when
  // taken; the message then goes no further.
  virtual bool ProcessAppMsg(MSG& msg);
  // InitInstance, then the message loop until the quit message, which comes when the main
  // window is gone (or from PostQuitMessage, or a signal). Gives the quit's exit code.
  virtual int Run();

  // The application being constructed or running; nullptr when there is none.
  static TApplication* Current();
};
