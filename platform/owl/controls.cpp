// Control objects: binding, control operations and transfer fields.
#include "owl/controls.h"

#include <cstring>

#include "user/windefs.h"

namespace {

// Copies a record's text field, which need not be terminated, into a string.
std::string FieldText(const void* field, size_t size) {
  const char* text = static_cast<const char*>(field);
  // The last byte is kept for the zero: a field of 8 bytes gives at most 7 characters, even when
  // all 8 are filled.
  return std::string(text, strnlen(text, size > 0 ? size - 1 : 0));
}

}  // namespace

TControl::TControl(TWindow* parent, int id) : TWindow(parent), Id(id) { IsTopLevelObject = false; }

void TControl::BindToParent() {
  // Assigned even when nothing is found, so a handle from an earlier dialog window cannot survive
  // a new binding.
  HWindow = Parent && Parent->HWindow ? GetDlgItem(Parent->HWindow, Id) : nullptr;
  if (HWindow) SetupControl();
}

void TControl::Transfer(void*, TTransferDirection) {}

LRESULT TControl::Send(unsigned message, WPARAM wParam, LPARAM lParam) {
  return HWindow ? SendMessage(HWindow, message, wParam, lParam) : 0;
}

bool TControl::SetText(const char* text) { return HWindow && SetWindowText(HWindow, text); }

int TControl::GetText(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so the caller has a terminated string even when there is no window.
  buffer[0] = '\0';
  return HWindow ? GetWindowText(HWindow, buffer, size) : 0;
}

void TControl::Enable(bool enable) {
  if (HWindow) EnableWindow(HWindow, enable);
}

// TextLen is at least 1, which leaves room for the closing zero and keeps the casts to size_t
// positive.
TStatic::TStatic(TWindow* parent, int id, int textLen)
    : TControl(parent, id), TextLen(textLen > 0 ? textLen : 1) {
  Transfers = true;
}

void TStatic::Transfer(void* field, TTransferDirection direction) {
  if (direction == TTransferDirection::SetData) {
    SetText(FieldText(field, static_cast<size_t>(TextLen)).c_str());
    return;
  }
  char* text = static_cast<char*>(field);
  // The whole field is cleared, so no rest of a longer old text stays in the record behind the new
  // one.
  std::memset(text, 0, static_cast<size_t>(TextLen));
  GetText(text, TextLen);
}

TEdit::TEdit(TWindow* parent, int id, int textLen) : TStatic(parent, id, textLen) {}

// A TextLen of 20 allows 19 typed characters, which with the zero just fill the record field.
void TEdit::SetupControl() { LimitText(TextLen - 1); }

void TEdit::SetSelection(int start, int end) {
  Send(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

// A limit of 0 means the largest possible text to EM_LIMITTEXT, not none, so the count is raised
// to 1.
void TEdit::LimitText(int count) { Send(EM_LIMITTEXT, static_cast<WPARAM>(count > 0 ? count : 1)); }

TCheckBox::TCheckBox(TWindow* parent, int id) : TControl(parent, id) { Transfers = true; }

unsigned TCheckBox::GetCheck() { return static_cast<unsigned>(Send(BM_GETCHECK)); }

void TCheckBox::SetCheck(unsigned state) { Send(BM_SETCHECK, state); }

void TCheckBox::Transfer(void* field, TTransferDirection direction) {
  uint16_t value = 0;
  if (direction == TTransferDirection::SetData) {
    // memcpy moves the two bytes without needing the field's address to be aligned for uint16_t.
    std::memcpy(&value, field, sizeof value);
    SetCheck(value);
    return;
  }
  value = static_cast<uint16_t>(GetCheck());
  std::memcpy(field, &value, sizeof value);
}

TListBox::TListBox(TWindow* parent, int id) : TControl(parent, id) { Transfers = true; }

int TListBox::AddString(const char* text) {
  // Send gives 0 without a window, which would read as item 0, so the methods that return an index
  // test HWindow themselves.
  if (!HWindow) return LB_ERR;
  return static_cast<int>(Send(Message(LB_ADDSTRING), 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int TListBox::GetCount() { return HWindow ? static_cast<int>(Send(Message(LB_GETCOUNT))) : 0; }

void TListBox::ClearList() { Send(Message(LB_RESETCONTENT)); }

int TListBox::GetSelIndex() {
  return HWindow ? static_cast<int>(Send(Message(LB_GETCURSEL))) : LB_ERR;
}

int TListBox::SetSelIndex(int index) {
  if (!HWindow) return LB_ERR;
  return static_cast<int>(Send(Message(LB_SETCURSEL), static_cast<WPARAM>(index)));
}

int TListBox::GetStringLen(int index) {
  if (!HWindow) return LB_ERR;
  return static_cast<int>(Send(Message(LB_GETTEXTLEN), static_cast<WPARAM>(index)));
}

int TListBox::GetString(int index, char* buffer, int size) {
  if (!buffer || size <= 0) return LB_ERR;
  buffer[0] = '\0';
  // LB_GETTEXT takes no buffer size, so the length is asked first and the item is fetched whole
  // into a string of its own. Only then is it cut to the caller's size: 10 characters into a
  // buffer of 5 give 4 and a zero, and the result is 4.
  int length = GetStringLen(index);
  if (length < 0) return LB_ERR;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  Send(Message(LB_GETTEXT), static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

int TListBox::GetSelString(char* buffer, int size) { return GetString(GetSelIndex(), buffer, size); }

void TListBox::Transfer(void* field, TTransferDirection direction) {
  // The record holds a pointer to the list data, not the data itself; a null pointer leaves the
  // control and the record as they are.
  TListBoxData* data = nullptr;
  std::memcpy(&data, field, sizeof data);
  if (!data) return;
  if (direction == TTransferDirection::SetData) {
    ClearList();
    for (const std::string& text : data->Strings) AddString(text.c_str());
    int index = data->SelIndex;
    // Looks for Selection only when SelIndex is negative, and stops at the first match. With items
    // A, B, C and Selection B, index becomes 1. The control is searched rather than Strings,
    // because it may keep its items in another order. No match leaves -1, which clears the
    // selection.
    for (int i = 0; index < 0 && !data->Selection.empty() && i < GetCount(); ++i) {
      char text[256];
      GetString(i, text, sizeof text);
      if (data->Selection == text) index = i;
    }
    SetSelIndex(index);
    return;
  }
  data->Strings.clear();
  for (int i = 0; i < GetCount(); ++i) {
    std::string text(static_cast<size_t>(GetStringLen(i)) + 1, '\0');
    GetString(i, text.data(), static_cast<int>(text.size()));
    // The string was made one longer to hold the zero that GetString writes; this drops it again.
    text.resize(std::strlen(text.c_str()));
    data->Strings.push_back(text);
  }
  data->SelIndex = GetSelIndex();
  // The index is valid here because Strings was just refilled in the control's own order.
  data->Selection = data->SelIndex >= 0 ? data->Strings[static_cast<size_t>(data->SelIndex)] : "";
}

TComboBox::TComboBox(TWindow* parent, int id, int textLen)
    : TListBox(parent, id), TextLen(textLen > 0 ? textLen : 1) {}

// Lets the TListBox methods drive a combo box: they pass each LB_ message through here, and one
// used without a case below would reach the combo box untranslated.
unsigned TComboBox::Message(unsigned listMessage) const {
  switch (listMessage) {
    case LB_ADDSTRING: return CB_ADDSTRING;
    case LB_GETCOUNT: return CB_GETCOUNT;
    case LB_RESETCONTENT: return CB_RESETCONTENT;
    case LB_GETCURSEL: return CB_GETCURSEL;
    case LB_SETCURSEL: return CB_SETCURSEL;
    case LB_GETTEXTLEN: return CB_GETLBTEXTLEN;
    case LB_GETTEXT: return CB_GETLBTEXT;
    default: return listMessage;
  }
}

void TComboBox::Transfer(void* field, TTransferDirection direction) {
  // The base fills Strings, SelIndex and Selection; after GetData the text below replaces
  // Selection. Typed text that matches no item can thus come with a SelIndex of -1, and the next
  // SetData looks it up by text.
  TListBox::Transfer(field, direction);
  if (direction != TTransferDirection::GetData) return;
  TComboBoxData* data = nullptr;
  std::memcpy(&data, field, sizeof data);
  if (!data) return;
  // An editable combo box's text is what the user typed.
  char text[1024];
  GetText(text, std::min(TextLen, static_cast<int>(sizeof text)));
  data->Selection = text;
}
