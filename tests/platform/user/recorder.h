// A dialog target for tests that keeps every WM_COMMAND it receives.
#pragma once

#include <vector>

#include <QCoreApplication>

#include "user/dialogs.h"
#include "user/windefs.h"
#include "user/window.h"

struct TCommand {
  int Id;
  unsigned Code;
  bool operator==(const TCommand&) const = default;
};

class TCommandRecorder : public TMessageTarget {
 public:
  std::vector<TCommand> Commands;
  bool HandleMessage(HWND, unsigned message, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (message != WM_COMMAND) return false;
    Commands.push_back({static_cast<int>(LowWord(wParam)), HighWord(wParam)});
    result = 0;
    return false;  // OK and Cancel still end a modal run
  }
};

// Destroys a dialog at the end of a test and lets Qt free what it deferred.
inline void DestroyAndCollect(HWND window) {
  DestroyWindow(window);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
