// What a message carries and who takes it: the parameter types, the word packing and the
// code behind a window.
#pragma once

#include <cstdint>

#include "shared/dialogservices.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr LPARAM MakeLParam(unsigned low, unsigned high) {
  return static_cast<LPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr unsigned LowWord(uintptr_t value) { return value & 0xFFFF; }
constexpr unsigned HighWord(uintptr_t value) { return (value >> 16) & 0xFFFF; }

// The code behind a window: the stand-in of its window or dialog procedure. A dialog's
// controls report to their dialog's target (WM_COMMAND with the control number in the
// low word of wParam, the notification code in the high word and the control in lParam).
class TMessageTarget {
 public:
  virtual ~TMessageTarget() = default;
  // True when the message was handled; result is then the message's result.
  virtual bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam,
                             LRESULT& result) = 0;
};

// A window procedure as a plain function, the form a loaded library hands over.
using WNDPROC = LRESULT (*)(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
