// The program-wide state: debug messages, the look rule, and the pump's quit message.
#include "sync/shell/programstate.h"

#include <gtest/gtest.h>

#include "user/messagequeue.h"
#include "tests/sync/settings/settingstest.h"

namespace {

// Starts from the cleared Program and Settings that the TSettingsTest constructor leaves, so debug
// mode, the library flag and the look option are 0 until a test sets them.
class SettingsProgramStateTest : public TSettingsTest {};

TEST_F(SettingsProgramStateTest, DebugMessagesAppearOnlyInDebugMode) {
  DebugMessage("hidden", "Debug Info");
  EXPECT_TRUE(User.Transcript().empty());
  Program.DebugMode = 1;
  // The answer is scripted before the call, because the box waits for it inside DebugMessage.
  User.OnMessageBox("Debug Info", "shown").Press(IDOK);
  DebugMessage("shown", "Debug Info");
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Owner, nullptr);
}

TEST_F(SettingsProgramStateTest, BorlandLookNeedsTheLibraryAndTheOption) {
  struct {
    int16_t BwccFound, UseBorDlg;
    TLook Look;
    const char* Template;
  } rows[] = {
      {0, 0, TLook::Plain, "DIALOG_DONE"},
      {0, 1, TLook::Plain, "DIALOG_DONE"},
      {1, 0, TLook::Plain, "DIALOG_DONE"},
      {1, 1, TLook::Borland, "DIALOG_DONE_BWCC"},
  };
  for (const auto& row : rows) {
    Program.BwccFound = row.BwccFound;
    Settings.Options.UseBorDlg = row.UseBorDlg;
    // A failing row prints its two flags side by side, so "10" means library found and option off.
    EXPECT_EQ(CurrentLook(), row.Look) << row.BwccFound << row.UseBorDlg;
    EXPECT_STREQ(TemplateInCurrentLook("DIALOG_DONE", "DIALOG_DONE_BWCC"), row.Template);
  }
}

// FakeBorlandBox is a free function, so it counts here. The fixture does not clear this counter.
int BorlandBoxCalls = 0;
int FakeBorlandBox(HWND, const char*, const char*, unsigned) {
  ++BorlandBoxCalls;
  // IDNO differs from the IDYES scripted below, so the result tells which box answered.
  return IDNO;
}

TEST_F(SettingsProgramStateTest, MessagesInTheCurrentLookUseTheLibrarysBoxOnlyInTheBorlandLook) {
  Program.BwccMessageBox = FakeBorlandBox;
  Program.BwccFound = 1;
  Settings.Options.UseBorDlg = 1;
  EXPECT_EQ(MessageBoxInCurrentLook(nullptr, "t", "c", MB_YESNO), IDNO);
  EXPECT_EQ(BorlandBoxCalls, 1);
  // BwccFound stays 1, so the option alone switches back to the plain box.
  Settings.Options.UseBorDlg = 0;
  User.OnMessageBox("c").Press(IDYES);
  EXPECT_EQ(MessageBoxInCurrentLook(nullptr, "t", "c", MB_YESNO), IDYES);
  EXPECT_EQ(BorlandBoxCalls, 1);
}

using SettingsProgramStateDeathTest = SettingsProgramStateTest;

TEST_F(SettingsProgramStateDeathTest, QuitMessageWhilePumpingEndsTheProgramWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 rules out both the posted 3 and the 9 reached if pumping returned.
  EXPECT_EXIT(
      {
        PostQuitMessage(3);
        PumpPendingMessages();
        std::_Exit(9);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
