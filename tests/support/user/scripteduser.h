// A scripted stand-in for the person at the screen: answers message boxes and dialogs as a
// test says, and keeps a transcript of everything shown.
//
//   TScriptedUser user;
//   user.OnMessageBox("Error").Press(IDOK);
//   user.OnDialog("DIALOG_OPTIONS").Check(143).Press(1);
//
// Each rule answers one showing, in the order the rules were given, unless Always() is
// said. A box or modal dialog that no rule answers fails the test with the transcript and
// is answered safely (Escape's answer, Cancel), a modal dialog that its actions leave open
// fails and is ended with Cancel, and a rule whose actions never ran when the user goes
// fails (also one for a modeless dialog that closed before its pump): a test never hangs
// and never passes on a dialog it did not see.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "user/cursors.h"
#include "user/useragent.h"

enum class TMatch { Exact, Substring };

struct TTranscriptEntry {
  std::string Kind;  // "MessageBox", "ModalDialog", "ModelessDialog", "Help"
  TShownWindow Shown;
  std::string HelpFile;
  unsigned HelpCommand = 0;
  unsigned long HelpData = 0;
  int Answer = 0;    // the result a box or modal dialog ended with
  HCURSOR Cursor = nullptr;  // the program's cursor when it appeared
  HCURSOR CursorShown = nullptr;  // the cursor a person saw over it when it appeared
  // Dialogs: the text of each numbered control when the dialog appeared.
  std::map<int, std::string> Texts;
};

class TScriptedAction;

// The person's actions on one dialog or box, in order.
class TDialogScript {
 public:
  TDialogScript& Type(int id, const char* text);  // replaces the text, key by key
  TDialogScript& Check(int id);
  TDialogScript& Uncheck(int id);
  TDialogScript& PickRadio(int id);
  TDialogScript& Pick(int id, int index);         // a list or combo item
  TDialogScript& Pick(int id, const char* text);
  TDialogScript& DoubleClick(int id, int index);
  TDialogScript& DoubleClick(int id, const char* text);
  TDialogScript& Press(int id);                   // a button, by control number
  TDialogScript& PressEscape();
  TDialogScript& PressEnter();
  TDialogScript& PressKey(int qtKey, int qtModifiers = 0);
  // A key held down since before the dialog appeared: its auto-repeat, one repeated press
  // and its release, reaches the dialog's focused control.
  TDialogScript& RepeatKey(int qtKey);
  // A key sent to the window that owns the dialog, as a tool sends keys to a window: a press
  // and a release to the owner's focused control (the owner itself without one).
  TDialogScript& PressKeyInOwner(int qtKey);
  // The person reads the control's text; the test fails unless it is exactly text.
  TDialogScript& ExpectText(int id, const char* text);
  // The person sees the keyboard focus on control id; the test fails otherwise.
  TDialogScript& ExpectFocus(int id);
  // Modal dialogs and boxes: still waiting for the answer; the test fails when an earlier
  // action has ended the run.
  TDialogScript& ExpectOpen();
  // Modeless dialogs: act at the n-th pump after the dialog appeared (1: the first).
  TDialogScript& AtPump(int n);
  // The rule answers every showing, not only the next one.
  TDialogScript& Always();

 private:
  friend class TScriptedUser;
  struct TRule;
  explicit TDialogScript(TRule* rule) : Rule(rule) {}
  TRule* Rule;
};

class TScriptedUser : public TUserAgent {
 public:
  // Installs itself as the user agent; the previous agent comes back when it goes.
  TScriptedUser();
  ~TScriptedUser() override;
  TScriptedUser(const TScriptedUser&) = delete;
  TScriptedUser& operator=(const TScriptedUser&) = delete;

  // A box by caption (nullptr: any) and, if given, by text.
  TDialogScript OnMessageBox(const char* caption, const char* text = nullptr,
                             TMatch match = TMatch::Exact);
  // A dialog by template name (without regard to case) or by caption.
  TDialogScript OnDialog(const char* templateOrCaption);

  const std::vector<TTranscriptEntry>& Transcript() const { return Entries; }
  std::string TranscriptText() const;
  // Entries of one kind, in order.
  std::vector<TTranscriptEntry> Shown(const std::string& kind) const;

  void OnModal(const TShownWindow& shown) override;
  void OnModeless(const TShownWindow& shown) override;
  void OnPump() override;
  bool OnIdle() override;
  void OnHelp(HWND window, const char* file, unsigned command, unsigned long data) override;

 private:
  TDialogScript::TRule* Match(const TShownWindow& shown);
  void Perform(TDialogScript::TRule& rule, HWND window);
  struct TPending {
    HWND Window;
    TDialogScript::TRule* Rule;
    int PumpsLeft;
  };
  std::vector<std::unique_ptr<TDialogScript::TRule>> Rules;
  std::vector<TTranscriptEntry> Entries;
  std::vector<TPending> Pending;
  TUserAgent* Previous = nullptr;
};
