// Removable volumes as drive letters: a mount table and mount folders of the test's own.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/hostfiles.h"
#include "platform/kernel/volumes.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"

namespace {

using TNames = std::vector<std::string>;

// The device number of a host entry as mountinfo writes it, with minor shifted by one for
// a device the entry is not on.
std::string DeviceNumber(const std::string& hostPath, unsigned shift = 0) {
  // lstat looks at the entry itself, so for a link it gives the device the link lies on, not its
  // target's. On a file system numbered 8:1 a shift of 0 gives "8:1" and a shift of 1 gives "8:2".
  struct stat status {};
  EXPECT_EQ(lstat(hostPath.c_str(), &status), 0) << hostPath;
  return std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev) + shift);
}

// Every "@" of a text becomes the test's folder, every "%" the device number of the
// folder's file system and every "&" one of another device.
std::string Placed(const TTestPrefix& prefix, std::string_view text) {
  // The text is read once and what is put in is not read again, so a sign that happens to be in
  // the folder's own path stays as it is. With a root of /tmp/t on device 8:1, "40 29 % / @/media"
  // becomes "40 29 8:1 / /tmp/t/media". Backslash escapes pass through untouched.
  std::string placed;
  for (char c : text) {
    if (c == '@') {
      placed += prefix.Root();
    } else if (c == '%') {
      placed += DeviceNumber(prefix.Root());
    } else if (c == '&') {
      placed += DeviceNumber(prefix.Root(), 1);
    } else {
      placed += c;
    }
  }
  return placed;
}

// A by-uuid link as udev makes it: ../../DEVICE, for a device under the test's dev folder.
void LinkUuid(const TTestPrefix& prefix, const std::string& uuid, const std::string& device) {
  std::string link = prefix.DiskByUuid() + "/" + uuid;
  // symlink fails on a name that exists, so an earlier link of that name goes first; when there
  // was none, the failing unlink does no harm. The device itself need not exist, as a link may
  // lead nowhere.
  unlink(link.c_str());
  EXPECT_EQ(symlink(("../../" + device).c_str(), link.c_str()), 0) << link << ": "
                                                                   << strerror(errno);
}

// The letters the record file holds, without its comment lines.
TNames RecordLines(const TTestPrefix& prefix) {
  TNames lines;
  std::optional<std::string> text = prefix.ReadHostFile(prefix.Prefix() + "/volumes");
  // A missing record and one holding nothing but comments both give an empty list, so a test that
  // expects no lines accepts either.
  if (!text) return lines;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    // A last line without a newline is still taken: end becomes the size, start then moves one
    // past it and the loop ends.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Asks the running services where a drive's root lies. Slashes at the end are cut, except for a
// lone "/", so the answer can be compared with a path built by hand. The text given for a letter
// without a drive cannot be mistaken for a host path, since it does not begin with a slash.
std::string DriveRootHost(char drive) {
  std::string host;
  std::string root = std::string(1, drive) + ":\\";
  if (Kernel().Directories().HostPath(root.c_str(), host) != DosError::None) return "(unmapped)";
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

class KernelVolumesTest : public TPrefixTest {
 protected:
  // A folder standing as a volume's mount point, with a file that names it.
  std::string Stick(const std::string& root, const std::string& name) {
    std::string dir = root + "/" + name;
    WriteHostFile(dir + "/README.TXT", name);
    return dir;
  }
  // Writes the whole table anew, so each call lists all that is mounted from then on and an empty
  // list unmounts everything. The rows have the form without device numbers, and points go in
  // unescaped, so they must hold no space, tab, newline or backslash. Nothing is really mounted:
  // the folders and their files stay where they are.
  void Mount(const std::vector<std::pair<std::string, std::string>>& mounts) {
    std::string table;
    for (const auto& [device, point] : mounts) {
      table += Root() + "/dev/" + device + " " + point + " vfat rw,nosuid,nodev 0 0\n";
    }
    WriteHostFile(MountTable(), table);
  }
};

TEST_F(KernelVolumesTest, MountedVolumeIsADriveUntilUnmountedAndComesBackOnItsLetter) {
  std::string stick = Stick(MediaRoot(), "STICK");
  std::string other = Stick(MediaRoot(), "OTHER");
  LinkUuid(*this, "1111-AAAA", "sdb1");
  LinkUuid(*this, "2222-BBBB", "sdc1");
  // The drives there are before any volume is mounted; the lists expected further on are these two
  // letters plus those of the volumes.
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");

  Mount({{"sdb1", stick}});
  // Nothing tells the services that the table has changed; the question itself has to notice it.
  // The first volume takes A:, the lowest letter neither in use nor recorded.
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ACH");
  EXPECT_EQ(DriveRootHost('A'), stick);
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("A:\\README.TXT", attr), DosError::None);
  THandle handle = InvalidHandle;
  ASSERT_EQ(Kernel().Files().FileCreate("A:\\NEW.TXT", handle), DosError::None);
  uint32_t done = 0;
  EXPECT_EQ(Kernel().Files().BlockWrite(handle, "new", 3, done), DosError::None);
  EXPECT_EQ(Kernel().Files().FileClose(handle), DosError::None);
  EXPECT_EQ(ReadHostFile(stick + "/NEW.TXT"), "new");
  EXPECT_GT(DiskFree(1), 0);
  EXPECT_EQ(Kernel().Drives().FlushDrive(1), DosError::None);
  // The record names the volume by its UUID, found through the link to sdb1, and not by its folder
  // name STICK. That is what lets it be known again in another mount folder.
  EXPECT_EQ(RecordLines(*this), (TNames{"a: uuid 1111-AAAA"}));

  // Pulled: the letter is unmapped, and nothing reaches the folder left behind.
  Mount({});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");
  EXPECT_EQ(GetFAttr("A:\\README.TXT", attr), DosError::InvalidDrive);
  EXPECT_EQ(Kernel().Files().FileCreate("A:\\LATE.TXT", handle), DosError::InvalidDrive);
  EXPECT_EQ(DiskFree(1), -1);
  EXPECT_EQ(Kernel().Drives().FlushDrive(1), DosError::InvalidDrive);
  // The folder is still there with its files, so the InvalidDrive answers above come from the
  // table and not from a missing path. That LATE.TXT is absent shows the failed create left
  // nothing behind.
  EXPECT_EQ(HostNames(stick), (TNames{"NEW.TXT", "README.TXT"}));

  // Another volume meanwhile takes the next letter; A: waits for its own.
  Mount({{"sdc1", other}});
  // A: is free at this moment but recorded for 1111-AAAA, so 2222-BBBB passes over it and gets B:.
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "BCH");
  EXPECT_EQ(DriveRootHost('B'), other);

  // Back, even in another mount folder, and in a new process as well.
  std::string again = Stick(RunMediaRoot(), "STICK");
  // The rows stand in the opposite order of the letters and the first volume has a new mount
  // point. Both must keep their letters, because the recorded UUIDs decide and not the place in
  // the table.
  Mount({{"sdc1", other}, {"sdb1", again}});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ABCH");
  EXPECT_EQ(DriveRootHost('A'), again);
  // After the restart the letters can no longer come from what the services had in memory; they
  // have to be found again from the record and the table.
  Restart();
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ABCH");
  EXPECT_EQ(DriveRootHost('A'), again);
  EXPECT_EQ(DriveRootHost('B'), other);
  EXPECT_EQ(RecordLines(*this), (TNames{"a: uuid 1111-AAAA", "b: uuid 2222-BBBB"}));
  // A new record is first written under a name that begins with "volumes.new"; rfind with position
  // 0 tests for just that beginning. None may stay behind once the record is in place.
  for (const std::string& name : HostNames(Prefix())) {
    EXPECT_NE(name.rfind("volumes.new", 0), 0u) << "a new record file left: " << name;
  }
}

TEST_F(KernelVolumesTest, LettersLinkedByHandAreNeverTakenEvenWhenTheyLeadNowhere) {
  std::string mine = Root() + "/mine";
  MakeHostDir(mine);
  MapDrive('A', mine);
  // The link leads to a folder that is not there, so B: is not listed as a drive and yet counts as
  // taken. With A: and B: linked and C: in use, the volume gets D:.
  MapDrive('B', Root() + "/gone");
  std::string stick = Stick(MediaRoot(), "STICK");
  Mount({{"sdb1", stick}});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ACDH");
  EXPECT_EQ(DriveRootHost('A'), mine);
  EXPECT_EQ(DriveRootHost('D'), stick);
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("B:\\README.TXT", attr), DosError::InvalidDrive);
  EXPECT_EQ(DiskFree(2), -1);
  // No UUID link was made here, so the volume is recorded by its label, the last part of its mount
  // point. The letters linked by hand get no line.
  EXPECT_EQ(RecordLines(*this), (TNames{"d: label STICK"}));
}

TEST_F(KernelVolumesTest, CurrentDirectoryBelongsToTheVolumeThatHadTheLetter) {
  std::string stick = Stick(MediaRoot(), "STICK");
  MakeHostDir(stick + "/Docs");
  WriteHostFile(stick + "/Docs/FILE.TXT", "stick");
  LinkUuid(*this, "1111-AAAA", "sdb1");
  Mount({{"sdb1", stick}});
  ASSERT_EQ(ChDir("A:\\DOCS"), DosError::None);
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  // The name was given as DOCS and comes back as Docs, the way the folder is spelled on the host.
  // Drive number 0 asks for the current drive, so the change of directory also made A: current.
  EXPECT_EQ(dir, "A:\\Docs");

  Mount({});
  // The current drive stays A: although it has gone; the services do not fall back to another one.
  // A name without a drive letter fails for the same reason.
  EXPECT_EQ(GetDir(0, dir), DosError::InvalidDrive);
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("FILE.TXT", attr), DosError::InvalidDrive);

  // The user links A: meanwhile: its folder is entered at the root, not at a Docs of its own.
  std::string linked = Root() + "/linked";
  // This folder has a Docs with a FILE.TXT too, so a remembered directory carried over by its name
  // alone would seem to work. TOP.TXT lies at the root and is found by its bare name just when the
  // root is current.
  WriteHostFile(linked + "/Docs/FILE.TXT", "linked");
  WriteHostFile(linked + "/TOP.TXT", "linked");
  MapDrive('A', linked);
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "A:\\");
  EXPECT_EQ(GetFAttr("TOP.TXT", attr), DosError::None);

  // The link goes and the volume comes back: it is where it was.
  UnmapDrive('A');
  Mount({{"sdb1", stick}});
  // No change of directory comes between the unmounting and this question: the place was kept for
  // the volume while another folder held its letter.
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "A:\\Docs");
  EXPECT_EQ(GetFAttr("FILE.TXT", attr), DosError::None);
}

TEST_F(KernelVolumesTest, ProcessOwnLetterStaysOffTheVolumesLetters) {
  std::string disk = Root() + "/disk";
  WriteHostFile(disk + "/SETUPKM.EXE", "program");
  std::string stick = Stick(MediaRoot(), "STICK");
  LinkUuid(*this, "1111-AAAA", "sdb1");
  // The record has to be there before the restart, because the process chooses the letter for its
  // own disk when it starts.
  WriteHostFile(Prefix() + "/volumes", "d: uuid 1111-AAAA\n");
  // D: is kept for the volume that is away, so the installer's disk becomes E:.
  Restart(disk);
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  // A: and B: are free here, but the search for a process's own letter does not give them out:
  // without a record it arrives at D:, as the second half shows, and with D: recorded it goes on
  // to E:.
  EXPECT_EQ(dir, "E:\\");
  Mount({{"sdb1", stick}});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CDEH");
  EXPECT_EQ(DriveRootHost('D'), stick);
  EXPECT_EQ(DriveRootHost('E'), disk);

  // Another process may record this process's own letter for a volume: here the volume
  // gets another letter for now, and its record stays.
  Mount({});
  unlink((Prefix() + "/volumes").c_str());
  Restart(disk);
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "D:\\");
  // Written after the restart, when this process already uses D: for its disk. Before it, the old
  // record had to go, or D: would have been passed over again.
  WriteHostFile(Prefix() + "/volumes", "d: uuid 1111-AAAA\n");
  Mount({{"sdb1", stick}});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ACDH");
  EXPECT_EQ(DriveRootHost('D'), disk);
  EXPECT_EQ(DriveRootHost('A'), stick);
  // The volume sits on A: for now, but no "a:" line is added and the "d:" line is not changed, so
  // a process without this clash still finds the volume on D:.
  EXPECT_EQ(RecordLines(*this), (TNames{"d: uuid 1111-AAAA"}));
}

TEST_F(KernelVolumesTest, ProgramStartedInsideAVolumeStartsOnItsLetter) {
  std::string stick = Stick(MediaRoot(), "DISK1");
  WriteHostFile(stick + "/Setup/SETUPKM.EXE", "program");
  Mount({{"sdb1", stick}});
  // The table is written first, so that the start folder is found to lie inside a mounted volume.
  // The process then takes over the volume's A: with \Setup as its directory and needs no letter
  // of its own: no D: appears in the list below.
  Restart(stick + "/Setup");
  std::string dir;
  EXPECT_EQ(GetDir(0, dir), DosError::None);
  EXPECT_EQ(dir, "A:\\Setup");
  uint16_t attr = 0;
  EXPECT_EQ(GetFAttr("SETUPKM.EXE", attr), DosError::None);
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ACH");
}

TEST_F(KernelVolumesTest, TwoProcessesGiveTheVolumesTheSameLetters) {
  std::string one = Stick(MediaRoot(), "ONE");
  std::string two = Stick(RunMediaRoot(), "TWO");
  LinkUuid(*this, "1111-AAAA", "sdb1");
  LinkUuid(*this, "2222-BBBB", "sdc1");
  THostSetup setup;
  setup.Prefix = Prefix();
  setup.HomeDirectory = Home();
  setup.RuntimeDirectory = RuntimeDir();
  setup.InitialDirectory = DriveDir('C');
  // Both services share the prefix, and with it the record file, but no memory. The second is made
  // before the table is filled, so each of them meets the volumes through its own questions.
  std::unique_ptr<THostKernel> second = CreateHostKernel(setup);
  Mount({{"sdb1", one}, {"sdc1", two}});
  // The second process sees the table first; the order of the questions changes nothing.
  std::string host;
  // The first question is about B:, yet it must not give B: to the first volume. Letters are
  // handed to the whole table in its order, so ONE gets A: and TWO gets B: whichever letter is
  // asked for.
  ASSERT_EQ(second->HostPath("B:\\", host), DosError::None);
  EXPECT_EQ(host, two);
  EXPECT_EQ(second->MappedDrives(), "ABCH");
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ABCH");
  EXPECT_EQ(DriveRootHost('A'), one);
  EXPECT_EQ(DriveRootHost('B'), two);
  EXPECT_EQ(RecordLines(*this), (TNames{"a: uuid 1111-AAAA", "b: uuid 2222-BBBB"}));
}

// The table still names the mount, but its folder was put aside and a link made in its place.
TEST_F(KernelVolumesTest, MountFolderReplacedByALinkIsNoLongerTheDrive) {
  std::string stick = Stick(MediaRoot(), "STICK");
  std::string outside = Root() + "/outside";
  WriteHostFile(outside + "/SECRET.TXT", "outside");
  Mount({{"sdb1", stick}});
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "ACH");
  EXPECT_EQ(DriveRootHost('A'), stick);

  ASSERT_EQ(rename(stick.c_str(), (stick + ".away").c_str()), 0) << strerror(errno);
  // The table file is not touched after this, so looking for changes in the table would not be
  // enough: the folder itself has to be looked at again when the drives are asked for.
  ASSERT_EQ(symlink(outside.c_str(), stick.c_str()), 0) << strerror(errno);
  EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");
  EXPECT_EQ(DriveRootHost('A'), "(unmapped)");
  uint16_t attr = 0;
  // The file does exist behind the link, so InvalidDrive shows that the link was not followed. The
  // failed create below is checked the same way, by the list of names in the outside folder.
  EXPECT_EQ(GetFAttr("A:\\SECRET.TXT", attr), DosError::InvalidDrive);
  THandle handle = InvalidHandle;
  EXPECT_EQ(Kernel().Files().FileCreate("A:\\NEW.TXT", handle), DosError::InvalidDrive);
  EXPECT_EQ(HostNames(outside), (TNames{"SECRET.TXT"}));
}

// A table without device numbers names the device by its source: a block device node.
TEST_F(KernelVolumesTest, MountFolderMustBeOnTheBlockDeviceNamedAsItsSource) {
  std::string stick = Stick(MediaRoot(), "STICK");
  struct stat folder {};
  ASSERT_EQ(stat(stick.c_str(), &folder), 0);
  struct TRow {
    const char* What;
    // The device number the node is made with. The first row uses the one stat gives for the mount
    // folder, and the second the same major with the minor raised by one, so the node no longer
    // fits the folder and no drive may appear.
    dev_t Device;
    const char* Drives;
  } rows[] = {
      {"the folder's own device", folder.st_dev, "ACH"},
      {"another device", makedev(major(folder.st_dev), minor(folder.st_dev) + 1), "CH"},
  };
  const std::string node = Root() + "/dev/sdb1";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    // mknod cannot replace a node, so the one of the row before is removed. Making a block device
    // node takes privileges a test run may lack, and then the test is skipped.
    unlink(node.c_str());
    if (mknod(node.c_str(), S_IFBLK | 0600, row.Device) != 0) {
      GTEST_SKIP() << "no block device node can be made here: " << strerror(errno);
    }
    Mount({{"sdb1", stick}});
    EXPECT_EQ(Kernel().Drives().MappedDrives(), row.Drives);
    // Emptying the table takes A: away, so that the next row begins without a drive left from this
    // one.
    Mount({});
    EXPECT_EQ(Kernel().Drives().MappedDrives(), "CH");
  }
}

// The kernel's own table: a file system mounted on a folder of a media root, in a mount
// namespace of a child's own, is a drive with the device numbers the kernel gives. The child
// writes the drives it sees and where A: leads.
TEST_F(KernelVolumesTest, KernelsOwnMountUnderAMediaRootIsADrive) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  std::string stick = Stick(MediaRoot(), "STICK");
  const std::string report = Root() + "/report";
  // The folder and the report's path are settled before the fork, so both processes know them. The
  // report lies outside the folder mounted over, where the parent can read it after the child's
  // mount is gone.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: the child first gets its own mount namespace, then makes all mounts in it
    // private, so that the tmpfs is not passed on to the host, and then mounts. The new file
    // system is empty and hides README.TXT for the child.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", stick.c_str(), "tmpfs", 0, "size=1m") != 0) {
      // 77 tells the parent that the mount could not be made, which skips the test, while 1 means
      // the report was not written. _exit is used so that the child does not run the exit handlers
      // inherited from the test program.
      _exit(77);
    }
    THostSetup setup;
    setup.Prefix = Prefix();
    setup.HomeDirectory = Home();
    setup.RuntimeDirectory = RuntimeDir();
    setup.InitialDirectory = DriveDir('C');
    // Here the services read the table the kernel keeps for the process that asks, so the mount
    // shows up just for services made inside the child.
    setup.Volumes = {"/proc/self/mountinfo", DiskByUuid(), {MediaRoot(), RunMediaRoot()}};
    std::unique_ptr<THostKernel> services = CreateHostKernel(setup);
    std::string host;
    // The result is not checked here: a missing A: leaves a text that does not match what the
    // parent expects, and the parent is the one that can report it.
    services->HostPath("A:\\", host);
    std::string text = services->MappedDrives() + " " + host;
    int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    _exit(written && close(fd) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::optional<std::string> seen = ReadHostFile(report);
  ASSERT_TRUE(seen.has_value());
  while (!seen->empty() && seen->back() == '/') seen->pop_back();
  EXPECT_EQ(*seen, "ACH " + stick);
  // The mount went with the child: the folder holds what it held.
  EXPECT_EQ(HostNames(stick), (TNames{"README.TXT"}));
}

// Something else than a file named like the record: the letters are given all the same, at
// once, and the record is written where a file can take its place.
TEST_F(KernelVolumesTest, RecordThatIsNoRegularFileIsNotWaitedForNorRead) {
  struct TRow {
    const char* What;
    std::function<void(const std::string&)> Make;
    // What the record holds afterwards. An empty list stands for the folder, which a file cannot
    // replace, so no record can be written. The link leads to a line that gives STICK the letter
    // D:; the expected A: shows that it was not read, and the new record takes the place of the
    // link itself.
    TNames RecordsAfter;
  } rows[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       {"a: label STICK"}},
      {"a folder", [this](const std::string& path) { MakeHostDir(path); }, {}},
      {"a link to records", [this](const std::string& path) {
         WriteHostFile(Root() + "/records", "d: label STICK\n");
         ASSERT_EQ(symlink((Root() + "/records").c_str(), path.c_str()), 0);
       },
       {"a: label STICK"}},
  };
  std::string stick = Stick(MediaRoot(), "STICK");
  const std::string record = Prefix() + "/volumes";
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    std::error_code ignored;
    std::filesystem::remove_all(record, ignored);
    // The table is emptied and the services restarted while no record exists. The odd entry is
    // made after that, so the restart within the time limit below is the first to meet it.
    Mount({});
    Restart();
    row.Make(record);
    Mount({{"sdb1", stick}});
    // Opening a FIFO for reading waits until a writer comes. The restart runs in a thread of its
    // own, so that such a wait ends as a failure after five seconds and does not hang the test.
    // Without the writer opened below, get() would wait for ever.
    std::future<std::string> drives = std::async(std::launch::async, [this] {
      Restart();
      return Kernel().Drives().MappedDrives();
    });
    if (drives.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the services wait on the record";
      // A writer that comes and goes lets the waiting reader see the end.
      close(open(record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    EXPECT_EQ(drives.get(), "ACH");
    EXPECT_EQ(DriveRootHost('A'), stick);
    if (row.RecordsAfter.empty()) {
      struct stat status {};
      // lstat does not follow links, so this holds only if the folder itself is still in place.
      EXPECT_TRUE(lstat(record.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    } else {
      EXPECT_EQ(RecordLines(*this), row.RecordsAfter);
    }
  }
}

// The folders every row of the table below may mount, each with a README.TXT.
const char* const Folders[] = {
    "media/tester/STICK",      "media/tester/OTHER", "run/media/tester/STICK",
    "media/tester/MY STICK",   "media/tester/TAB\tNAME", "media/tester/BACK\\SLASH",
    "mnt/STICK",               "media/tester/deep/STICK", "media/other/STICK",
    "run/media/other/STICK",   "linked",
};

// Records for every letter but C: and H:, of volumes that are away.
std::string EveryLetterRecorded() {
  std::string records;
  for (char drive = 'a'; drive <= 'z'; ++drive) {
    // C: and H: are drives of every prefix and are left out, which gives 24 lines from "a: label
    // GONE-a" to "z: label GONE-z".
    if (drive == 'c' || drive == 'h') continue;
    records += std::string(1, drive) + ": label GONE-" + drive + "\n";
  }
  return records;
}

TEST(KernelVolumeLetters, MountTablesAndRecordsOfEveryKind) {
  // The rows keep a plain pointer into this text, so it must live as long as they do.
  const std::string full = EveryLetterRecorded();
  TNames fullAfter;
  for (char drive = 'a'; drive <= 'z'; ++drive) {
    if (drive == 'c' || drive == 'h') continue;
    // The volume takes A:, the first letter whose volume is away, and its line replaces that of
    // GONE-a. The other 23 lines stay as they were.
    fullAfter.push_back(std::string(1, drive) + ": label " +
                        (drive == 'a' ? std::string("STICK") : std::string("GONE-") + drive));
  }
  struct TRow {
    const char* What;
    // Rows come in two forms, which may be mixed in one table: one begins with the device, and the
    // other with numbers, has the device number in its third field and the source after the dash.
    // The signs are filled in by Placed.
    const char* Table;  // nullptr: there is no table
    std::vector<std::pair<const char*, const char*>> Uuids;  // by-uuid name, device
    // In the row with junk the first "a:" line counts, so the second cannot give A: to 2222-BBBB.
    // The "c:" line repeats a volume and the "q:" line is of no known kind, so both are dropped.
    // A: stays kept for 1111-AAAA and the mounted volume gets B:.
    const char* Records;                                     // nullptr: none yet
    std::vector<std::pair<char, const char*>> Links;         // made by hand
    // All drives in order of their letters. Where a: and b: are recorded for volumes that are away
    // and STICK returns to E:, OTHER passes over A: and B:, finds C: in use and gets D:, which
    // makes "CDEH".
    const char* Drives;
    std::vector<std::pair<char, const char*>> Roots;
    // The lines in order of their letters, even when the record was given in another order. Two
    // volumes with the same label and no UUID both get a drive but share one line, since the label
    // cannot tell them apart.
    TNames RecordsAfter;
  } rows[] = {
      {"a space escaped as \\040",
       "@/dev/sdb1 @/media/tester/MY\\040STICK vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/MY STICK"}},
       {"a: label MY\\040STICK"}},
      {"a tab and a backslash escaped",
       "@/dev/sdb1 @/media/tester/TAB\\011NAME vfat rw 0 0\n"
       "@/dev/sdc1 @/media/tester/BACK\\134SLASH vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "ABCH",
       {{'A', "media/tester/TAB\tNAME"}, {'B', "media/tester/BACK\\SLASH"}},
       {"a: label TAB\\011NAME", "b: label BACK\\134SLASH"}},
      {"two volumes with one label and no UUID",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/run/media/tester/STICK vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "ABCH",
       {{'A', "media/tester/STICK"}, {'B', "run/media/tester/STICK"}},
       {"a: label STICK"}},
      {"two volumes with one label and UUIDs of their own",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/run/media/tester/STICK vfat rw 0 0\n",
       {{"1111-AAAA", "sdb1"}, {"2222-BBBB", "sdc1"}},
       "b: uuid 1111-AAAA\n",
       {},
       "ABCH",
       {{'B', "media/tester/STICK"}, {'A', "run/media/tester/STICK"}},
       {"a: uuid 2222-BBBB", "b: uuid 1111-AAAA"}},
      {"one volume mounted twice",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdb1 @/run/media/tester/STICK vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       {"a: label STICK"}},
      {"one volume mounted twice, by device number",
       "40 29 % / @/media/tester/STICK rw,nosuid shared:1 - vfat @/dev/sdb1 rw\n"
       "41 29 % / @/media/tester/OTHER rw,nosuid shared:1 - vfat @/dev/other rw\n",
       {},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       {"a: label STICK"}},
      {"one volume mounted twice, by UUID",
       "40 29 % / @/media/tester/STICK rw,nosuid shared:1 - vfat @/dev/sdb1 rw\n"
       "@/dev/sdb1 @/media/tester/OTHER vfat rw 0 0\n",
       {{"1111-AAAA", "sdb1"}},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       {"a: uuid 1111-AAAA"}},
      {"mount points outside the media roots or not directly in one",
       "@/dev/sdb1 @/mnt/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/media/tester/deep/STICK vfat rw 0 0\n"
       "@/dev/sdd1 @/media/tester vfat rw 0 0\n"
       "@/dev/sde1 @/media/tester/.. vfat rw 0 0\n"
       "@/dev/sdf1 @/media/tester/OTHER/ vfat rw 0 0\n"
       "@/dev/sdg1 media/tester/STICK vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "CH",
       {},
       {}},
      {"another user's media folders",
       "@/dev/sdb1 @/media/other/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/run/media/other/STICK vfat rw 0 0\n",
       {},
       nullptr,
       {},
       "CH",
       {},
       {}},
      {"a UUID link for another device leaves the volume its label",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n",
       {{"1111-AAAA", "sdz9"}},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       {"a: label STICK"}},
      {"a recorded letter the user has since linked by hand",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n",
       {{"1111-AAAA", "sdb1"}},
       "a: uuid 1111-AAAA\n",
       {{'A', "linked"}},
       "ABCH",
       {{'A', "linked"}, {'B', "media/tester/STICK"}},
       {"b: uuid 1111-AAAA"}},
      {"a volume the user linked by hand gets no second letter",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/media/tester/OTHER vfat rw 0 0\n",
       {},
       nullptr,
       {{'S', "media/tester/STICK"}},
       "ACHS",
       {{'S', "media/tester/STICK"}, {'A', "media/tester/OTHER"}},
       {"a: label OTHER"}},
      {"a recorded letter comes back and others stay kept",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/media/tester/OTHER vfat rw 0 0\n",
       {{"1111-AAAA", "sdb1"}},
       "e: uuid 1111-AAAA\na: label AWAY\nb: uuid 9999-ZZZZ\n",
       {},
       "CDEH",
       {{'E', "media/tester/STICK"}, {'D', "media/tester/OTHER"}},
       {"a: label AWAY", "b: uuid 9999-ZZZZ", "d: label OTHER", "e: uuid 1111-AAAA"}},
      {"a later mount on the same folder hides the one before",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdc1 @/media/tester/STICK vfat rw 0 0\n",
       {{"1111-AAAA", "sdb1"}, {"2222-BBBB", "sdc1"}},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       {"a: uuid 2222-BBBB"}},
      {"lines of neither form, a NUL and a cut mountinfo line",
       "garbage\n\n# @/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n"
       "@/dev/sdb1 @/media/tester/A\\000B vfat rw 0 0\n"
       "36 35 8:17 / @/media/tester/STICK rw\n"
       "\\\n",
       {},
       nullptr,
       {},
       "CH",
       {},
       {}},
      {"no table at all", nullptr, {}, nullptr, {}, "CH", {}, {}},
      {"mount folders that are links, of either form, are passed over",
       "@/dev/sdb1 @/media/tester/LINKED vfat rw 0 0\n"
       "40 29 % / @/run/media/tester/LINKED rw,nosuid shared:1 - vfat @/dev/sdc1 rw\n",
       {},
       nullptr,
       {},
       "CH",
       {},
       {}},
      {"a mount folder on another device than the table names is passed over",
       "40 29 & / @/media/tester/STICK rw,nosuid shared:1 - vfat @/dev/sdb1 rw\n"
       "41 29 % / @/media/tester/OTHER rw,nosuid shared:1 - vfat @/dev/sdc1 rw\n",
       {},
       nullptr,
       {},
       "ACH",
       {{'A', "media/tester/OTHER"}},
       {"a: label OTHER"}},
      {"a hiding mount on another device does not bring back the one it hides",
       "40 29 % / @/media/tester/STICK rw,nosuid shared:1 - vfat @/dev/sdb1 rw\n"
       "41 29 & / @/media/tester/STICK rw,nosuid shared:1 - vfat @/dev/sdc1 rw\n",
       {},
       nullptr,
       {},
       "CH",
       {},
       {}},
      {"every letter recorded: the first one that is away gives way",
       "@/dev/sdb1 @/media/tester/STICK vfat rw 0 0\n",
       {},
       full.c_str(),
       {},
       "ACH",
       {{'A', "media/tester/STICK"}},
       fullAfter},
      {"records with junk, a letter twice and a volume twice",
       "@/dev/sdc1 @/media/tester/STICK vfat rw 0 0\n",
       {{"2222-BBBB", "sdc1"}},
       "junk\na: uuid 1111-AAAA\na: uuid 2222-BBBB\nc: uuid 1111-AAAA\nq: serial 9\n",
       {},
       "BCH",
       {{'B', "media/tester/STICK"}},
       {"a: uuid 1111-AAAA", "b: uuid 2222-BBBB"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TRow& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i) + ": " + row.What);
    // Each row gets a prefix of its own, so no letter, record or link is left over from the row
    // before.
    TTestPrefix prefix;
    for (const char* folder : Folders) {
      // Each file holds the name of its folder, so the check at the end would also notice a file
      // that was swapped or overwritten.
      prefix.WriteHostFile(prefix.Root() + "/" + folder + "/README.TXT", folder);
    }
    // Links in the media roots, where a mount folder would be, to a folder outside them.
    for (const char* link : {"media/tester/LINKED", "run/media/tester/LINKED"}) {
      EXPECT_EQ(symlink((prefix.Root() + "/linked").c_str(), (prefix.Root() + "/" + link).c_str()),
                0)
          << link << ": " << strerror(errno);
    }
    for (const auto& [uuid, device] : row.Uuids) LinkUuid(prefix, uuid, device);
    if (row.Records != nullptr) prefix.WriteHostFile(prefix.Prefix() + "/volumes", row.Records);
    for (const auto& [drive, folder] : row.Links) {
      prefix.MapDrive(drive, prefix.Root() + "/" + folder);
    }
    if (row.Table != nullptr) {
      // The table and all it refers to are complete before the first question below. Escapes such
      // as \040 are still in the text written here; undoing them is the services' work, and Roots
      // holds the plain names.
      prefix.WriteHostFile(prefix.MountTable(), Placed(prefix, row.Table));
    } else {
      unlink(prefix.MountTable().c_str());
    }

    EXPECT_EQ(Kernel().Drives().MappedDrives(), row.Drives);
    for (const auto& [drive, folder] : row.Roots) {
      EXPECT_EQ(DriveRootHost(drive), prefix.Root() + "/" + folder) << drive;
      std::string readme = std::string(1, drive) + ":\\README.TXT";
      uint16_t attr = 0;
      EXPECT_EQ(GetFAttr(readme.c_str(), attr), DosError::None) << drive;
    }
    // Read after the drives were asked for, since the letters are given and recorded in answer to
    // a question.
    EXPECT_EQ(RecordLines(prefix), row.RecordsAfter);
    // Only looked at: every folder is as it was made.
    for (const char* folder : Folders) {
      EXPECT_EQ(prefix.ReadHostFile(prefix.Root() + "/" + folder + "/README.TXT"), folder);
    }
  }
}

TEST(KernelVolumeLetters, MountTableEscapesAreUndoneAndRedone) {
  // An escape is a backslash with exactly three octal digits of at most 377. "\0401" is therefore
  // a space followed by "1", while "\400" would be 256 and stays as written. "\303\234" gives the
  // bytes C3 and 9C, the two that make up one letter in UTF-8.
  struct TRow {
    const char* Field;
    std::string Text;
  } rows[] = {
      {"MY\\040STICK", "MY STICK"},
      {"A\\011B", "A\tB"},
      {"A\\012B", "A\nB"},
      {"A\\134B", "A\\B"},
      {"\\0401", " 1"},
      {"A\\04", "A\\04"},    // too short
      {"A\\400", "A\\400"},  // beyond a byte
      {"A\\09x", "A\\09x"},  // not octal
      {"A\\", "A\\"},
      {"\\303\\234bung", "\xC3\x9C" "bung"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].Field);
    EXPECT_EQ(UnescapeMountField(rows[i].Field), rows[i].Text);
  }
  for (const char* text : {"MY STICK", "A\tB\nC", "BACK\\SLASH", "\xC3\x9C" "bung", ""}) {
    SCOPED_TRACE(text);
    std::string field = EscapeMountField(text);
    // A blank, tab or newline left in the field would split it or end the line of the table or
    // record it stands in. How the escape is spelled is not fixed here, just that undoing it gives
    // back the same text.
    EXPECT_EQ(field.find_first_of(" \t\n"), std::string::npos);
    EXPECT_EQ(UnescapeMountField(field), text);
  }
}

}  // namespace
