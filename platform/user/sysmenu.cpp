// System menus as lists of commands that steer the top-level window's frame.
#include "user/sysmenu.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "user/windefs.h"
#include "windowrecord.h"

// The order of Commands is the position order that RemoveMenu and GetMenuItemID count in, so
// taking an entry out moves each later one down by one.
struct TMenuHandle {
  HWND Window = nullptr;
  std::vector<unsigned> Commands;
};

namespace {

// Owns the menus by window. The HMENU a caller holds is a borrowed pointer to an entry here, and
// it dangles once the window's widget is destroyed.
std::unordered_map<HWND, std::unique_ptr<TMenuHandle>>& Menus() {
  static std::unordered_map<HWND, std::unique_ptr<TMenuHandle>> menus;
  return menus;
}

// Every system menu has all six entries; those the style does not allow are greyed.
std::vector<unsigned> FullMenu() {
  return {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE};
}

// Brings the widget's title-bar buttons in line with the commands left in the menu. A button needs
// both its command and its style bit, so a full menu gives no maximize button to a window without
// WS_MAXIMIZEBOX.
void ApplyToFrame(TMenuHandle& menu) {
  QWidget* widget = WidgetOf(menu.Window);
  if (!widget) return;
  auto has = [&menu](unsigned command) {
    return std::find(menu.Commands.begin(), menu.Commands.end(), command) != menu.Commands.end();
  };
  uint32_t style = GetWindowStyle(menu.Window);
  bool visible = widget->isVisible();
  Qt::WindowFlags flags = widget->windowFlags();
  flags.setFlag(Qt::WindowMaximizeButtonHint, has(SC_MAXIMIZE) && (style & WS_MAXIMIZEBOX));
  flags.setFlag(Qt::WindowMinimizeButtonHint, has(SC_MINIMIZE) && (style & WS_MINIMIZEBOX));
  flags.setFlag(Qt::WindowCloseButtonHint, has(SC_CLOSE) && (style & WS_SYSMENU));
  // Qt hides a widget when its window flags are set, so this is done only on a real change, and a
  // window that was visible before is shown again.
  if (flags != widget->windowFlags()) {
    widget->setWindowFlags(flags);
    if (visible) widget->show();
  }
  if (!has(SC_SIZE)) widget->setFixedSize(widget->size());
}

}  // namespace

HMENU GetSystemMenu(HWND window, bool revert) {
  QWidget* widget = WidgetOf(window);
  if (!widget || !widget->isWindow()) return nullptr;
  auto& slot = Menus()[window];
  if (!slot) {
    slot = std::make_unique<TMenuHandle>();
    slot->Window = window;
    slot->Commands = FullMenu();
    // Captures the window by value, because the slot reference does not outlive this call.
    // Dropping the entry keeps a later window with the same handle from inheriting a cut-down
    // menu.
    QObject::connect(widget, &QObject::destroyed, [window] { Menus().erase(window); });
  } else if (revert) {
    slot->Commands = FullMenu();
    ApplyToFrame(*slot);
  }
  return slot.get();
}

bool RemoveMenu(HMENU menu, unsigned item, unsigned flags) {
  if (!menu) return false;
  auto& commands = menu->Commands;
  if (flags & MF_BYPOSITION) {
    if (item >= commands.size()) return false;
    // With the full menu, position 2 removes SC_SIZE, and SC_MINIMIZE then stands at position 2.
    commands.erase(commands.begin() + item);
  } else {
    auto found = std::find(commands.begin(), commands.end(), item);
    if (found == commands.end()) return false;
    commands.erase(found);
  }
  ApplyToFrame(*menu);
  return true;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->Commands.size()) : -1; }

unsigned GetMenuItemID(HMENU menu, int position) {
  if (!menu || position < 0 || position >= static_cast<int>(menu->Commands.size())) return 0xFFFFFFFF;
  return menu->Commands[position];
}
