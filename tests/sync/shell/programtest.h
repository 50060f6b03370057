// What the program's end-to-end tests share: a test prefix, the process-wide state back at
// its start, a scripted user who also acts on the main window, and the program run in
// process as a person starts it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files/settingsfile.h"
#include "tests/support/user/scripteduser.h"

class TMainWindow;

// The scripted user, who also works the main window: each step runs when the program's
// loop waits for input and a main window exists, one step per wait.
class TProgramUser : public TScriptedUser {
 public:
  void Then(std::function<void()> step) { Steps.push_back(std::move(step)); }
  // Runs at every pump of the program (for waits that pump without idling).
  std::function<void()> DuringPump;

  bool OnIdle() override;
  void OnPump() override;

 private:
  std::deque<std::function<void()>> Steps;
};

class TProgramTest : public TSettingsFilePrefixTest {
 protected:
  TProgramTest();
  ~TProgramTest() override;

  // KoplmateMain with the arguments after the program name.
  int RunProgram(std::vector<std::string> arguments = {});
  // After a run, lets BWCC.DLL go as the program's end does, so that a test that runs the
  // program again loads it once more and leaves it loaded once at most.
  static void ReleaseBwccAfterRun();

  // The main window of the pass in progress; fails the test when there is none.
  static TMainWindow& Main();
  static std::string FieldText(int id);
  static std::vector<std::string> Items(int id);
  static int SelectedIndex(int id);
  // A person's actions on the main window.
  static void DoubleClick(int id, const std::string& item);
  static void Press(int id);
  static void Pick(int id, int index);
  static void Type(int id, const std::string& text);
  static void Key(int qtKey, int modifiers = 0);

  // A key of section KOPLMATE, "<none>" when missing.
  static std::string IniValue(const char* key, const char* section = "KOPLMATE");
  // The settings file with the built-in defaults and the keys given ("Key=Value" lines).
  void WriteSettings(const std::vector<std::string>& overrides, const std::string& extra = "");
  // The same with Dir1 c:\work and Dir2 d:\work before the keys given.
  void WriteSettingsOnWork(const std::vector<std::string>& overrides);

  // The help file and BWCC.DLL where the program looks for them.
  void PlaceHelpFile();
  void PlaceBwcc();

  // Texts of the message boxes shown, in order; the template names of modal dialogs.
  std::vector<std::string> BoxTexts() const;
  std::vector<std::string> DialogTemplates() const;

  TProgramUser User;
};
