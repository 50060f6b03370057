// The power-cut file system itself: what it serves, and the durable state it writes after
// each write point (names and stamps at once, data only from a flush).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files/testprefix.h"
#include "tests/support/powercut/powercutmount.h"

namespace {

int64_t StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec;
}

class SupportPowerCutFsTest : public TPrefixTest {
 protected:
  void SetUp() override {
    const std::string why = PowerCutUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    Seed = Root() + "/seed";
    Mounted = Root() + "/mnt";
    Snapshots = Root() + "/snapshots";
    WriteHostFile(Seed + "/d/OLD.TXT", "old content", 0644, timespec{1500000000, 250});
    MakeHostDir(Mounted);
    MakeHostDir(Snapshots);
    ASSERT_TRUE(Mount.Start(Seed, Mounted, Snapshots)) << Mount.Error();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_TRUE(Mount.Stop());
    }
  }
  // The durable state after the first write point of the request (on the path, if given).
  std::string After(const std::string& request, const std::string& path) const {
    for (const TWritePoint& point : Mount.WritePoints()) {
      if (point.Request == request && (path.empty() || point.Path == path)) {
        return Mount.SnapshotDir(point.Snapshot);
      }
    }
    return "";
  }
  std::string Seed, Mounted, Snapshots;
  TPowerCutMount Mount;
};

TEST_F(SupportPowerCutFsTest, DataIsDurableOnlyFromAFlushWhileNamesAndStampsAreAtOnce) {
  const std::string dir = Mounted + "/d";
  // A new file written, stamped and renamed into place, never flushed.
  int fd = open((dir + "/.~tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << strerror(errno);
  EXPECT_EQ(open((dir + "/.~tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(pwrite(fd, "new content, longer", 19, 0), 19);
  ASSERT_EQ(pwrite(fd, "NEW", 3, 0), 3);
  const timespec stamp[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
  ASSERT_EQ(futimens(fd, stamp), 0);
  ASSERT_EQ(close(fd), 0);
  ASSERT_EQ(rename((dir + "/.~tmp").c_str(), (dir + "/NEW.TXT").c_str()), 0);
  EXPECT_EQ(ReadHostFile(dir + "/NEW.TXT"), "NEW content, longer");
  EXPECT_EQ(StampOf(dir + "/NEW.TXT"), 1600000000123456789);
  // The old file replaced in place and flushed, then cut short without a flush.
  fd = open((dir + "/OLD.TXT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "OLD", 3, 0), 3);
  ASSERT_EQ(fdatasync(fd), 0);
  ASSERT_EQ(ftruncate(fd, 2), 0);
  ASSERT_EQ(close(fd), 0);
  EXPECT_EQ(ReadHostFile(dir + "/OLD.TXT"), "OL");
  // A rename that must not replace, and a stamp of now with the access time left alone.
  EXPECT_EQ(renameat2(AT_FDCWD, (dir + "/NEW.TXT").c_str(), AT_FDCWD, (dir + "/OLD.TXT").c_str(),
                      RENAME_NOREPLACE),
            -1);
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(mkdir((dir + "/SUB").c_str(), 0755), 0);
  const timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/SUB").c_str(), now, 0), 0);
  struct stat sub {};
  ASSERT_EQ(stat((dir + "/SUB").c_str(), &sub), 0);
  EXPECT_LE(std::abs(sub.st_mtim.tv_sec - time(nullptr)), 5) << "a stamp of now is now";
  ASSERT_TRUE(Mount.Stop());

  struct TCase {
    const char* Request;
    const char* Path;
    const char* Name;
    std::optional<std::string> Content;  // nullopt: no such name
    int64_t Stamp;                       // -1: not compared
  };
  const TCase cases[] = {
      // Before any write point: the seed as it was.
      {"", "", "OLD.TXT", "old content", 1500000000000000250},
      {"", "", "NEW.TXT", std::nullopt, -1},
      // The temporary's name and stamp are kept, its data is not.
      {"utimens", "", ".~tmp", "", 1600000000123456789},
      {"rename", "/d/NEW.TXT", ".~tmp", std::nullopt, -1},
      {"rename", "/d/NEW.TXT", "NEW.TXT", "", 1600000000123456789},
      // The flushed overwrite is kept whole; the cut after it is not.
      {"fdatasync", "", "OLD.TXT", "OLD content", -1},
      {"truncate", "", "OLD.TXT", "OLD content", -1},
      {"mkdir", "/d/SUB", "NEW.TXT", "", 1600000000123456789},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("after ") + (c.Request[0] ? c.Request : "nothing") + ", " + c.Name);
    const std::string root = c.Request[0] ? After(c.Request, c.Path) : Mount.SnapshotDir(0);
    ASSERT_FALSE(root.empty());
    const std::string path = root + "/d/" + c.Name;
    EXPECT_EQ(ReadHostFile(path), c.Content);
    if (c.Stamp >= 0) {
      EXPECT_EQ(StampOf(path), c.Stamp);
    }
  }
  const std::vector<std::string> flushes = Mount.FlushRequests();
  EXPECT_EQ(flushes, std::vector<std::string>{"fdatasync"});
}

// The daemon goes with the mount, and a second mount at the same place comes up again.
TEST_F(SupportPowerCutFsTest, StopsCleanlyAndLeavesNoMount) {
  ASSERT_TRUE(Mount.Stop());
  EXPECT_FALSE(HostExists(Mounted + "/d"));
  ASSERT_TRUE(Mount.Start(Seed, Mounted));
  EXPECT_EQ(ReadHostFile(Mounted + "/d/OLD.TXT"), "old content");
  ASSERT_TRUE(Mount.Stop());
  EXPECT_FALSE(HostExists(Mounted + "/d/OLD.TXT"));
}

}  // namespace
