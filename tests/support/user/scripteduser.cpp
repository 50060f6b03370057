// The scripted user: rules, actions through Qt's own input, the transcript.
#include "tests/support/user/scripteduser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "user/codepage.h"
#include "user/cursors.h"
#include "user/dialogs.h"
#include "platform/user/messagebox.h"
#include "user/messagequeue.h"
#include "user/windefs.h"

// Answers the dialogs and message boxes of a program under test from rules written beforehand, and
// records each showing in a transcript. The builder methods of TDialogScript only append actions
// to a rule; nothing touches a window until TScriptedUser, installed as the user agent, is told of
// a showing. A modal window is matched and acted on at once in OnModal, while a modeless one is
// claimed in OnModeless and acted on later from OnPump or OnIdle. Rules must therefore be added
// before the window they are for appears. Whatever does not fit, be it an unexpected window, a
// failed step or a rule never used, becomes a test failure with the transcript attached.
struct TDialogScript::TRule {
  bool ForBox = false;
  std::string Caption;  // boxes: caption; dialogs: template name or caption
  bool AnyCaption = false;
  std::string Text;
  bool HasText = false;
  TMatch TextMatch = TMatch::Exact;
  bool Repeat = false;
  // A rule without Repeat is out of the running as soon as Uses or Claims is above zero.
  int Uses = 0;    // showings its actions ran on
  int Claims = 0;  // modeless dialogs waiting for their pump
  // Seen above zero with Uses still zero tells the destructor that the dialog came but closed
  // before its pump.
  int Seen = 0;    // showings it was chosen for
  int AtPump = 1;
  std::vector<std::function<std::string(HWND)>> Actions;  // each gives a failure or ""
};

namespace {

// Changes only a to z, whatever the locale; bytes of other letters stay as they are.
std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// These names are also the keys that Shown compares with, next to the "Help" that OnHelp writes.
const char* KindName(TShownKind kind) {
  switch (kind) {
    case TShownKind::MessageBox: return "MessageBox";
    case TShownKind::ModalDialog: return "ModalDialog";
    default: return "ModelessDialog";
  }
}

QWidget* Control(HWND window, int id) { return WidgetOf(GetDlgItem(window, id)); }

std::string Missing(int id) { return "no control " + std::to_string(id); }

std::string ClickIfEnabled(HWND window, int id) {
  auto* button = qobject_cast<QAbstractButton*>(Control(window, id));
  if (!button) return Missing(id) + " that is a button";
  // Qt ignores click() on a disabled button, so without this test the step would pass with nothing
  // done.
  if (!button->isEnabled()) return "button " + std::to_string(id) + " is disabled";
  button->click();
  return "";
}

std::string SetCheck(HWND window, int id, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Control(window, id));
  if (!button) return Missing(id) + " that is a check box";
  // A click flips the state, so a box that already stands as wanted must not be clicked. It passes
  // even when disabled.
  if (button->isChecked() == checked) return "";
  return ClickIfEnabled(window, id);
}

// Gives the first item with exactly this text, so of two equal items the second can be reached
// only by index. A control of another kind gives -1, just as a missing item does.
int IndexOfText(QWidget* control, const std::string& text) {
  QString wanted = ToQString(text);
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text() == wanted) return i;
    }
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->findText(wanted, Qt::MatchExactly);
  return -1;
}

std::string PickIndex(HWND window, int id, int index) {
  QWidget* control = Control(window, id);
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    if (index < 0 || index >= list->count()) return "list " + std::to_string(id) + " has no item " + std::to_string(index);
    // The focus goes along with the pick, so a later Key step, which aims at the dialog's focus
    // widget, reaches this list.
    list->setFocus();
    list->setCurrentRow(index);
    return "";
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    if (index < 0 || index >= combo->count()) return "combo " + std::to_string(id) + " has no item " + std::to_string(index);
    combo->setFocus();
    combo->setCurrentIndex(index);
    return "";
  }
  return Missing(id) + " that is a list or combo box";
}

std::string DoubleClickIndex(HWND window, int id, int index) {
  auto* list = qobject_cast<QListWidget*>(Control(window, id));
  if (!list) return Missing(id) + " that is a list box";
  if (index < 0 || index >= list->count()) return "list " + std::to_string(id) + " has no item " + std::to_string(index);
  list->setFocus();
  list->setCurrentRow(index);
  // The item's rectangle is right only once the list is laid out, and the click lands on the item
  // only if it is scrolled into view.
  list->doItemsLayout();
  list->scrollToItem(list->item(index));
  QPoint centre = list->visualItemRect(list->item(index)).center();
  // A double click is a click followed by the second press that Qt reports as double.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  return "";
}

std::string TypeText(HWND window, int id, const std::string& text) {
  QWidget* control = Control(window, id);
  QLineEdit* edit = qobject_cast<QLineEdit*>(control);
  // A combo box that cannot be edited has no line edit, so it ends in the failure below.
  if (auto* combo = qobject_cast<QComboBox*>(control)) edit = combo->lineEdit();
  if (!edit) return Missing(id) + " that takes typing";
  if (!edit->isEnabled()) return "edit " + std::to_string(id) + " is disabled";
  edit->setFocus();
  // The old content is selected and deleted first, so the text replaces it instead of being added;
  // an empty text just clears the field.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  // QTest knows keys for ASCII only; a letter beyond it comes as a key press that carries
  // the letter as its text, as a keyboard layout with that letter gives it.
  for (QChar c : ToQString(text)) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(edit, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  return "";
}

std::string Key(HWND window, int key, int modifiers) {
  QWidget* dialog = WidgetOf(window);
  if (!dialog) return "the window is gone";
  // Keys go to the child that has the dialog's focus, as from a real keyboard, and to the dialog
  // itself when no child has it.
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
  return "";
}

std::string RepeatedKey(HWND window, int key) {
  QWidget* dialog = WidgetOf(window);
  if (!dialog) return "the window is gone";
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  // The last argument marks the event as auto-repeat, as from a key held down; QTest::keyClick
  // cannot set that mark, so the events are built by hand.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(target, &release);
  return "";
}

std::string KeyInOwner(HWND window, int key) {
  QWidget* dialog = WidgetOf(window);
  if (!dialog) return "the window is gone";
  // The parent may be a control inside the owner, so window() climbs to its top-level window.
  QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!owner) return "the dialog has no owner";
  QWidget* target = owner->focusWidget() ? owner->focusWidget() : owner;
  QTest::keyClick(target, static_cast<Qt::Key>(key));
  return "";
}

// A modeless window the person can still act on: one that is hidden is gone for them.
bool OnScreen(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

// A modal dialog has ended once its modal loop is over, even if its window still exists; a
// modeless one has also ended when it is merely hidden.
bool Ended(HWND window, bool modal) {
  if (!IsWindow(window)) return true;
  return modal ? !IsModalRunning(window) : !IsWindowVisible(window);
}

// The dialog's numbered controls and their texts. A control's handle is its widget, and
// widgets the layer does not know (the parts Qt builds inside a control) are passed over.
std::map<int, std::string> ControlTexts(HWND window) {
  std::map<int, std::string> texts;
  QWidget* dialog = WidgetOf(window);
  if (!dialog) return texts;
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    HWND control = reinterpret_cast<HWND>(child);
    if (!IsWindow(control)) continue;
    int id = GetDlgCtrlID(control);
    // Only numbers from 1 to 0xFFFE are kept, and when two controls share a number the first one
    // found keeps the entry.
    if (id <= 0 || id >= 0xFFFF || texts.count(id) != 0) continue;
    char text[256] = {};
    GetWindowText(control, text, sizeof text);
    texts[id] = text;
  }
  return texts;
}

std::string ReadText(HWND window, int id, const std::string& expected) {
  if (!GetDlgItem(window, id)) return Missing(id);
  // The buffer holds 255 characters and the terminator, so an expected text longer than that
  // cannot match.
  char text[256] = {};
  GetDlgItemText(window, id, text, sizeof text);
  if (expected == text) return "";
  return "control " + std::to_string(id) + " reads \"" + text + "\", not \"" + expected + "\"";
}

std::string ReadFocus(HWND window, int id) {
  QWidget* dialog = WidgetOf(window);
  if (!dialog) return "the window is gone";
  QWidget* focus = dialog->focusWidget();
  // No focus, or focus on a widget the layer does not know, counts as control 0.
  const int focused = focus && IsWindow(HwndOf(focus)) ? GetDlgCtrlID(HwndOf(focus)) : 0;
  if (focused == id) return "";
  return "the focus is on control " + std::to_string(focused) + ", not on " + std::to_string(id);
}

// The answer for a box the script leaves open: the refusing button where there is one. The mask
// drops the icon and default-button bits, so MB_YESNO with MB_ICONQUESTION still gives IDNO, as
// that box has no Cancel. Types not listed, such as MB_OKCANCEL, give IDCANCEL.
int SafeAnswer(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
  }
}

}  // namespace

TDialogScript& TDialogScript::Type(int id, const char* text) {
  // The action runs long after this call returns, so it holds its own copy of the text and not the
  // caller's pointer.
  std::string copy = text ? text : "";
  Rule->Actions.push_back([id, copy](HWND w) { return TypeText(w, id, copy); });
  return *this;
}
TDialogScript& TDialogScript::Check(int id) {
  Rule->Actions.push_back([id](HWND w) { return SetCheck(w, id, true); });
  return *this;
}
TDialogScript& TDialogScript::Uncheck(int id) {
  Rule->Actions.push_back([id](HWND w) { return SetCheck(w, id, false); });
  return *this;
}
TDialogScript& TDialogScript::PickRadio(int id) {
  Rule->Actions.push_back([id](HWND w) { return ClickIfEnabled(w, id); });
  return *this;
}
TDialogScript& TDialogScript::Pick(int id, int index) {
  Rule->Actions.push_back([id, index](HWND w) { return PickIndex(w, id, index); });
  return *this;
}
TDialogScript& TDialogScript::Pick(int id, const char* text) {
  std::string copy = text ? text : "";
  Rule->Actions.push_back([id, copy](HWND w) {
    // The item is looked up when the step runs, so a list that earlier steps filled or changed is
    // seen as it is then.
    int index = IndexOfText(Control(w, id), copy);
    return index < 0 ? "control " + std::to_string(id) + " has no item \"" + copy + "\""
                     : PickIndex(w, id, index);
  });
  return *this;
}
TDialogScript& TDialogScript::DoubleClick(int id, int index) {
  Rule->Actions.push_back([id, index](HWND w) { return DoubleClickIndex(w, id, index); });
  return *this;
}
TDialogScript& TDialogScript::DoubleClick(int id, const char* text) {
  std::string copy = text ? text : "";
  Rule->Actions.push_back([id, copy](HWND w) {
    int index = IndexOfText(Control(w, id), copy);
    return index < 0 ? "list " + std::to_string(id) + " has no item \"" + copy + "\""
                     : DoubleClickIndex(w, id, index);
  });
  return *this;
}
TDialogScript& TDialogScript::Press(int id) {
  Rule->Actions.push_back([id](HWND w) { return ClickIfEnabled(w, id); });
  return *this;
}
TDialogScript& TDialogScript::PressEscape() { return PressKey(Qt::Key_Escape); }
TDialogScript& TDialogScript::PressEnter() { return PressKey(Qt::Key_Return); }
TDialogScript& TDialogScript::PressKey(int qtKey, int qtModifiers) {
  Rule->Actions.push_back([qtKey, qtModifiers](HWND w) { return Key(w, qtKey, qtModifiers); });
  return *this;
}
TDialogScript& TDialogScript::RepeatKey(int qtKey) {
  Rule->Actions.push_back([qtKey](HWND w) { return RepeatedKey(w, qtKey); });
  return *this;
}
TDialogScript& TDialogScript::PressKeyInOwner(int qtKey) {
  Rule->Actions.push_back([qtKey](HWND w) { return KeyInOwner(w, qtKey); });
  return *this;
}
TDialogScript& TDialogScript::ExpectText(int id, const char* text) {
  std::string copy = text ? text : "";
  Rule->Actions.push_back([id, copy](HWND w) { return ReadText(w, id, copy); });
  return *this;
}
TDialogScript& TDialogScript::ExpectFocus(int id) {
  Rule->Actions.push_back([id](HWND w) { return ReadFocus(w, id); });
  return *this;
}
// For modal dialogs only. It catches a step that ended the dialog while its window still exists,
// which the window check in Perform lets through.
TDialogScript& TDialogScript::ExpectOpen() {
  Rule->Actions.push_back([](HWND w) {
    return IsModalRunning(w) ? "" : "the dialog has ended";
  });
  return *this;
}
TDialogScript& TDialogScript::AtPump(int n) {
  // Values below 1 become 1, the first pump after the showing. Only modeless dialogs wait for
  // pumps; OnModal does not look at this number.
  Rule->AtPump = n < 1 ? 1 : n;
  return *this;
}
TDialogScript& TDialogScript::Always() {
  // The rule then serves any number of showings, and none at all is no failure. As the first
  // fitting rule wins, it hides later rules for the same window, so single-use rules belong before
  // it.
  Rule->Repeat = true;
  return *this;
}

TScriptedUser::TScriptedUser() { Previous = SetUserAgent(this); }

TScriptedUser::~TScriptedUser() {
  // Restoring the earlier agent lets scripted users be nested, provided they are destroyed in the
  // reverse order of their making.
  SetUserAgent(Previous);
  for (const auto& rule : Rules) {
    if (rule->Uses > 0 || rule->Repeat) continue;
    if (rule->Seen > 0) {
      ADD_FAILURE() << "The dialog \"" << rule->Caption << "\" closed before pump " << rule->AtPump
                    << ", where the script was to act on it.\n" << TranscriptText();
      continue;
    }
    ADD_FAILURE() << "The script expected " << (rule->ForBox ? "a message box" : "a dialog")
                  << " \"" << rule->Caption << "\" that never came.\n" << TranscriptText();
  }
}

TDialogScript TScriptedUser::OnMessageBox(const char* caption, const char* text, TMatch match) {
  auto rule = std::make_unique<TDialogScript::TRule>();
  rule->ForBox = true;
  // A null caption fits any box. A null text likewise leaves the text unchecked, while an empty
  // one is still compared.
  rule->AnyCaption = caption == nullptr;
  rule->Caption = caption ? caption : "";
  rule->HasText = text != nullptr;
  rule->Text = text ? text : "";
  rule->TextMatch = match;
  Rules.push_back(std::move(rule));
  // The pointer stays good as Rules grows, since the vector moves only the owning pointers, not
  // the rules. It must not be used after the scripted user is gone.
  return TDialogScript(Rules.back().get());
}

TDialogScript TScriptedUser::OnDialog(const char* templateOrCaption) {
  auto rule = std::make_unique<TDialogScript::TRule>();
  rule->Caption = templateOrCaption ? templateOrCaption : "";
  Rules.push_back(std::move(rule));
  return TDialogScript(Rules.back().get());
}

// Rules are tried in the order they were added. Two single-use rules for the same caption thus
// serve its first and second showing, and a third finds none and gives null.
TDialogScript::TRule* TScriptedUser::Match(const TShownWindow& shown) {
  bool box = shown.Kind == TShownKind::MessageBox;
  for (auto& rule : Rules) {
    if (rule->ForBox != box || (!rule->Repeat && (rule->Uses > 0 || rule->Claims > 0))) continue;
    if (box) {
      if (!rule->AnyCaption && rule->Caption != shown.Caption) continue;
      if (rule->HasText) {
        bool hit = rule->TextMatch == TMatch::Exact ? shown.Text == rule->Text
                                                    : shown.Text.find(rule->Text) != std::string::npos;
        if (!hit) continue;
      }
      return rule.get();
    }
    // The template name is compared without regard to ASCII case, the caption exactly.
    if (UpperAscii(rule->Caption) == UpperAscii(shown.TemplateName) || rule->Caption == shown.Caption) {
      return rule.get();
    }
  }
  return nullptr;
}

void TScriptedUser::Perform(TDialogScript::TRule& rule, HWND window) {
  // Counted before the actions run: a step may open another window and so re-enter Match, which
  // must not choose this single-use rule again.
  ++rule.Uses;
  for (auto& action : rule.Actions) {
    // Tested before each step but not after the last, so a final step may close the window. A step
    // that fails is reported and the next ones still run; only a vanished window ends the script.
    if (!IsWindow(window)) {
      ADD_FAILURE() << "The window of \"" << rule.Caption << "\" was gone before the script's next step.\n"
                    << TranscriptText();
      return;
    }
    std::string failure = action(window);
    if (!failure.empty()) ADD_FAILURE() << "Scripted step on \"" << rule.Caption << "\": " << failure << "\n" << TranscriptText();
  }
}

void TScriptedUser::OnModal(const TShownWindow& shown) {
  TTranscriptEntry entry;
  entry.Kind = KindName(shown.Kind);
  entry.Shown = shown;
  // Cursor and texts are taken before any step runs, so the entry shows the window as it first
  // appeared.
  entry.Cursor = GetCursor();
  entry.CursorShown = CursorOver(shown.Window);
  if (shown.Kind != TShownKind::MessageBox) entry.Texts = ControlTexts(shown.Window);
  // Added before the rule is sought, so the transcript in a failure below already includes this
  // window.
  Entries.push_back(entry);
  size_t index = Entries.size() - 1;
  HWND window = shown.Window;
  TDialogScript::TRule* rule = Match(shown);
  if (rule) ++rule->Seen;
  if (!rule) {
    ADD_FAILURE() << "Unexpected " << entry.Kind << " \"" << shown.Caption << "\""
                  << (shown.Text.empty() ? "" : ": " + shown.Text) << "\n" << TranscriptText();
    int answer = shown.Kind == TShownKind::MessageBox ? SafeAnswer(shown.Flags) : IDCANCEL;
    Entries[index].Answer = answer;
    // The dialog must be ended here, or its modal loop would go on waiting for an answer.
    EndDialog(window, answer);
    return;
  }
  Perform(*rule, window);
  // Keeps a script without a closing step from hanging the test: the failure is reported and the
  // dialog is ended for it.
  if (!Ended(window, true)) {
    ADD_FAILURE() << "The script left " << entry.Kind << " \"" << shown.Caption << "\" open; it is cancelled.\n"
                  << TranscriptText();
    EndDialog(window, shown.Kind == TShownKind::MessageBox ? SafeAnswer(shown.Flags) : IDCANCEL);
  }
}

void TScriptedUser::OnModeless(const TShownWindow& shown) {
  TTranscriptEntry entry;
  entry.Kind = KindName(shown.Kind);
  entry.Shown = shown;
  entry.Cursor = GetCursor();
  entry.CursorShown = CursorOver(shown.Window);
  entry.Texts = ControlTexts(shown.Window);
  Entries.push_back(entry);
  TDialogScript::TRule* rule = Match(shown);
  // A window hidden and shown again is a new showing: what was waiting for the earlier one
  // ended with it, after it kept its rule from this showing as a destroyed window would.
  std::erase_if(Pending, [&shown](const TPending& p) {
    if (p.Window != shown.Window) return false;
    // Gives the claim back, so a single-use rule that never acted can serve a later showing.
    --p.Rule->Claims;
    return true;
  });
  if (rule) {
    ++rule->Seen;
    ++rule->Claims;  // claimed now, acted on at its pump
    Pending.push_back({shown.Window, rule, rule->AtPump});
  }
}

void TScriptedUser::OnPump() {
  // The index moves on only when an entry stays; after an erase the next entry has slid into the
  // same place.
  for (size_t i = 0; i < Pending.size();) {
    if (!OnScreen(Pending[i].Window)) {
      --Pending[i].Rule->Claims;
      Pending.erase(Pending.begin() + static_cast<long>(i));
      continue;
    }
    // With AtPump(3) the count goes from 3 to 2 and to 1 on the first two pumps, and the steps run
    // on the third, when it reaches 0.
    if (--Pending[i].PumpsLeft > 0) {
      ++i;
      continue;
    }
    // The entry is copied and removed before its steps run. A step can open a modal window whose
    // loop pumps again, and that nested call would otherwise act on the same entry twice or leave
    // a reference to it dangling.
    TPending due = Pending[i];
    Pending.erase(Pending.begin() + static_cast<long>(i));
    --due.Rule->Claims;
    Perform(*due.Rule, due.Window);
  }
}

// Called when the program has nothing left to do, so waiting for more pumps may be in vain: the
// oldest waiting dialog is acted on at once, whatever its PumpsLeft. One is handled per call, as
// its steps may give the program new work.
bool TScriptedUser::OnIdle() {
  std::erase_if(Pending, [](const TPending& p) {
    if (OnScreen(p.Window)) return false;
    --p.Rule->Claims;
    return true;
  });
  if (!Pending.empty()) {
    TPending due = Pending.front();
    Pending.erase(Pending.begin());
    --due.Rule->Claims;
    Perform(*due.Rule, due.Window);
    return true;
  }
  ADD_FAILURE() << "The program waits for input the script does not give; it is told to quit.\n"
                << TranscriptText();
  // With no dialog waiting, nothing else would wake the program, so the quit message ends its loop
  // and the test fails instead of hanging.
  PostQuitMessage(0);
  return true;
}

// Help calls are only recorded: no rule is sought and none is needed, so a test checks them
// through Shown("Help").
void TScriptedUser::OnHelp(HWND window, const char* file, unsigned command, unsigned long data) {
  TTranscriptEntry entry;
  entry.Kind = "Help";
  entry.Shown.Window = window;
  entry.HelpFile = file ? file : "";
  entry.HelpCommand = command;
  entry.HelpData = data;
  Entries.push_back(entry);
}

std::string TScriptedUser::TranscriptText() const {
  std::string text = "Transcript:\n";
  for (const TTranscriptEntry& entry : Entries) {
    char line[1024];
    if (entry.Kind == "Help") {
      std::snprintf(line, sizeof line, "  Help file=\"%s\" command=%u data=%lu\n",
                    entry.HelpFile.c_str(), entry.HelpCommand, entry.HelpData);
    } else {
      const TShownWindow& s = entry.Shown;
      std::snprintf(line, sizeof line,
                    "  %s caption=\"%s\" text=\"%s\" flags=0x%X owner=%s template=\"%s\" look=%s\n",
                    entry.Kind.c_str(), s.Caption.c_str(), s.Text.c_str(), s.Flags,
                    s.Owner ? "window" : "none", s.TemplateName.c_str(),
                    s.Look == TLook::Borland ? "Borland" : "Plain");
    }
    text += line;
    // Control texts are added straight to the string, so the 1024-byte limit of line does not
    // apply to them.
    if (!entry.Texts.empty()) {
      text += "    texts:";
      for (const auto& [id, controlText] : entry.Texts) text += " " + std::to_string(id) + "=\"" + controlText + "\"";
      text += "\n";
    }
  }
  return text;
}

// Returns copies in the order of showing, which stay valid when more entries are added. A kind
// that never occurred gives an empty vector.
std::vector<TTranscriptEntry> TScriptedUser::Shown(const std::string& kind) const {
  std::vector<TTranscriptEntry> result;
  for (const TTranscriptEntry& entry : Entries) {
    if (entry.Kind == kind) result.push_back(entry);
  }
  return result;
}
