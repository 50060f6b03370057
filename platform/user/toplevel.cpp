// Top-level windows registered with the window lookup, when that module is built in.
#include "platform/user/windowrecord.h"

#include <unordered_set>

#include <QWidget>

#include "platform/user/codepage.h"
#ifdef KOPLMATE_HAVE_WINDOW_LOOKUP
#include "platform/user/lookup/windowlookup.h"
#endif

namespace {
// Only windows that were registered are updated or unregistered.
std::unordered_set<QWidget*>& Registered() {
  static std::unordered_set<QWidget*> windows;
  return windows;
}
}  // namespace

void NoteTopLevelShown(QWidget* window, const char* className, const QString& caption) {
  if (!Registered().insert(window).second) return;
#ifdef KOPLMATE_HAVE_WINDOW_LOOKUP
  RegisterTopLevelWindow(window, className, ToAnsi(caption).c_str());
#else
  (void)window, (void)className, (void)caption;
#endif
}

void NoteTopLevelCaption(QWidget* window, const QString& caption) {
  if (!Registered().count(window)) return;
#ifdef KOPLMATE_HAVE_WINDOW_LOOKUP
  UpdateTopLevelWindow(window, ToAnsi(caption).c_str());
#else
  (void)window, (void)caption;
#endif
}

void NoteTopLevelGone(QWidget* window) {
  if (Registered().erase(window) == 0) return;
#ifdef KOPLMATE_HAVE_WINDOW_LOOKUP
  UnregisterTopLevelWindow(window);
#else
  (void)window;
#endif
}
