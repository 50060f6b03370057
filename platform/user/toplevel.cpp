// Top-level windows registered with the window lookup.
#include "windowrecord.h"

#include <unordered_set>

#include <QWidget>

#include "user/codepage.h"
#include "lookup/windowlookup.h"

namespace {
// Only windows that were registered are updated or unregistered.
std::unordered_set<QWidget*>& Registered() {
  static std::unordered_set<QWidget*> windows;
  return windows;
}
}  // namespace

void NoteTopLevelShown(QWidget* window, const char* className, const QString& caption) {
  if (!Registered().insert(window).second) return;
  RegisterTopLevelWindow(window, className, ToAnsi(caption).c_str());
}

void NoteTopLevelCaption(QWidget* window, const QString& caption) {
  if (!Registered().count(window)) return;
  UpdateTopLevelWindow(window, ToAnsi(caption).c_str());
}

void NoteTopLevelGone(QWidget* window) {
  if (Registered().erase(window) == 0) return;
  UnregisterTopLevelWindow(window);
}
