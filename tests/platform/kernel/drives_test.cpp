// Drives, paths and current directories of the DOS view.
#include <pwd.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/hostfiles.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

// Exercises the DOS view of the host: drive letters backed by links under dosdevices, DOS paths
// resolved to host paths without regard to case, and a current directory kept for each drive. The
// fixture supplies a fresh prefix with C: and H: mapped; tests add drives with MapDrive or begin
// again from another host directory with Restart. Most calls take a DOS path or a drive number,
// and the results are compared with the host's own files and figures. The last tests need no
// prefix and check how CompleteHostSetup fills its fields from the environment.
class KernelDrivesTest : public TPrefixTest {};

// Returns the target as stored in the link, without resolving it, so a relative target can be told
// from an absolute one. readlink adds no terminating zero, hence the string is built from the
// length; an error gives an empty string.
std::string LinkTarget(const std::string& link) {
  char buffer[PATH_MAX];
  ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

TEST_F(KernelDrivesTest, FirstStartMakesDriveCWindowsAndLinks) {
  EXPECT_TRUE(HostExists(Prefix() + "/drive_c/WINDOWS/SYSTEM"));
  EXPECT_EQ(LinkTarget(Prefix() + "/dosdevices/c:"), "../drive_c");
  EXPECT_EQ(LinkTarget(Prefix() + "/dosdevices/h:"), Home());
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "C:\\");
}

// The path is matched without regard to case, but GetDir answers in the host's spelling, not in
// the one passed to ChDir.
TEST_F(KernelDrivesTest, LowerCasePathReachesMixedCaseFolder) {
  WriteHostFile(HostFile('C', "MixedCase/Sub/Data.Txt"), "x");
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("c:\\mixedcase\\SUB\\data.txt", attr), DosError::None);
  EXPECT_EQ(attr, faArchive);
  ASSERT_EQ(ChDir("c:\\mixedcase\\sub"), DosError::None);
  std::string dir;
  GetDir(0, dir);
  EXPECT_EQ(dir, "C:\\MixedCase\\Sub");
}

// The rows depend on their order, since each relative path starts where the row before it ended.
// "SUB" works because the second row left C:\B current. "SUB\..\..\B\SUB" starts in C:\B, goes
// down to Sub, up twice to the root, then down again to C:\B\Sub. Steps above the root are dropped
// without an error.
TEST_F(KernelDrivesTest, DotDotNeverClimbsAboveTheRoot) {
  MakeHostDir(HostFile('C', "B/Sub"));
  struct TRow {
    const char* Path;
    const char* Dir;
  } rows[] = {
      {"c:\\..\\..", "C:\\"},
      {"C:\\B\\SUB\\..", "C:\\B"},
      {"SUB", "C:\\B\\Sub"},
      {"..", "C:\\B"},
      {"SUB\\..\\..\\B\\SUB", "C:\\B\\Sub"},
      {"C:\\..\\B", "C:\\B"},
      {"C:\\B\\..\\..\\..\\B\\.", "C:\\B"},
      {"C:\\.", "C:\\"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_EQ(ChDir(rows[i].Path), DosError::None);
    std::string dir;
    GetDir(0, dir);
    EXPECT_EQ(dir, rows[i].Dir);
  }
}

TEST_F(KernelDrivesTest, EachDriveKeepsItsCurrentDirectoryWithoutTheHostCwd) {
  MakeHostDir(HostFile('C', "One"));
  std::string d = MapDrive('D');
  MakeHostDir(d + "/Two");
  WriteHostFile(HostFile('C', "One/FILE.TXT"), "c");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);

  ASSERT_EQ(ChDir("C:\\ONE"), DosError::None);
  // A path with a drive letter makes that drive current too, so drive 0 now means D:, while C:
  // remembers \One.
  ASSERT_EQ(ChDir("D:\\TWO"), DosError::None);
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "D:\\Two");
  EXPECT_EQ(GetDir(3, dir), DosError::None);
  EXPECT_EQ(dir, "C:\\One");
  uint16_t attr = 0;
  // Without a backslash after the colon the path is relative to C:'s own directory and finds
  // C:\One\FILE.TXT. The bare name below is looked up in D:\Two, which has no such file.
  EXPECT_EQ(GetFAttr("C:FILE.TXT", attr), DosError::None);
  EXPECT_EQ(GetFAttr("FILE.TXT", attr), DosError::FileNotFound);

  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  // Current directories are kept inside the kernel; the process's own working directory must not
  // move.
  EXPECT_STREQ(before, after);
}

// "C:" and eleven components of 10 characters with their backslashes make 123.
std::string ElevenLevelsDeep(std::string& host) {
  std::string dir = "C:";
  for (int i = 0; i < 11; ++i) {
    const std::string name = "DIRECTORY" + std::string(1, static_cast<char>('A' + i));
    dir += "\\" + name;
    // host grows in step with dir: the caller passes in the drive's host directory and gets back
    // the deepest folder, ready for MakeHostDir.
    host += "/" + name;
  }
  return dir;
}

// The limit counts the whole DOS path with its drive and backslashes. The directory takes 123
// characters, so "\A.B" brings it to 127 and "\AB.C" to 128. Both names are short enough by
// themselves, so only the total length can cause the refusal.
TEST_F(KernelDrivesTest, PathOf127CharactersWorksAnd128DoesNot) {
  std::string host = DriveDir('C');
  const std::string dir = ElevenLevelsDeep(host);
  MakeHostDir(host);
  const std::string fits = dir + "\\A.B";
  const std::string tooLong = dir + "\\AB.C";
  ASSERT_EQ(fits.size(), 127u);
  ASSERT_EQ(tooLong.size(), 128u);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate(fits.c_str(), handle), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_TRUE(HostExists(host + "/A.B"));
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr(fits.c_str(), attr), DosError::None);
  ASSERT_EQ(ChDir(dir.c_str()), DosError::None);
  std::string current;
  ASSERT_EQ(GetDir(0, current), DosError::None);
  EXPECT_EQ(current, dir);
  EXPECT_EQ(Kernel().Files().FileCreate(tooLong.c_str(), handle), DosError::PathNotFound);
  // A failed create must leave InvalidHandle behind, so that the caller cannot go on with the
  // handle from the earlier create.
  EXPECT_EQ(handle, InvalidHandle);
  EXPECT_FALSE(HostExists(host + "/AB.C"));
}

// The limit applies after the current directory is put in front: 123 + 1 + 3 is 127 for ABC, but
// 123 + 1 + 8 is 132 for ABCDEFGH. Both files exist on the host, so the error can only come from
// the length.
TEST_F(KernelDrivesTest, RelativePathTooLongOnceCompletedFails) {
  std::string host = DriveDir('C');
  const std::string dir = ElevenLevelsDeep(host);
  MakeHostDir(host);
  WriteHostFile(host + "/ABC", "x");
  WriteHostFile(host + "/ABCDEFGH", "x");
  ASSERT_EQ(ChDir(dir.c_str()), DosError::None);
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("ABC", attr), DosError::None) << "127 characters once completed";
  EXPECT_EQ(GetFAttr("ABCDEFGH", attr), DosError::PathNotFound);
}

// Bad syntax gives PathNotFound, and a drive that is no letter or is not mapped gives
// InvalidDrive. The name ABCDEFGHIJKLM has 13 characters, one more than a DOS name of 8, a dot and
// 3 can have. Lookup and creation must agree on every row.
TEST_F(KernelDrivesTest, MalformedPathsAreDosErrors) {
  struct TRow {
    const char* Path;
    TDosError Error;
  } rows[] = {
      {"", DosError::PathNotFound},
      {"C:\\A\\\\B", DosError::PathNotFound},
      {"C:\\ABCDEFGHIJKLM", DosError::PathNotFound},
      {"C:\\A*B", DosError::PathNotFound},
      {"C:\\A?B", DosError::PathNotFound},
      {"C:\\A<B", DosError::PathNotFound},
      {"C:\\A>B", DosError::PathNotFound},
      {"C:\\A|B", DosError::PathNotFound},
      {"C:\\A\"B", DosError::PathNotFound},
      {"C:\\A:B", DosError::PathNotFound},
      {"C:\\A\tB", DosError::PathNotFound},
      {"1:\\X", DosError::InvalidDrive},
      {"Q:\\X", DosError::InvalidDrive},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].Path);
    uint16_t attr = 0;
    EXPECT_EQ(GetFAttr(rows[i].Path, attr), rows[i].Error);
    THandle handle = InvalidHandle;
    EXPECT_EQ(Kernel().Files().FileCreate(rows[i].Path, handle), rows[i].Error);
    EXPECT_EQ(handle, InvalidHandle);
  }
  uint16_t attr = 0;
  // A null path is answered with an error like an empty one, not dereferenced.
  EXPECT_EQ(GetFAttr(nullptr, attr), DosError::PathNotFound);
}

// One link climbs out with a relative target, the other names the outside folder absolutely;
// neither may be followed as a path component. The attribute lookup pins the exact error, while
// the other calls need only fail.
TEST_F(KernelDrivesTest, SymbolicLinkInsideADriveLetsNoPathEscape) {
  std::string outside = Root() + "/outside";
  WriteHostFile(outside + "/SECRET.TXT", "secret");
  ASSERT_EQ(symlink("../../../outside", HostFile('C', "ESCAPE").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), HostFile('C', "ABS").c_str()), 0);
  for (const char* path : {"C:\\ESCAPE\\SECRET.TXT", "C:\\ABS\\SECRET.TXT"}) {
    SCOPED_TRACE(path);
    uint16_t attr = 0;
    EXPECT_EQ(GetFAttr(path, attr), DosError::PathNotFound);
    THandle handle = InvalidHandle;
    EXPECT_NE(Kernel().Files().FileOpen(path, OpenMode::ReadOnly, handle), DosError::None);
    EXPECT_NE(Kernel().Files().FileCreate(path, handle), DosError::None);
    EXPECT_NE(Erase(path), DosError::None);
  }
  EXPECT_NE(ChDir("C:\\ESCAPE"), DosError::None);
  EXPECT_EQ(ReadHostFile(outside + "/SECRET.TXT"), "secret");
  // The unchanged text shows that nothing was written through the links, and the listing shows
  // that nothing was created or erased outside.
  EXPECT_EQ(HostNames(outside), std::vector<std::string>{"SECRET.TXT"});
}

// Drive numbers start with A: as 1, so 3 is C:, 17 is Q: and 27 lies beyond Z:. Free space uses -1
// for an unknown drive because 0 would mean a full disk.
TEST_F(KernelDrivesTest, UnmappedDriveHasNoFreeSpace) {
  EXPECT_EQ(DiskFree(17), -1);  // Q:
  EXPECT_EQ(DiskFree(27), -1);
  EXPECT_GT(DiskFree(3), 0);
  // Drive 0 is the current drive, C:; others writing to the same disk meanwhile move the
  // figure a little.
  EXPECT_NEAR(static_cast<double>(DiskFree(0)), static_cast<double>(DiskFree(3)), 1e9);
  EXPECT_EQ(Kernel().Drives().FlushDrive(3), DosError::None);
  EXPECT_EQ(Kernel().Drives().FlushDrive(17), DosError::InvalidDrive);
}

// The unit the drive's file system counts its blocks in, the one its free space is
// counted in too; on a RAM drive of its own where the test may mount one.
TEST_F(KernelDrivesTest, AllocationUnitIsTheFileSystemsBlock) {
  auto unitOf = [](const std::string& hostDir) {
    struct statvfs info {};
    EXPECT_EQ(statvfs(hostDir.c_str(), &info), 0) << hostDir;
    // f_frsize is the unit in which statvfs counts its blocks; f_bsize is a preferred transfer
    // size and may differ.
    return static_cast<int64_t>(info.f_frsize);
  };
  EXPECT_GT(AllocationUnit(3), 0);
  EXPECT_EQ(AllocationUnit(3), unitOf(DriveDir('C')));
  EXPECT_EQ(AllocationUnit(0), AllocationUnit(3));  // the current drive, C:
  EXPECT_EQ(AllocationUnit(17), 0);                 // Q:, not mapped
  EXPECT_EQ(AllocationUnit(27), 0);
  const std::string ram = MapDrive('R');
  // Mounting needs privileges the test may lack. It then skips, but the checks above have already
  // run.
  if (mount("koplmate-test", ram.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs mount (" << strerror(errno) << ")";
  }
  EXPECT_EQ(AllocationUnit(18), unitOf(ram));
  EXPECT_EQ(AllocationUnit(18), sysconf(_SC_PAGESIZE));  // tmpfs counts in pages
  // MNT_DETACH takes the mount out of the tree at once even if something still uses it, so the
  // fixture's folder is left without a mount on it.
  EXPECT_EQ(umount2(ram.c_str(), MNT_DETACH), 0);
}

// Both figures from one look give what each call of its own gives.
TEST_F(KernelDrivesTest, DriveSpaceGivesFreeBytesAndUnitTogether) {
  const TDriveSpace unmapped = DriveSpace(17);
  EXPECT_EQ(unmapped.Free, -1);
  EXPECT_EQ(unmapped.Unit, 0);
  EXPECT_EQ(DriveSpace(27).Free, -1);
  const TDriveSpace c = DriveSpace(3);
  EXPECT_EQ(c.Unit, AllocationUnit(3));
  // The two figures are read at different moments, so other writers may shift them; the unit does
  // not change and is compared exactly.
  EXPECT_NEAR(static_cast<double>(c.Free), static_cast<double>(DiskFree(3)), 1e9);
  EXPECT_EQ(DriveSpace(0).Unit, c.Unit);
  const std::string ram = MapDrive('R');
  if (mount("koplmate-test", ram.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs mount (" << strerror(errno) << ")";
  }
  TDriveSpace r = DriveSpace(18);
  EXPECT_EQ(r.Unit, sysconf(_SC_PAGESIZE));
  // An empty tmpfs of size 1m has all of its 1,048,576 bytes free, and nobody else writes to it,
  // so exact comparison is possible here.
  EXPECT_EQ(r.Free, 1 << 20);
  // Whole units are written so that no rounding enters: with 4096-byte pages the file takes 12,288
  // bytes and 1,036,288 stay free. The second DriveSpace call must see this, so the first result
  // may not be cached.
  WriteHostFile(ram + "/FULL.DAT", std::string(3 * r.Unit, 'x'));
  r = DriveSpace(18);
  EXPECT_EQ(r.Free, (1 << 20) - 3 * r.Unit) << "read afresh";
  EXPECT_EQ(r.Free, DiskFree(18));
  EXPECT_EQ(umount2(ram.c_str(), MNT_DETACH), 0);
}

// A size is rounded up to a multiple of the unit: 4097 bytes need two units of 4096, which is
// 8192, and an empty file needs none. The 5 GB row is already a multiple and would not fit in 32
// bits. Near INT64_MAX the rounded value cannot be represented, so the result stops at the maximum
// and does not wrap to a negative number.
TEST(KernelAllocatedSize, RoundsUpToWholeUnits) {
  struct TRow {
    int64_t Size, Unit, Room;
  } rows[] = {
      {0, 4096, 0},          {1, 4096, 4096},         {4096, 4096, 4096},
      {4097, 4096, 8192},    {10'000, 262'144, 262'144}, {300'000, 262'144, 524'288},
      {980'000, 1, 980'000}, {980'000, 0, 980'000},    // an unknown unit counts bytes
      {int64_t{5} << 30, 32768, int64_t{5} << 30},
      {INT64_MAX - 10, 4096, INT64_MAX},             // no overflow
  };
  for (const TRow& row : rows) {
    EXPECT_EQ(AllocatedSize(row.Size, row.Unit), row.Room) << row.Size << " in " << row.Unit;
  }
}

// No Restart comes between the steps: a new link under a running kernel shows up in the next call,
// in letter order, and removing it makes the drive invalid again.
TEST_F(KernelDrivesTest, DriveLinkedWhileRunningIsSeen) {
  std::string e = Root() + "/stick";
  WriteHostFile(e + "/README.TXT", "hello");
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");
  MapDrive('E', e);
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CEH");
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("E:\\README.TXT", attr), DosError::None);
  UnmapDrive('E');
  EXPECT_EQ(GetFAttr("E:\\README.TXT", attr), DosError::InvalidDrive);
}

TEST_F(KernelDrivesTest, InitialDirectoryOnAMappedDrive) {
  MakeHostDir(HostFile('C', "Start/Here"));
  // Restart takes a host directory; the kernel must find the drive that contains it and express
  // the rest as a DOS path.
  Restart(HostFile('C', "Start/Here"));
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "C:\\Start\\Here");
}

TEST_F(KernelDrivesTest, InitialDirectoryOutsideEveryDriveGetsTheFirstFreeLetter) {
  std::string disk = Root() + "/disk";
  WriteHostFile(disk + "/SETUPKM.EXE", "program");
  MapDrive('D');  // D: is taken, so E: is the first free letter
  Restart(disk);
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "E:\\");
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("SETUPKM.EXE", attr), DosError::None);
  std::string host;
  // The borrowed letter must also lead back to the host, so that files beside the start directory
  // can be opened by host path.
  EXPECT_EQ(Kernel().Directories().HostPath("E:\\SETUPKM.EXE", host), DosError::None);
  EXPECT_EQ(host, disk + "/SETUPKM.EXE");
  // The letter is this process's own: no link is made for it.
  EXPECT_FALSE(HostExists(Prefix() + "/dosdevices/e:"));
}

TEST_F(KernelDrivesTest, InitialDirectoryBeyondDosNamesGetsAFreeLetter) {
  // Too long, and ending in a dot, which a DOS path would drop.
  for (const char* name : {"a name too long for dos", "Start.", "In/x.y."}) {
    // Although these folders lie inside drive C, no DOS path can name them, so they are treated
    // like folders outside every drive. In the last one only the inner component, "x.y.", is at
    // fault.
    std::string deep = HostFile('C', name);
    MakeHostDir(deep);
    Restart(deep);
    std::string dir;
    EXPECT_EQ(GetDir(0, dir), DosError::None) << name;
    // C: and H: are taken, which makes D: the first free letter. It is D: again after each
    // Restart, so a letter lent to an earlier start is not held on to.
    EXPECT_EQ(dir, "D:\\") << name;
  }
}

// Folders that exist are given in the host's spelling, Docs for DOCS, and a missing last name is
// kept as typed, which lets callers create it. A missing folder before it is still an error.
TEST_F(KernelDrivesTest, HostPathKeepsHostSpellingAndAllowsANewName) {
  MakeHostDir(HostFile('C', "Docs"));
  std::string host;
  EXPECT_EQ(Kernel().Directories().HostPath("c:\\DOCS\\NEW.TXT", host), DosError::None);
  EXPECT_EQ(host, DriveDir('C') + "/Docs/NEW.TXT");
  EXPECT_EQ(Kernel().Directories().HostPath("c:\\NONE\\NEW.TXT", host), DosError::PathNotFound);
}

TEST_F(KernelDrivesTest, RemovingTheCurrentDirectoryIsRefused) {
  MakeHostDir(HostFile('C', "Work/Inner"));
  ASSERT_EQ(ChDir("C:\\WORK\\INNER"), DosError::None);
  // The parent is refused for the same reason as the directory itself, because removing it would
  // take the current directory away.
  EXPECT_EQ(Kernel().Directories().RmDir("C:\\WORK"), DosError::CurrentDirectory);
  EXPECT_EQ(Kernel().Directories().RmDir("C:\\WORK\\INNER"), DosError::CurrentDirectory);
  ASSERT_EQ(ChDir("C:\\"), DosError::None);
  EXPECT_EQ(Kernel().Directories().RmDir("C:\\WORK"), DosError::AccessDenied);  // not empty
  // The inner folder must go first, since RmDir removes only empty directories.
  EXPECT_EQ(Kernel().Directories().RmDir("C:\\WORK\\INNER"), DosError::None);
  EXPECT_EQ(Kernel().Directories().RmDir("C:\\WORK"), DosError::None);
  EXPECT_FALSE(HostExists(HostFile('C', "Work")));
}

// Names are compared without regard to case, so "newdir" collides with NEWDIR even though the host
// could hold both. Missing parents are not made: A does not exist, so A\B fails.
TEST_F(KernelDrivesTest, MkDirMakesOneLevelAndRefusesExistingNames) {
  EXPECT_EQ(MkDir("C:\\NEWDIR"), DosError::None);
  EXPECT_TRUE(HostExists(HostFile('C', "NEWDIR")));
  EXPECT_EQ(MkDir("C:\\newdir"), DosError::AccessDenied);
  EXPECT_EQ(MkDir("C:\\A\\B"), DosError::PathNotFound);
  EXPECT_EQ(MkDir("C:\\"), DosError::AccessDenied);
}

}  // namespace

namespace {

// Sets environment variables for one scope and puts the old values back after.
class TEnvironment {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value. If a second Set saved again, it would
    // record the test's own value and the destructor would restore that.
    if (Saved.count(name) == 0) {
      const char* old = getenv(name);
      // The text is copied at once, because a later setenv may invalidate the pointer from getenv.
      // An empty optional marks a variable that did not exist, which differs from one set to an
      // empty string.
      Saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value removes the variable, so table rows can tell "not set" from "set but empty".
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // Runs on every way out of the scope, also when a failed ASSERT returns early from the test.
  ~TEnvironment() {
    for (const auto& [name, value] : Saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> Saved;
};

// KOPLMATE_PREFIX comes first and is taken as it is; then XDG_DATA_HOME with "/koplmate" added;
// then .local/share/koplmate under HOME. An empty variable counts as not set, and a relative
// XDG_DATA_HOME is passed over.
TEST(KernelCompleteHostSetup, PrefixFromTheEnvironment) {
  struct TRow {
    const char* Prefix;
    const char* DataHome;
    const char* Expected;
  } rows[] = {
      {"/p/koplmate-here", "/data", "/p/koplmate-here"},
      {nullptr, "/data", "/data/koplmate"},
      {"", "/data", "/data/koplmate"},
      {nullptr, nullptr, "/home/someone/.local/share/koplmate"},
      {nullptr, "relative", "/home/someone/.local/share/koplmate"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Made anew for each row, so the old values are back before the next row starts.
    TEnvironment environment;
    environment.Set("HOME", "/home/someone");
    environment.Set("KOPLMATE_PREFIX", rows[i].Prefix);
    environment.Set("XDG_DATA_HOME", rows[i].DataHome);
    THostSetup setup = CompleteHostSetup(THostSetup{});
    EXPECT_EQ(setup.Prefix, rows[i].Expected) << "row " << i;
    EXPECT_EQ(setup.HomeDirectory, "/home/someone") << "row " << i;
  }
  // Fields the caller has filled in are kept; the environment and the defaults serve only the
  // empty ones.
  THostSetup given;
  given.Volumes.MountTable = "/given/mounts";
  given.Prefix = "/given";
  given.InitialDirectory = "/start";
  THostSetup kept = CompleteHostSetup(given);
  EXPECT_EQ(kept.Prefix, "/given");
  EXPECT_EQ(kept.InitialDirectory, "/start");
  EXPECT_EQ(kept.Volumes.MountTable, "/given/mounts");
}

// An empty variable gives the default, as a missing one does. The media roots are a list separated
// by colons from which relative and empty entries are dropped: "relative:/one::/two" leaves /one
// and /two.
TEST(KernelCompleteHostSetup, VolumeSourcesFromTheEnvironment) {
  struct TRow {
    const char* Table;
    const char* ByUuid;
    const char* Roots;
    const char* ExpectedTable;
    const char* ExpectedByUuid;
    std::vector<std::string> ExpectedRoots;  // empty: the user's own under /media
  } rows[] = {
      {"/t/mounts", "/t/by-uuid", "/t/media/me:/t/run/media/me", "/t/mounts", "/t/by-uuid",
       {"/t/media/me", "/t/run/media/me"}},
      {nullptr, nullptr, nullptr, "/proc/self/mountinfo", "/dev/disk/by-uuid", {}},
      {"", "", "", "/proc/self/mountinfo", "/dev/disk/by-uuid", {}},
      {nullptr, nullptr, "relative:/one::/two", "/proc/self/mountinfo", "/dev/disk/by-uuid",
       {"/one", "/two"}},
  };
  // The expected default roots use the login name that belongs to the user id, looked up in the
  // same way whoever runs the tests.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string name = user->pw_name;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    TEnvironment environment;
    environment.Set("KOPLMATE_MOUNT_TABLE", rows[i].Table);
    environment.Set("KOPLMATE_DISK_BY_UUID", rows[i].ByUuid);
    environment.Set("KOPLMATE_MEDIA_ROOTS", rows[i].Roots);
    // A misleading USER proves that the name in the media roots is not taken from the environment.
    environment.Set("USER", "not-the-login-name");
    THostSetup setup = CompleteHostSetup(THostSetup{});
    EXPECT_EQ(setup.Volumes.MountTable, rows[i].ExpectedTable);
    EXPECT_EQ(setup.Volumes.DiskByUuid, rows[i].ExpectedByUuid);
    std::vector<std::string> roots = rows[i].ExpectedRoots;
    if (roots.empty()) roots = {"/media/" + name, "/run/media/" + name};
    EXPECT_EQ(setup.Volumes.MediaRoots, roots);
  }
}

}  // namespace
