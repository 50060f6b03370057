// BWCC.DLL: its exports, and the registration of its classes while it is loaded.
#include "bwcc.h"

#include <QApplication>
#include <QWidget>

#include "borcontrols.h"
#include "bordialog.h"
#include "user/customclasses.h"

#define BWCC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The handle of a window of this process is its widget's address; handles of other
// processes' windows are odd and never name a widget here. A handle is only trusted when
// it names a live widget, so a stale one does nothing.
QWidget* LocalWidget(HWND window) {
  const auto value = reinterpret_cast<uintptr_t>(window);
  if (value == 0 || (value & 1) != 0)
    return nullptr;
  auto* widget = reinterpret_cast<QWidget*>(window);
  return QApplication::allWidgets().contains(widget) ? widget : nullptr;
}

void DressDialog(QWidget* dialog) { DressBorlandWindow(dialog); }

__attribute__((constructor)) void AttachBwcc() {
  RegisterDialogClass(BorDlgClass, DressDialog);
  RegisterDialogClass(BorDlgUpClass, DressDialog);
  RegisterControlClass(BorShadeClass, MakeBorShade);
  RegisterControlClass(BorBtnClass, MakeBorButton);
  RegisterControlClass(BorCheckClass, MakeBorCheck);
  RegisterControlClass(BorRadioClass, MakeBorRadio);
}

__attribute__((destructor)) void DetachBwcc() { UnregisterWindowClasses("Bor"); }

}  // namespace

// The library's entry point, which LoadLibrary requires of every library it loads.
BWCC_EXPORT int LibMain(unsigned) { return 1; }

BWCC_EXPORT int BWCCMESSAGEBOX(HWND owner, const char* text, const char* caption,
                               unsigned flags) {
  return MessageBoxInLook(owner, text, caption, flags, TLook::Borland);
}

BWCC_EXPORT intptr_t BWCCDEFDLGPROC(HWND window, unsigned message, uintptr_t, intptr_t) {
  if (message != WM_INITDIALOG)
    return 0;
  QWidget* widget = LocalWidget(window);
  if (!widget)
    return 0;
  DressBorlandWindow(widget);
  return 1;
}
