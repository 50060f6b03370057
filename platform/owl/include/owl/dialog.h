// Dialog objects over dialog templates: modal runs, modeless dialogs and transfer records.
#pragma once

#include <cstddef>
#include <string>

#include "owl/controls.h"
#include "owl/window.h"

// A transfer record is a plain struct with one field per control object that transfers,
// in the order the control objects were created: char[TextLen] for TEdit, TStatic and
// TComboBox's text, uint16_t (0 or 1) for TCheckBox and TRadioButton, TListBoxData* for
// TListBox, with C++'s own alignment between them. SetTransferBuffer takes the record by
// reference so that its size and alignment travel with it; TransferData compares them with
// what the controls need and stops the program with a message naming the dialog when they
// differ, before anything is copied, so a mismatched record is found the first time the
// dialog runs. TransferBufferSize gives the size the controls need.
class TDialog : public TWindow {
 public:
  TDialog(TWindow* parent, const char* templateName);
  ~TDialog() override;

  std::string TemplateName;
  bool IsModal = false;

  const char* GetClassName() override;
  // Runs the dialog modally, owned by the parent's window, and gives its end code: 1 for
  // OK, 2 for Cancel and Escape, or what EndDlg was given; -1 when the template is missing.
  virtual int Execute();
  // Makes the dialog as a modeless window (owned by the parent's window when there is a
  // parent); shown when its template says WS_VISIBLE. False when the template is missing.
  bool Create() override;
  // Ends a modal run with result; a modeless dialog closes instead.
  void EndDlg(int result);
  // OK: if CanClose, copies the controls into the record and ends with IDOK.
  virtual void Ok(TMessage& msg);
  // Cancel and Escape: end with IDCANCEL and copy nothing.
  virtual void Cancel(TMessage& msg);
  void SetupWindow() override;
  void CloseWindow() override;

  template <typename TRecord>
  void SetTransferBuffer(TRecord& record) {
    SetTransferBufferRaw(&record, sizeof(TRecord), alignof(TRecord));
  }
  void SetTransferBufferRaw(void* buffer, size_t size, size_t alignment);
  void TransferData(TTransferDirection direction);
  size_t TransferBufferSize() const;

  void DefCommandProc(TMessage& msg) override;
  bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam,
                     LRESULT& result) override;

 private:
  void* TransferBuffer = nullptr;
  size_t TransferSize = 0;
  size_t TransferAlignment = 1;
};
