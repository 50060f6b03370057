// What reaches the disk in which order when the services write a file, seen in the system
// calls of a process traced by strace, on the host's own file system and on exFAT through
// FUSE; and the stamps a copy keeps on exFAT through FUSE.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/programs.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

constexpr const char* TracedVariable = "KOPLMATE_TRACED_WRITES";
constexpr const char* ExfatVariable = "KOPLMATE_TRACED_EXFAT";
constexpr const char* TempPrefix = ".~koplmate-";

// 2021-03-04 05:06:08, packed.
constexpr uint32_t Stamp = ((2021u - 1980u) << 25) | (3u << 21) | (4u << 16) | (5u << 11) |
                           (6u << 5) | (8u / 2u);

// An exFAT file system in an image file on a loop device, mounted through exfat-fuse, for
// as long as the object lives.
class TExfatMount {
 public:
  explicit TExfatMount(const std::string& folder) : Image(folder + "/exfat.img"), Root(folder + "/mnt") {
    if (geteuid() != 0) {
      Why = "mounting a loop device needs root";
    } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
      Why = "/dev/fuse is missing";
    } else if (FindOnPath("mkfs.exfat").empty() || FindOnPath("mount.exfat-fuse").empty()) {
      Why = "mkfs.exfat or mount.exfat-fuse is not installed (exfatprogs, exfat-fuse)";
    } else if (!RunOtherProgram("mkdir -p \"$2\" && truncate -s 16M \"$1\" && mkfs.exfat \"$1\" "
                                ">/dev/null && losetup -f --show \"$1\" > \"$1.dev\"",
                                {Image, Root})) {
      Why = "no loop device could be attached";
    } else if (!RunOtherProgram("mount.exfat-fuse \"$(cat \"$1.dev\")\" \"$2\" 2>/dev/null",
                                {Image, Root})) {
      Why = "exfat-fuse could not mount the image";
      Detach();
    } else {
      Mounted = true;
    }
  }
  ~TExfatMount() {
    if (Mounted) RunOtherProgram("umount \"$1\"", {Root});
    Detach();
  }
  TExfatMount(const TExfatMount&) = delete;
  TExfatMount& operator=(const TExfatMount&) = delete;

  // Empty when mounted, else why not.
  std::string Why;
  const std::string Image, Root;

 private:
  void Detach() {
    RunOtherProgram("[ ! -s \"$1.dev\" ] || losetup -d \"$(cat \"$1.dev\")\"", {Image});
  }
  bool Mounted = false;
};

// A call the trace shows between the steps, to tell them apart.
void Mark(const std::string& step) { access(("/koplmate-mark-" + step).c_str(), F_OK); }

// The system calls of one traced process, one a line.
class TTrace {
 public:
  explicit TTrace(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) Lines.push_back(line);
  }
  // The first line from start on that holds every one of the texts; -1 when none does.
  int Find(const std::vector<std::string>& texts, int start = 0) const {
    for (int i = std::max(start, 0); i < static_cast<int>(Lines.size()); ++i) {
      bool all = true;
      for (const std::string& text : texts) all = all && Lines[i].find(text) != std::string::npos;
      if (all) return i;
    }
    return -1;
  }
  int MarkAt(const std::string& step) const { return Find({"/koplmate-mark-" + step}); }
  // The successful rename that put the file of that name in place, and its temporary.
  int RenameTo(const std::string& name, std::string& temp) const {
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
      const std::string& line = Lines[i];
      if (line.find("rename") == std::string::npos || line.find(" = 0") == std::string::npos) continue;
      size_t from = line.find(std::string("\"") + TempPrefix);
      if (from == std::string::npos || line.find("\"" + name + "\"") == std::string::npos) continue;
      temp = line.substr(from + 1, line.find('"', from + 1) - from - 1);
      return i;
    }
    return -1;
  }
  // The descriptor a line's call gave back.
  std::string Result(int line) const {
    const std::string& text = Lines[line];
    size_t equals = text.rfind(" = ");
    return equals == std::string::npos ? "" : text.substr(equals + 3);
  }
  std::vector<std::string> Lines;
};

// Runs the writing steps in a traced process of this test program.
class KernelWriteOrderTest : public TPrefixTest {
 public:
  bool Traced() const { return getenv(TracedVariable) != nullptr; }

  // The steps, in the traced process: a new file outside a hold, a new file within one,
  // then its drive's flush, and a file that replaces another within the hold.
  void WriteSteps(char drive, const std::string& hostRoot) {
    if (hostRoot.empty()) {
      MapDrive(drive);
    } else {
      MapDrive(drive, hostRoot);
    }
    const std::string root = std::string(1, drive) + ":\\";
    THostKernel& files = Services();
    Mark("start");
    WriteStampedFile(files, (root + "PLAIN.TXT").c_str(), "plain data", Stamp);
    Mark("plain");
    files.HoldNewFiles(true);
    WriteStampedFile(files, (root + "HELD.TXT").c_str(), "held data", Stamp);
    Mark("held");
    ASSERT_EQ(files.FlushDrive(static_cast<uint8_t>(drive - 'A' + 1)), DosError::None);
    Mark("flushed");
    WriteStampedFile(files, (root + "PLAIN.TXT").c_str(), "replacing data", Stamp);
    Mark("replaced");
    files.HoldNewFiles(false);
  }

  // Traces this test in a process of its own; the trace's path, empty when it failed.
  std::string TraceSteps(const std::string& exfatRoot) {
    const std::string trace = Root() + "/trace.txt";
    std::string self(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0) return {};
    self.resize(static_cast<size_t>(length));
    const std::string filter =
        std::string("--gtest_filter=") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
        "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const bool ran = RunOtherProgram(
        // The leak checker of a sanitizer build cannot run under a tracer.
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
            std::string(TracedVariable) + "=1 " + ExfatVariable + "=\"$4\" strace -f -qq -o \"$1\" " +
            "-e trace=openat,close,fsync,fdatasync,syncfs,rename,renameat,renameat2,access " +
            "\"$2\" \"$3\" >/dev/null 2>&1",
        {trace, self, filter, exfatRoot});
    return ran ? trace : std::string();
  }

  // The file put in place outside a hold, and the one that replaced it, were synced
  // through their own descriptor before their renames. The held file took its name only at
  // the flush, after a sync of its file system; on FUSE, which is synced file by file, it
  // was synced and named at its close like the others, and its folder synced at the flush.
  void CheckOrder(const TTrace& trace, bool fuse) {
    std::string temp;
    const int plain = trace.RenameTo("PLAIN.TXT", temp);
    ASSERT_GE(plain, 0) << "no rename of PLAIN.TXT";
    ExpectSyncedBefore(trace, temp, plain, "PLAIN.TXT");
    EXPECT_LT(plain, trace.MarkAt("plain"));

    const int held = trace.RenameTo("HELD.TXT", temp);
    ASSERT_GE(held, 0) << "no rename of HELD.TXT";
    if (fuse) {
      ExpectSyncedBefore(trace, temp, held, "HELD.TXT");
      EXPECT_LT(held, trace.MarkAt("held"));
      const int folder = trace.Find({"fsync("}, trace.MarkAt("held"));
      EXPECT_TRUE(folder > trace.MarkAt("held") && folder < trace.MarkAt("flushed"))
          << "no folder synced at the flush";
    } else {
      EXPECT_GT(held, trace.MarkAt("held")) << "HELD.TXT took its name before the flush";
      EXPECT_LT(held, trace.MarkAt("flushed"));
      const int synced = trace.Find({"syncfs(", " = 0"}, trace.MarkAt("held"));
      EXPECT_TRUE(synced >= 0 && synced < held) << "HELD.TXT took its name before its data was synced";
    }

    const int replaced = trace.Find({"rename", "\"PLAIN.TXT\"", " = 0"}, trace.MarkAt("flushed"));
    ASSERT_GE(replaced, 0) << "no second rename of PLAIN.TXT";
    const size_t from = trace.Lines[replaced].find(std::string("\"") + TempPrefix);
    ASSERT_NE(from, std::string::npos);
    temp = trace.Lines[replaced].substr(from + 1, trace.Lines[replaced].find('"', from + 1) - from - 1);
    ExpectSyncedBefore(trace, temp, replaced, "the replacing PLAIN.TXT");
    EXPECT_LT(replaced, trace.MarkAt("replaced"));
  }

  void ExpectSyncedBefore(const TTrace& trace, const std::string& temp, int rename,
                          const std::string& what) {
    const int created = trace.Find({"openat(", "\"" + temp + "\"", "O_CREAT"});
    ASSERT_GE(created, 0) << what << ": no creation of " << temp;
    const std::string fd = trace.Result(created);
    const int synced = trace.Find({"fsync(" + fd + ")", " = 0"}, created);
    const int closed = trace.Find({"close(" + fd + ")"}, created);
    EXPECT_TRUE(synced > created && synced < closed && closed < rename)
        << what << " was not synced before its rename";
  }
};

TEST_F(KernelWriteOrderTest, DataIsOnTheDiskBeforeTheName) {
  if (Traced()) {
    WriteSteps('D', "");
    return;
  }
  if (FindOnPath("strace").empty()) GTEST_SKIP() << "strace is not installed";
  const std::string trace = TraceSteps("");
  ASSERT_FALSE(trace.empty()) << "the traced run failed";
  CheckOrder(TTrace(trace), false);
}

TEST_F(KernelWriteOrderTest, DataIsOnTheDiskBeforeTheNameOnExfatThroughFuse) {
  if (Traced()) {
    WriteSteps('E', getenv(ExfatVariable));
    return;
  }
  if (FindOnPath("strace").empty()) GTEST_SKIP() << "strace is not installed";
  TExfatMount exfat(Root());
  if (!exfat.Why.empty()) GTEST_SKIP() << exfat.Why;
  const std::string trace = TraceSteps(exfat.Root);
  ASSERT_FALSE(trace.empty()) << "the traced run failed";
  CheckOrder(TTrace(trace), true);
}

// exfat-fuse takes an access time left out (UTIME_OMIT) as "now" for both times: a copy
// would then get today's date and look newer than its source next time.
class KernelExfatStampTest : public TPrefixTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KernelExfatStampTest, ACopyKeepsItsSourcesStamp) {
  TExfatMount exfat(Root());
  if (!exfat.Why.empty()) GTEST_SKIP() << exfat.Why;
  MapDrive('E', exfat.Root);
  const bool held = GetParam();
  THostKernel& files = Services();
  WriteHostFile(HostFile('C', "SOURCE.TXT"), "source data");
  files.HoldNewFiles(held);
  // A stamp set, a stamp copied, and one set on a file rewritten in place.
  WriteStampedFile(files, "E:\\SET.TXT", "set", Stamp);
  THandle in = InvalidHandle, out = InvalidHandle;
  ASSERT_EQ(files.FileOpen("C:\\SOURCE.TXT", OpenMode::ReadOnly, in), DosError::None);
  ASSERT_EQ(files.SetFTime(in, Stamp), DosError::None);
  ASSERT_EQ(files.FileCreate("E:\\COPY.TXT", out), DosError::None);
  int64_t copied = 0;
  ASSERT_EQ(files.CopyFileData(in, out, copied), DosError::None);
  ASSERT_EQ(files.CopyFTime(in, out), DosError::None);
  ASSERT_EQ(files.FileClose(out), DosError::None);
  ASSERT_EQ(files.FileClose(in), DosError::None);
  ASSERT_EQ(files.FlushDrive(5), DosError::None);
  files.HoldNewFiles(false);
  ASSERT_EQ(files.FileOpen("E:\\SET.TXT", OpenMode::ReadWrite, out), DosError::None);
  ASSERT_EQ(files.SetFTime(out, Stamp), DosError::None);
  uint32_t done = 0;
  ASSERT_EQ(files.BlockWrite(out, "again", 5, done), DosError::None);
  ASSERT_EQ(files.FileClose(out), DosError::None);
  for (const char* name : {"SET.TXT", "COPY.TXT"}) {
    TSearchRec rec;
    ASSERT_EQ(files.FindFirst((std::string("E:\\") + name).c_str(), 0, rec), DosError::None)
        << name;
    EXPECT_EQ(rec.Time, Stamp) << name;
    // The access time is the time the stamp was set, not the stamp.
    struct stat status {};
    ASSERT_EQ(stat((exfat.Root + "/" + name).c_str(), &status), 0) << name;
    EXPECT_GT(status.st_atim.tv_sec, status.st_mtim.tv_sec) << name;
  }
  EXPECT_EQ(ReadHostFile(exfat.Root + "/COPY.TXT"), "source data");
  EXPECT_EQ(ReadHostFile(exfat.Root + "/SET.TXT"), "again");
}

INSTANTIATE_TEST_SUITE_P(HeldAndNot, KernelExfatStampTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Held" : "PutInPlaceAtClose");
                         });

}  // namespace
