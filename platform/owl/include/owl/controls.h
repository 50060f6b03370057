// Control objects bound by number to the controls of a dialog template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "owl/window.h"

// SetData fills the controls from the record; GetData copies them into it.
enum class TTransferDirection { SetData, GetData };

// A control of the parent dialog's template. Its window exists while the dialog's does;
// before, and for a number the template lacks, every operation does nothing and gives 0.
class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int id);
  int Id;

  bool TransferEnabled() const { return Transfers; }
  void EnableTransfer() { Transfers = true; }
  void DisableTransfer() { Transfers = false; }
  // The field this control takes in a transfer record.
  virtual size_t TransferFieldSize() const { return 0; }
  virtual size_t TransferFieldAlignment() const { return 1; }
  virtual void Transfer(void* field, TTransferDirection direction);

  LRESULT Send(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
  bool SetText(const char* text);
  // Copies at most size - 1 characters and a zero; gives the count.
  int GetText(char* buffer, int size);
  void Enable(bool enable);
  bool HandleMessage(HWND, unsigned, WPARAM, LPARAM, LRESULT&) override { return false; }

 protected:
  friend class TWindow;
  void BindToParent() override;
  // After binding: limits and initial state the object gives its control.
  virtual void SetupControl() {}
  bool Transfers = false;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
};

// Text fields take TextLen bytes of the record: at most TextLen - 1 characters and a zero.
class TStatic : public TControl {
 public:
  TStatic(TWindow* parent, int id, int textLen);
  int TextLen;
  size_t TransferFieldSize() const override { return static_cast<size_t>(TextLen); }
  void Transfer(void* field, TTransferDirection direction) override;
};

// Takes at most TextLen - 1 typed characters.
class TEdit : public TStatic {
 public:
  TEdit(TWindow* parent, int id, int textLen);
  // The characters from start up to end (-1: to the end) become the selection.
  void SetSelection(int start, int end);
  void LimitText(int count);

 protected:
  void SetupControl() override;
};

// A check box or radio button: a uint16_t of 0 or 1 in the record.
class TCheckBox : public TControl {
 public:
  TCheckBox(TWindow* parent, int id);
  unsigned GetCheck();
  void SetCheck(unsigned state);
  void Check() { SetCheck(1); }
  void Uncheck() { SetCheck(0); }
  size_t TransferFieldSize() const override { return sizeof(uint16_t); }
  size_t TransferFieldAlignment() const override { return alignof(uint16_t); }
  void Transfer(void* field, TTransferDirection direction) override;
};

class TRadioButton : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
};

// The contents of a list or combo box in a record, through a pointer field.
struct TListBoxData {
  std::vector<std::string> Strings;
  int SelIndex = -1;           // -1: nothing selected
  std::string Selection;       // the selected item's text; selects by text when SelIndex is -1
};
using TComboBoxData = TListBoxData;

class TListBox : public TControl {
 public:
  TListBox(TWindow* parent, int id);
  int AddString(const char* text);
  int GetCount();
  void ClearList();
  int GetSelIndex();            // -1 when nothing is selected
  int SetSelIndex(int index);   // -1 clears; gives LB_ERR for an index out of range
  int GetStringLen(int index);
  // Copies item index, at most size - 1 characters; gives the count, or -1.
  int GetString(int index, char* buffer, int size);
  int GetSelString(char* buffer, int size);
  size_t TransferFieldSize() const override { return sizeof(TListBoxData*); }
  size_t TransferFieldAlignment() const override { return alignof(TListBoxData*); }
  void Transfer(void* field, TTransferDirection direction) override;

 protected:
  virtual unsigned Message(unsigned listMessage) const { return listMessage; }
};

// A combo box; its record field is a TComboBoxData pointer, whose selected text is kept to
// TextLen - 1 characters.
class TComboBox : public TListBox {
 public:
  TComboBox(TWindow* parent, int id, int textLen);
  int TextLen;
  void Transfer(void* field, TTransferDirection direction) override;

 protected:
  unsigned Message(unsigned listMessage) const override;
};
