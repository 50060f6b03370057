// Load run through the program, only with KOPLMATE_LOAD_TESTS=1: a tree of 20 directories
// of 300 files each, Dir1 included, synchronised by one press of "&Kopl".
#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "user/windefs.h"
#include "tests/sync/shell/programtest.h"

namespace {

using TClock = std::chrono::steady_clock;

class SyncTreeLoadTest : public TProgramTest {
 protected:
  void SetUp() override {
    const char* on = getenv("KOPLMATE_LOAD_TESTS");
    if (on == nullptr || std::string(on) != "1") GTEST_SKIP() << "KOPLMATE_LOAD_TESTS=1 runs it";
    MapDrive('D');
  }
  // Dir1 itself and its subdirectories S01 to S19, each with its files.
  static std::vector<std::string> Directories() {
    std::vector<std::string> dirs{"work"};
    for (int d = 1; d < 20; ++d) {
      char name[16];
      snprintf(name, sizeof name, "work/S%02d", d);
      dirs.push_back(name);
    }
    return dirs;
  }
  static std::string FileName(const std::string& dir, int f) {
    char name[16];
    snprintf(name, sizeof name, "/F%03d.TXT", f);
    return dir + name;
  }
};

TEST_F(SyncTreeLoadTest, ATreeOfTwentyDirectoriesOfThreeHundredFilesByOneKopl) {
  for (const std::string& dir : Directories()) {
    for (int f = 0; f < 300; ++f) WriteHostFile(HostFile('C', FileName(dir, f)), FileName(dir, f));
  }
  WriteSettings({"SelectSeparate=0", "UseDir1And=1", "Add1To2=1", "KoplOnly=0",
                 "ConfirmEveryFile=0", "CreateBackup=0", "CreateNewDir=1", "Path1=c:\\work",
                 "Path2=d:\\work"});
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  TClock::time_point start;
  User.Then([&start] {
    start = TClock::now();
    Press(111);
  });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  printf("[ load ] tree of 20 x 300 files through the program in %.2f s\n",
         std::chrono::duration<double>(TClock::now() - start).count());
  // The run names subdirectories in lower case, so Dir2's new ones are made that way.
  int wrong = 0;
  for (const std::string& dir : Directories()) {
    std::string made = dir;
    for (char& c : made) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (int f = 0; f < 300; ++f) {
      if (ReadHostFile(HostFile('D', FileName(made, f))) != FileName(dir, f)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
}

}  // namespace
