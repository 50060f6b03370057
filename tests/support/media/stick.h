// Real removable volumes for tests: an image formatted as exFAT or FAT32, put on a loop
// device and mounted through FUSE in a test prefix's media root, as a desktop mounts a
// stick, with its device's link in the prefix's by-uuid folder. The prefix's services read
// the kernel's own mount table from then on, which tells of every mount and unmount.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files/testprefix.h"

enum class TStickFormat { ExFat, Fat32 };

struct TStickPlan {
  TStickFormat Format = TStickFormat::ExFat;
  // The name of the mount folder and the file system's label (on FAT its ASCII letters,
  // the others as underscores: the formatter takes no others).
  std::string Label = "CLÉ USB";
  int64_t Size = 8 << 20;  // FAT32 needs at least about 33 MB
  int64_t ClusterSize = 0;  // 0: the formatter's choice
};

// Why no stick can be made here: "" when root, /dev/fuse, loop devices and the tools of
// the format are there.
std::string StickUnavailable(TStickFormat format);

// The running processes with word among their arguments after the program's name: each
// one's pid and the program as started.
struct TProcess {
  pid_t Pid = 0;
  std::string Program;
};
std::vector<TProcess> ProcessesNaming(const std::string& word);

// Runs a program (searched on PATH, no shell) and waits for it; its standard output and
// error into output when given. The exit status, or -1 when it could not run or was killed.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

class TStick {
 public:
  // Makes the image in the prefix's root (sparse), formats it and plugs it in. Ready()
  // says whether that worked; Error() says what failed.
  TStick(TTestPrefix& prefix, TStickPlan plan);
  // Unplugs, forcibly where it must, detaches the loop device and removes the image; never
  // leaves a mount or a loop device behind, whatever the test did to the stick. A process
  // that ends without it (killed, or crashed) leaves that to the stick's guard, a process
  // of its own started before anything else of the stick is made.
  ~TStick();
  TStick(const TStick&) = delete;
  TStick& operator=(const TStick&) = delete;

  bool Ready() const { return Error_.empty(); }
  const std::string& Error() const { return Error_; }
  const TStickPlan& Plan() const { return Plan_; }
  // The mount folder: the run media root and the label.
  const std::string& Folder() const { return Folder_; }

  // Mounts the stick and links its device in the by-uuid folder; false with Error() set
  // when that fails. The image keeps what it held.
  bool Plug();
  // Ejects the stick as a desktop does: it is unmounted (lazily when something still holds
  // it), its device's link goes, and its daemon has ended when this returns.
  bool Unplug();
  // The stick is pulled: its FUSE daemon is killed, so that every call on the mount
  // fails; the mount stays in the table until Unplug.
  bool KillDaemon();
  // The stick is pulled while files on it are open: the mount is detached lazily
  // (umount -l) and leaves the table; open descriptors still reach it until they close.
  bool DetachLazily();

  // The file system checker's verdict on the unplugged image, read only: "" when clean,
  // else its report. LeakedClustersAllowed passes a FAT whose only faults are clusters
  // that no file uses (which fusefat leaves when a file it made is removed).
  enum class TCheck { Strict, LeakedClustersAllowed };
  std::string Check(TCheck check = TCheck::Strict) const;
  // The bytes free on the stick: what the daemon reports for exFAT (plugged in), and for
  // FAT, whose daemon reports no free space, what the checker counts in the image.
  int64_t FreeBytes() const;
  // The allocation unit: the checker's figure for FAT, the daemon's for exFAT.
  int64_t ClusterBytes() const { return ClusterBytes_; }

 private:
  bool StartGuard();
  void TellGuard(const std::string& line);
  bool Format();
  bool Attach();
  bool WaitForDaemonEnd(int milliseconds);
  void LinkDevice();
  void UnlinkDevice();

  TTestPrefix& Prefix;
  TStickPlan Plan_;
  std::string Image, Folder_, Device_, Uuid_, Error_;
  int64_t ClusterBytes_ = 0;
  pid_t Daemon_ = 0;
  bool Mounted = false;
  // This end of the guard's socket, and the process that holds it.
  int Guard = -1;
  pid_t Owner = 0;
};
