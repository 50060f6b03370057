// Dialog objects: modal and modeless runs, OK and Cancel, transfer records.
#include "owl/dialog.h"

#include <cstdio>
#include <cstdlib>

#include "user/dialogs.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

// Rounds up to a multiple of alignment, which must not be 0: offset 5 with alignment 4 gives 8,
// and 8 stays 8.
size_t AlignUp(size_t offset, size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

TDialog::TDialog(TWindow* parent, const char* templateName)
    : TWindow(parent), TemplateName(templateName ? templateName : "") {}

TDialog::~TDialog() {
  if (HWindow && IsModalRunning(HWindow)) EndDialog(HWindow, IDCANCEL);
}

const char* TDialog::GetClassName() {
  const TDialogTemplate* dialog = FindDialogTemplate(TemplateName.c_str());
  return dialog && dialog->ClassName && *dialog->ClassName ? dialog->ClassName : "";
}

int TDialog::Execute() {
  const TDialogTemplate* dialog = FindDialogTemplate(TemplateName.c_str());
  // An object has one window at a time, so a second run while HWindow is set fails just as a
  // missing template does.
  if (!dialog || HWindow) return -1;
  // Set before the window is made, so that set-up code calling EndDlg or CloseWindow already takes
  // the modal path.
  IsModal = true;
  TWindowClass windowClass;
  GetWindowClass(windowClass);
  HWND window = CreateDialogFromTemplate(*dialog, Parent ? Parent->HWindow : nullptr, this,
                                         windowClass.WndProc);
  if (!window) {
    IsModal = false;
    return -1;
  }
  int result = RunModalDialog(window);
  if (IsWindow(window)) {
    // Detached first, so the messages of the destruction no longer reach this object.
    SetMessageTarget(window, nullptr);
    DestroyWindow(window);
  }
  // With the target detached, the handles are cleared by hand. A stale HWindow would make the next
  // Execute return -1, and stale child handles would send to dead windows.
  HWindow = nullptr;
  for (TWindow* child : Children()) child->HWindow = nullptr;
  IsModal = false;
  SetupDone = false;
  return result;
}

bool TDialog::Create() {
  if (HWindow) return true;
  const TDialogTemplate* dialog = FindDialogTemplate(TemplateName.c_str());
  if (!dialog) return false;
  IsModal = false;
  TWindowClass windowClass;
  GetWindowClass(windowClass);
  return CreateDialogFromTemplate(*dialog, Parent ? Parent->HWindow : nullptr, this,
                                  windowClass.WndProc) != nullptr;
}

bool TDialog::HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result) {
  if (message != UserMessage::InitDialog) {
    return TWindow::HandleMessage(window, message, wParam, lParam, result);
  }
  AttachWindow(window);
  // The class procedure (BWCC's dresses the window) runs before the object's own set-up.
  result = DefWindowProc(window, message, wParam, lParam);
  // The controls must be bound before SetupWindow, which copies the record into them; an unbound
  // control would ignore its field.
  BindChildren();
  SetupWindow();
  SetupDone = true;
  result = 1;
  return true;
}

void TDialog::SetupWindow() {
  TWindow::SetupWindow();
  TransferData(TTransferDirection::SetData);
}

// A modal end does not ask CanClose and passes result on; a modeless dialog just closes and result
// is dropped.
void TDialog::EndDlg(int result) {
  if (IsModal && HWindow) {
    EndDialog(HWindow, result);
    return;
  }
  CloseWindow();
}

void TDialog::CloseWindow() {
  if (IsModal) {
    if (CanClose() && HWindow) EndDialog(HWindow, IDCANCEL);
    return;
  }
  TWindow::CloseWindow();
}

void TDialog::Ok(TMessage&) {
  if (!CanClose()) return;
  // Runs after CanClose, so a refused OK leaves the record unchanged, and before the window goes,
  // while the controls still have their contents.
  TransferData(TTransferDirection::GetData);
  if (IsModal) {
    EndDialog(HWindow, IDOK);
    return;
  }
  TWindow::CloseWindow();
}

// Neither asks CanClose here nor writes the record, so the caller's data stays as it was.
void TDialog::Cancel(TMessage&) {
  if (IsModal) {
    EndDialog(HWindow, IDCANCEL);
    return;
  }
  TWindow::CloseWindow();
}

void TDialog::DefCommandProc(TMessage& msg) {
  // Other notifications from a control with this number go on to DefWndProc.
  if (msg.Id() == IDOK && msg.NotifyCode() == BN_CLICKED) {
    Ok(msg);
    return;
  }
  if (msg.Id() == IDCANCEL && msg.NotifyCode() == BN_CLICKED) {
    Cancel(msg);
    return;
  }
  DefWndProc(msg);
}

// Keeps only the pointer, so the buffer must outlive the transfers. The size is checked in
// TransferData, when the controls are known.
void TDialog::SetTransferBufferRaw(void* buffer, size_t size, size_t alignment) {
  TransferBuffer = buffer;
  TransferSize = size;
  TransferAlignment = alignment > 0 ? alignment : 1;
}

// Lays the fields out as a C++ struct would, in the order of the children. A check box takes bytes
// 0 to 1 and a text of 5 bytes 2 to 6; the end, 7, is rounded up to 8 for the alignment of 2, as
// sizeof does.
size_t TDialog::TransferBufferSize() const {
  size_t offset = 0;
  size_t alignment = 1;
  for (TWindow* child : Children()) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control || !control->TransferEnabled() || control->TransferFieldSize() == 0) continue;
    offset = AlignUp(offset, control->TransferFieldAlignment());
    offset += control->TransferFieldSize();
    alignment = std::max(alignment, control->TransferFieldAlignment());
  }
  return AlignUp(offset, alignment);
}

void TDialog::TransferData(TTransferDirection direction) {
  if (!TransferBuffer) return;
  size_t needed = TransferBufferSize();
  if (needed != TransferSize) {
    // Copying on would write past the record or fill the wrong fields.
    std::fprintf(stderr,
                 "Transfer record of dialog %s has %zu bytes; its controls need %zu\n",
                 TemplateName.c_str(), TransferSize, needed);
    std::abort();
  }
  auto* bytes = static_cast<unsigned char*>(TransferBuffer);
  size_t offset = 0;
  // Must skip and align exactly as TransferBufferSize does; if the two differ, the size check
  // above no longer vouches for these offsets.
  for (TWindow* child : Children()) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control || !control->TransferEnabled() || control->TransferFieldSize() == 0) continue;
    offset = AlignUp(offset, control->TransferFieldAlignment());
    control->Transfer(bytes + offset, direction);
    offset += control->TransferFieldSize();
  }
}
