// Load runs, only with KOPLMATE_LOAD_TESTS=1: a tree of 20 directories of 300 files, 10
// batches of 10 pairs, a 2 GB file, and memory over 1000 pair runs. Each prints its times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/host/host.h"
#include "tests/sync/engine/enginetest.h"

namespace {

using TClock = std::chrono::steady_clock;

const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

class SyncLoadTest : public TEngineTest {
 protected:
  void SetUp() override {
    const char* on = getenv("KOPLMATE_LOAD_TESTS");
    if (on == nullptr || std::string(on) != "1") GTEST_SKIP() << "KOPLMATE_LOAD_TESTS=1 runs it";
    TEngineTest::SetUp();
    Settings.Options.ConfirmEveryFile = 0;
    Settings.Options.CreateBackup = 0;
    Mode(0, 1, 0, 0);
  }
  // Runs the pair c:\work\<sub> and d:\work\<sub> (the pair's roots when sub is empty).
  void RunSub(const std::string& sub) {
    CopyText(Settings.Path1, ("c:\\work" + (sub.empty() ? "" : "\\" + sub)).c_str());
    CopyText(Settings.Path2, ("d:\\work" + (sub.empty() ? "" : "\\" + sub)).c_str());
    Program = {};
    RunPair(Window);
  }
  // Directories D00.. of files F000.TXT.., each holding its own path, in Dir1 and empty in Dir2.
  void PutTree(int directories, int files) {
    for (int d = 0; d < directories; ++d) {
      char dir[8];
      snprintf(dir, sizeof dir, "D%02d", d);
      MakeHostDir(Dir2Host + "/" + dir);
      for (int f = 0; f < files; ++f) {
        char name[16];
        snprintf(name, sizeof name, "F%03d.TXT", f);
        Put(1, std::string(dir) + "/" + name, std::string(dir) + "/" + name, New);
      }
    }
  }
  void ExpectTreeCopied(int directories, int files) {
    int wrong = 0;
    for (int d = 0; d < directories; ++d) {
      for (int f = 0; f < files; ++f) {
        char path[24];
        snprintf(path, sizeof path, "D%02d/F%03d.TXT", d, f);
        if (Content(2, path) != path) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(SyncLoadTest, ATreeOfTwentyDirectoriesOfThreeHundredFiles) {
  PutTree(20, 300);
  const TClock::time_point start = TClock::now();
  for (int d = 0; d < 20; ++d) {
    char dir[8];
    snprintf(dir, sizeof dir, "D%02d", d);
    RunSub(dir);
    EXPECT_EQ(Program.AbortPair, 0) << dir;
  }
  printf("[ load ] tree of 20 x 300 files copied in %.2f s\n", SecondsSince(start));
  ExpectTreeCopied(20, 300);
  const TClock::time_point again = TClock::now();
  for (int d = 0; d < 20; ++d) {
    char dir[8];
    snprintf(dir, sizeof dir, "D%02d", d);
    RunSub(dir);
  }
  printf("[ load ] the same tree compared again, nothing to copy, in %.2f s\n",
         SecondsSince(again));
}

TEST_F(SyncLoadTest, TenBatchesOfTenPairs) {
  PutTree(10, 30);
  const TClock::time_point start = TClock::now();
  for (int batch = 0; batch < 10; ++batch) {
    for (int d = 0; d < 10; ++d) {
      char dir[8];
      snprintf(dir, sizeof dir, "D%02d", d);
      // Each batch finds one new file per pair.
      char name[16];
      snprintf(name, sizeof name, "B%03d.TXT", batch);
      Put(1, std::string(dir) + "/" + name, name, New);
      RunSub(dir);
      EXPECT_EQ(Content(2, std::string(dir) + "/" + name), name);
    }
  }
  printf("[ load ] 10 batches of 10 pairs in %.2f s\n", SecondsSince(start));
  ExpectTreeCopied(10, 30);
}

TEST_F(SyncLoadTest, ATwoGigabyteFileIsCopiedWhole) {
  const int64_t size = int64_t{2} << 30;
  const std::string source = HostOf(1, "BIG.DAT");
  Put(1, "BIG.DAT", "", New);
  // A sparse file with marks spread through it, so that a shifted or short copy shows.
  int fd = open(source.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  for (int64_t at = 0; at < size; at += int64_t{97} << 20) {
    const std::string mark = "mark at " + std::to_string(at);
    ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), at), static_cast<ssize_t>(mark.size()));
  }
  close(fd);
  timespec times[2] = {New, New};
  utimensat(AT_FDCWD, source.c_str(), times, 0);
  const TClock::time_point start = TClock::now();
  RunSub("");
  printf("[ load ] 2 GB file copied in %.2f s\n", SecondsSince(start));
  struct stat copied {};
  ASSERT_EQ(stat(HostOf(2, "BIG.DAT").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_size, size);
  int in1 = open(source.c_str(), O_RDONLY);
  int in2 = open(HostOf(2, "BIG.DAT").c_str(), O_RDONLY);
  ASSERT_GE(in1, 0);
  ASSERT_GE(in2, 0);
  std::string a(1 << 20, '\0'), b(1 << 20, '\0');
  int64_t differing = 0;
  for (int64_t at = 0; at < size; at += a.size()) {
    ssize_t got1 = pread(in1, a.data(), a.size(), at);
    ssize_t got2 = pread(in2, b.data(), b.size(), at);
    if (got1 != got2 || a != b) ++differing;
  }
  close(in1);
  close(in2);
  EXPECT_EQ(differing, 0);
  unlink(HostOf(2, "BIG.DAT").c_str());
  unlink(source.c_str());
}

// The scripted user keeps every status dialog in its transcript, so this figure includes
// the test's own growth; the helper's run below measures the program alone.
TEST_F(SyncLoadTest, MemoryStaysFlatOverAThousandPairRuns) {
  for (int i = 0; i < 20; ++i) Put(1, "F" + std::to_string(i) + ".TXT", "content", New);
  auto runOnce = [&](int round) {
    // Every round copies: Dir2's copies go again.
    for (int i = 0; i < 20; ++i) unlink(HostOf(2, "F" + std::to_string(i) + ".TXT").c_str());
    RunSub("");
    EXPECT_EQ(Content(2, "F19.TXT"), "content") << round;
  };
  for (int round = 0; round < 50; ++round) runOnce(round);
  const long before = ResidentKilobytes();
  const TClock::time_point start = TClock::now();
  for (int round = 0; round < 1000; ++round) runOnce(round);
  const long after = ResidentKilobytes();
  printf("[ load ] 1000 pair runs in %.2f s, VmRSS %ld kB before, %ld kB after\n",
         SecondsSince(start), before, after);
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 4096);
}

TEST_F(SyncLoadTest, MemoryStaysFlatOverAThousandPairRunsInAProcessOfItsOwn) {
  for (int i = 0; i < 20; ++i) {
    Put(1, "F" + std::to_string(i) + ".TXT", "content", New);
    Put(2, "F" + std::to_string(i) + ".TXT", "older", Old);
  }
  // The helper's runs copy every newer file over its partner. It does a thousand warm-up runs, then a thousand measured ones.
  const std::string command = "timeout 900 " KOPLMATE_PAIRHELPER " " + Prefix() + " " + Home() +
                              " " + RuntimeDir() + " 0 1000";
  const TClock::time_point start = TClock::now();
  FILE* helper = popen(command.c_str(), "r");
  ASSERT_NE(helper, nullptr);
  long before = -1, after = -1;
  char line[256];
  while (fgets(line, sizeof line, helper) != nullptr) {
    if (strncmp(line, "rss ", 4) == 0) sscanf(line + 4, "%ld %ld", &before, &after);
  }
  EXPECT_EQ(pclose(helper), 0);
  printf("[ load ] helper: 2000 pair runs in %.2f s, VmRSS %ld kB after 1000, %ld kB after 2000\n",
         SecondsSince(start), before, after);
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 1024);
  EXPECT_EQ(Content(2, "F19.TXT"), "content");
}

}  // namespace
