// Look-ups in the resource registry across modules.
#include <gtest/gtest.h>

#include "user/resourcetypes.h"

namespace {

const TControlTemplate OkButton[] = {
    {"OK", 1, "BUTTON", 0x50010001u, 0, 10, 10, 40, 14, 3},
};

const TDialogTemplate FirstDialogs[] = {
    {"DIALOG_OPTIONS", 0x80C80000u, 0, "", "Options", "", 0, 0, 0, 296, 187, OkButton, 1,
     "first.rc", 1},
    {"DIALOG_INCLUDE", 0x80C80000u, 0, "", "Include/Exclude Files", "", 0, 0, 0, 232, 150,
     nullptr, 0, "first.rc", 9},
};

const TDialogTemplate SecondDialogs[] = {
    {"dialog_options", 0x80C80000u, 0, "BorDlg", "Second", "", 0, 0, 0, 296, 172, nullptr, 0,
     "second.rc", 1},
    {"DIALOG_WELCOME", 0x80C80000u, 0, "", "", "", 0, 0, 0, 252, 116, nullptr, 0, "second.rc", 5},
};

const unsigned char IconBytes[] = {1, 2, 3};
const TIconResource FirstIcons[] = {{"KOPLMATE", IconBytes, sizeof IconBytes}};
const TIconResource SecondIcons[] = {{"Koplmate", IconBytes, 1}, {"APPNAME", IconBytes, 2}};

const TAcceleratorEntry F1[] = {{0x70, 998, 0x01}};
const TAcceleratorTable SecondAccelerators[] = {{"MY_ACCELERATORS", F1, 1}};

const TResourceModule First = {"first", FirstDialogs, 2, FirstIcons, 1, nullptr, 0};
const TResourceModule Second = {"second", SecondDialogs, 2, SecondIcons, 2,
                                SecondAccelerators, 1};

class RcRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterResourceModule(&First);
    RegisterResourceModule(&Second);
  }
  void TearDown() override {
    UnregisterResourceModule(&First);
    UnregisterResourceModule(&Second);
  }
};

TEST_F(RcRegistry, NamesCompareWithoutRegardToCase) {
  EXPECT_EQ(FindDialogTemplate("Dialog_Include"), &FirstDialogs[1]);
  EXPECT_EQ(FindDialogTemplate("dialog_welcome"), &SecondDialogs[1]);
  EXPECT_EQ(FindIconResource("appname"), &SecondIcons[1]);
  EXPECT_EQ(FindAcceleratorTable("my_accelerators"), &SecondAccelerators[0]);
}

TEST_F(RcRegistry, FirstRegisteredModuleWinsADuplicateName) {
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTIONS"), &FirstDialogs[0]);
  EXPECT_EQ(FindDialogTemplate("dialog_options"), &FirstDialogs[0]);
  EXPECT_EQ(FindIconResource("koplmate"), &FirstIcons[0]);
}

TEST_F(RcRegistry, UnknownNamesAndNullGiveNothing) {
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTION"), nullptr);
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTIONS_BWCC"), nullptr);
  EXPECT_EQ(FindDialogTemplate(nullptr), nullptr);
  EXPECT_EQ(FindIconResource(""), nullptr);
  EXPECT_EQ(FindAcceleratorTable("KOPLMATE"), nullptr);
}

TEST_F(RcRegistry, UnregisteredModuleIsNoLongerSearched) {
  UnregisterResourceModule(&First);
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTIONS"), &SecondDialogs[0]);
  EXPECT_EQ(FindDialogTemplate("DIALOG_INCLUDE"), nullptr);
  RegisterResourceModule(&First);
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTIONS"), &SecondDialogs[0]);  // now registered second
}

TEST_F(RcRegistry, RegisteringTwiceKeepsTheFirstPlace) {
  RegisterResourceModule(&First);
  RegisterResourceModule(nullptr);
  EXPECT_EQ(FindDialogTemplate("DIALOG_OPTIONS"), &FirstDialogs[0]);
}

}  // namespace
