// Scripts compiled at build time through koplmate_add_resources, found through the registry.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

std::string ReadData(const char* name) {
  std::ifstream in(std::string(KOPLMATE_RC_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(RcGenerated, DialogTemplateIsFoundWithItsControls) {
  const TDialogTemplate* dialog = FindDialogTemplate("dialog_koplmatsep");
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->Name, "DIALOG_KOPLMATSEP");
  EXPECT_EQ(dialog->Style, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_STREQ(dialog->ClassName, "KOPLMATE");
  EXPECT_STREQ(dialog->Caption, "Koplmate v4.1 [tm]");
  EXPECT_STREQ(dialog->FontName, "");
  EXPECT_EQ(dialog->Cx, 200);
  EXPECT_EQ(dialog->Cy, 181);
  EXPECT_EQ(dialog->SourceLine, 4);
  ASSERT_EQ(dialog->ControlCount, 8);
  const TControlTemplate& kopl = dialog->Controls[0];
  EXPECT_STREQ(kopl.Text, "&Kopl");
  EXPECT_EQ(kopl.Id, 111);
  EXPECT_STREQ(kopl.ClassName, "BUTTON");
  EXPECT_EQ(kopl.Style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);
  EXPECT_EQ(dialog->Controls[3].Id, 998);
  const TControlTemplate& list = dialog->Controls[6];
  EXPECT_EQ(list.Id, 105);
  EXPECT_EQ(list.Style, WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_BORDER | LBS_SORT | WS_VSCROLL);
  EXPECT_EQ(list.X, 8);
  EXPECT_EQ(list.Cy, 110);
  const TControlTemplate& icon = dialog->Controls[7];
  EXPECT_STREQ(icon.Text, "KOPLMATE");
  EXPECT_EQ(icon.Style, WS_CHILD | WS_VISIBLE | SS_ICON);
  EXPECT_EQ(icon.SourceLine, 16);
}

TEST(RcGenerated, TextsKeepEveryByte) {
  const TDialogTemplate* dialog = FindDialogTemplate("DIALOG_TEXTS");
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->Caption, "Caf\xe9 \"quoted\" ?\?= \\ end");
  EXPECT_STREQ(dialog->FontName, "Helv");
  EXPECT_EQ(dialog->FontPointSize, 8);
  EXPECT_EQ(dialog->Style & DS_SETFONT, DS_SETFONT);
  ASSERT_EQ(dialog->ControlCount, 1);
  EXPECT_STREQ(dialog->Controls[0].Text, "Tab\there");
}

TEST(RcGenerated, DialogWithoutControlsHasNone) {
  const TDialogTemplate* dialog = FindDialogTemplate("EMPTY_DIALOG");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ControlCount, 0);
}

class RcGeneratedIcons : public ::testing::TestWithParam<const char*> {};

TEST_P(RcGeneratedIcons, IconHoldsTheFileBytes) {
  std::string name = GetParam();
  std::string file = name == "SECOND_ICON" ? "koplmate.xpm"
                     : name == "APELLORI"  ? "apellori.png"
                                           : "koplmate.xpm";
  std::string expected = ReadData(file.c_str());
  ASSERT_FALSE(expected.empty()) << file;
  const TIconResource* icon = FindIconResource(name.c_str());
  ASSERT_NE(icon, nullptr) << name;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon->Data), icon->Size), expected)
      << name;
}

INSTANTIATE_TEST_SUITE_P(Icons, RcGeneratedIcons,
                         ::testing::Values("APELLORI", "koplmate", "SECOND_ICON"));

TEST(RcGenerated, AcceleratorTableGivesF1ForHelp) {
  const TAcceleratorTable* table = FindAcceleratorTable("MY_ACCELERATORS");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->EntryCount, 2);
  EXPECT_EQ(table->Entries[0].Key, VK_F1);
  EXPECT_EQ(table->Entries[0].Command, 998u);
  EXPECT_EQ(table->Entries[0].Flags, FVIRTKEY);
  EXPECT_EQ(table->Entries[1].Key, 3u);
  EXPECT_EQ(table->Entries[1].Command, 111u);
  EXPECT_EQ(table->Entries[1].Flags, 0u);
  const TAcceleratorTable* empty = FindAcceleratorTable("NO_KEYS");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->EntryCount, 0);
}

}  // namespace
