// DlgDirList on a test prefix: directory and drive items, the path in lower case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user/dialogs.h"
#include "user/dlgdirlist.h"
#include "tests/support/files/testprefix.h"
#include "tests/platform/user/recorder.h"

namespace {

// Fills list box 104 of a dialog through DlgDirList and compares its items, and the path shown in
// control 101, with a directory tree built afresh for each test. SetUp creates the dialog, the
// tree under C:\WORK and drive A. A test then calls DlgDirList and reads the result back from the
// controls through Items and Path, so what the dialog holds is checked as well as the return
// value.
class UserDlgDirListTest : public TPrefixTest {
 protected:
  void SetUp() override {
    Dialog = CreateDialogByName("DIALOG_MAIN", nullptr);
    ASSERT_NE(Dialog, nullptr);
    MakeHostDir(HostFile('C', "Work"));
    MakeHostDir(HostFile('C', "Work/Sub"));
    MakeHostDir(HostFile('C', "Work/alpha"));
    MakeHostDir(HostFile('C', "Work/.hidden"));
    WriteHostFile(HostFile('C', "Work/FILE.TXT"), "x");
    MapDrive('A');
  }
  void TearDown() override { DestroyAndCollect(Dialog); }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    int count = static_cast<int>(SendDlgItemMessage(Dialog, 104, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // LB_GETTEXT is given no buffer size, so an item must fit in 31 characters plus the
      // terminator; keep names added to the tree that short.
      char text[32] = {};
      SendDlgItemMessage(Dialog, 104, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
  std::string Path() {
    char text[80] = {};
    GetDlgItemText(Dialog, 101, text, sizeof text);
    return text;
  }
  HWND Dialog = nullptr;
};

TEST_F(UserDlgDirListTest, DirectoriesAndDrivesOfASubdirectory) {
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 101, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY));
  // Exclusive mode leaves out FILE.TXT, and .hidden does not appear either. The minus in a drive
  // item (0x2D) sorts before the dot of [..] (0x2E), and alpha before Sub shows that case is
  // ignored.
  EXPECT_EQ(Items(), (std::vector<std::string>{"[-a-]", "[-c-]", "[-h-]", "[..]", "[alpha]", "[Sub]"}));
  EXPECT_EQ(Path(), "c:\\work");
}

TEST_F(UserDlgDirListTest, RootHasNoParentItem) {
  ASSERT_EQ(ChDir("C:\\"), DosError::None);
  // 0xC010 is DDL_EXCLUSIVE (0x8000) + DDL_DRIVES (0x4000) + DDL_DIRECTORY (0x0010), the same set
  // as in the test above.
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 101, 0xC010));
  std::vector<std::string> items = Items();
  EXPECT_EQ(std::count(items.begin(), items.end(), "[..]"), 0);
  EXPECT_EQ(std::count(items.begin(), items.end(), "[WINDOWS]"), 1);
  EXPECT_EQ(Path(), "c:\\");
}

TEST_F(UserDlgDirListTest, DrivesOnly) {
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 0, 0xC000));
  EXPECT_EQ(Items(), (std::vector<std::string>{"[-a-]", "[-c-]", "[-h-]"}));
  EXPECT_EQ(Path(), "") << "no companion control was named";
}

TEST_F(UserDlgDirListTest, PathInTheSpecIsEnteredAndFilesListedWhenNotExclusive) {
  ASSERT_TRUE(DlgDirList(Dialog, "c:\\work\\*.*", 104, 101, DDL_DIRECTORY));
  // F (0x46) sorts before the bracket (0x5B), which puts the file first; without DDL_DRIVES there
  // are no drive items.
  EXPECT_EQ(Items(), (std::vector<std::string>{"FILE.TXT", "[..]", "[alpha]", "[Sub]"}));
  EXPECT_EQ(Path(), "c:\\work");
}

TEST_F(UserDlgDirListTest, VolumeMountedMeanwhileIsListedAtTheNextFillAndGoesWhenUnmounted) {
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 0, 0xC000));
  EXPECT_EQ(Items(), (std::vector<std::string>{"[-a-]", "[-c-]", "[-h-]"}));
  MakeHostDir(MediaRoot() + "/STICK");
  WriteHostFile(MountTable(), "/dev/sdb1 " + MediaRoot() + "/STICK vfat rw 0 0\n");
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 0, 0xC000));
  // The mounted volume gets b, the free letter between a and c.
  EXPECT_EQ(Items(), (std::vector<std::string>{"[-a-]", "[-b-]", "[-c-]", "[-h-]"}));
  WriteHostFile(MountTable(), "");
  ASSERT_TRUE(DlgDirList(Dialog, "*.*", 104, 0, 0xC000));
  EXPECT_EQ(Items(), (std::vector<std::string>{"[-a-]", "[-c-]", "[-h-]"}));
}

TEST_F(UserDlgDirListTest, MissingPathFailsAndLeavesTheListAlone) {
  SendDlgItemMessage(Dialog, 104, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kept"));
  EXPECT_FALSE(DlgDirList(Dialog, "c:\\nowhere\\*.*", 104, 101, 0xC010));
  EXPECT_EQ(Items(), (std::vector<std::string>{"kept"}));
}

}  // namespace
