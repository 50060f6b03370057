// Top-level windows hidden for the program that leave the display when the program next
// lets messages through or brings up another window.
#include "windowrecord.h"

#include <algorithm>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace {
// Outlives the statics: a quit in the middle of a run ends the program with windows in it.
std::vector<QPointer<QWidget>>& Leaving() {
  static auto* windows = new std::vector<QPointer<QWidget>>;
  return *windows;
}
}  // namespace

void HideAtNextWait(QWidget* window) {
  if (window != nullptr && !LeavingDisplay(window)) Leaving().emplace_back(window);
}

bool KeepOnDisplay(QWidget* window) {
  return std::erase_if(Leaving(), [window](const QPointer<QWidget>& leaving) {
           return leaving == window;
         }) > 0;
}

bool LeavingDisplay(const QWidget* window) {
  return std::any_of(Leaving().begin(), Leaving().end(),
                     [window](const QPointer<QWidget>& leaving) { return leaving == window; });
}

void LetHiddenWindowsLeave() {
  if (Leaving().empty()) return;
  std::vector<QPointer<QWidget>> windows = std::move(Leaving());
  Leaving().clear();
  for (const QPointer<QWidget>& window : windows) {
    if (window) window->hide();
  }
}
