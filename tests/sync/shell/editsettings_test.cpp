// Editing KOPLMATE.INI through the editor, with stand-ins for the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user/messagequeue.h"
#include "sync/shell/mainwindow.h"
#include "tests/sync/shell/programtest.h"

namespace {

class ShellEditSettingsTest : public TProgramTest {
 protected:
  void SetUp() override {
    MakeHostDir(HostFile('C', "one"));
    MakeHostDir(HostFile('C', "two"));
    WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "LastBatch=1", "Path1=c:\\one",
                   "Path2=c:\\two"},
                  "[Batch1]\nDirPair1=c:\\one c:\\two\n[Batch2]\nDirPair1=c:\\two c:\\one\n");
  }
  void Editor(const std::string& command) {
    WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"), "[HostPrograms]\nNOTEPAD.EXE=" + command + "\n");
  }
};

TEST_F(ShellEditSettingsTest, EditorThatEndsRestartsWithWhatTheFileNowSays) {
  // The stand-in turns the file to the directory layout, as a person in the editor might.
  Editor("sed -i s/UseBatchFile=1/UseBatchFile=0/");
  User.OnMessageBox("Edit KOPLMATE.INI", "Koplr Will Restart To Load Changes To KOPLMATE.INI")
      .Press(IDOK);
  User.Then([] { Press(113); });
  User.Then([] {
    EXPECT_EQ(Main().TemplateName, "DIALOG_KOPLMATSEP");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<TTranscriptEntry> boxes = User.Shown("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  const TTranscriptEntry& notice = boxes[0];
  EXPECT_EQ(notice.Shown.Flags, MB_ICONINFORMATION);
  EXPECT_NE(notice.Shown.Owner, nullptr);
  EXPECT_EQ(User.Shown("ModelessDialog").size(), 2u);
}

TEST_F(ShellEditSettingsTest, LastBatchTypedInTheEditorIsReplacedByTheBatchShown) {
  Editor("sed -i s/LastBatch=1/LastBatch=2/");
  User.OnMessageBox("Edit KOPLMATE.INI").Press(IDOK);
  User.Then([] { Press(113); });
  User.Then([] {
    EXPECT_EQ(SelectedIndex(112), 0);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("LastBatch"), "1");
}

TEST_F(ShellEditSettingsTest, MissingEditorIsReportedAndNothingRestarts) {
  Editor("/nonexistent/editor");
  User.OnMessageBox("No Editor", "NOTEPAD.EXE Not Found - Cannot Edit From Inside Koplr").Press(IDOK);
  User.Then([] { Press(113); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(User.Shown("ModelessDialog").size(), 1u);
}

TEST_F(ShellEditSettingsTest, EditorThatIsNoProgramIsReportedAsNotFound) {
  WriteHostFile(HostFile('C', "notaprog"), "just text", 0644);
  Editor(HostFile('C', "notaprog"));
  User.OnMessageBox("No Editor").Press(IDOK);
  User.Then([] { Press(113); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  const std::string text = User.Shown("MessageBox")[0].Shown.Text;
  EXPECT_TRUE(text == "NOTEPAD.EXE Not Found - Cannot Edit From Inside Koplr" ||
              text == "Error Executing NOTEPAD.EXE - Cannot Edit From Inside Koplr")
      << text;
}

using ShellEditSettingsDeathTest = ShellEditSettingsTest;

TEST_F(ShellEditSettingsDeathTest, QuitDuringTheWaitEndsTheProgramAtOnceWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An editor that stays open for as long as the program that started it runs, so the quit
  // comes during the wait and no editor outlives the test. An ended program counts as gone
  // before it is reaped, since the test waits for the editor to let go of its pipe first.
  // It gives up after a minute, should its parent's number have gone to a new process.
  WriteHostFile(HostFile('C', "stayopen"),
                "#!/bin/sh\nexec >/dev/null 2>&1\nn=0\n"
                "while [ $n -lt 600 ] && grep -qs '^State:[[:space:]]*[^Z[:space:]]' "
                "/proc/$PPID/status; do n=$((n+1)); sleep 0.1; done\n",
                0755);
  Editor(HostFile('C', "stayopen"));
  EXPECT_EXIT(
      {
        bool editing = false;
        User.DuringPump = [&editing] {
          if (!editing) return;
          editing = false;
          PostQuitMessage(5);
        };
        User.Then([&editing] {
          editing = true;
          Press(113);
        });
        RunProgram();
        std::exit(99);
      },
      testing::ExitedWithCode(5), "");
}

}  // namespace
