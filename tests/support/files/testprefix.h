// A temporary prefix with its own drives and host file services, made for one test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/hostfiles.h"
#include "kernel/fileservices.h"

// Makes a temporary folder holding a prefix (drive C: with WINDOWS and SYSTEM), a home
// (linked as H:), a runtime directory and a machine's removable media of its own (an
// empty mount table, a by-uuid folder and the media roots media/tester and
// run/media/tester), and puts a host kernel over it in force with SetKernel until
// it goes; then the services before are restored and the folder removed, read-only
// entries included. KOPLMATE_PREFIX and the KOPLMATE_ variables of the mount table, the
// by-uuid folder and the media roots point into it meanwhile, so that nothing reaches the
// user's own prefix or volumes, in this process or the programs it starts. The initial
// directory is C:\.
class TTestPrefix {
 public:
  TTestPrefix();
  ~TTestPrefix();
  TTestPrefix(const TTestPrefix&) = delete;
  TTestPrefix& operator=(const TTestPrefix&) = delete;

  const std::string& Root() const { return RootDir; }
  const std::string& Prefix() const { return PrefixDir; }
  const std::string& Home() const { return HomeDir; }
  const std::string& RuntimeDir() const { return RuntimeDirectory; }
  // The mount table the services read, the by-uuid folder, and the two media roots.
  const std::string& MountTable() const { return Volumes.MountTable; }
  const std::string& DiskByUuid() const { return Volumes.DiskByUuid; }
  const std::string& MediaRoot() const { return Volumes.MediaRoots[0]; }
  const std::string& RunMediaRoot() const { return Volumes.MediaRoots[1]; }

  // Makes the services read the kernel's own mount table (this process's mountinfo) and
  // restarts them, for tests that mount volumes under the media roots for real; only
  // mounts under the prefix's own media roots count.
  void UseKernelMountTable();

  // The host folder of a mapped drive ("" when unmapped).
  std::string DriveDir(char drive) const;
  // A host path on a drive: DriveDir plus a relative path written with '/'.
  std::string HostFile(char drive, std::string_view relative) const;

  // Maps a drive to a new empty temporary folder and returns that folder.
  std::string MapDrive(char drive);
  // Maps a drive to a given host folder (the dosdevices link a user would make).
  void MapDrive(char drive, const std::string& hostDir);
  void UnmapDrive(char drive);

  // Host files for setting up a case; parent folders are made as needed. A test fails
  // (not crashes) when the host refuses.
  void WriteHostFile(const std::string& hostPath, std::string_view content, mode_t mode = 0644,
                     std::optional<timespec> mtime = std::nullopt);
  void MakeHostDir(const std::string& hostPath, mode_t mode = 0755);
  void SetHostTime(const std::string& hostPath, timespec mtime);
  // Dates the host folders, and the dosdevices folder with them, an hour back, as folders
  // left unchanged for a while, whose listings and folders the services may keep.
  void BackdateHostDirs(const std::vector<std::string>& hostDirs);
  // Content of a host file; std::nullopt when it cannot be read.
  std::optional<std::string> ReadHostFile(const std::string& hostPath) const;
  bool HostExists(const std::string& hostPath) const;
  // Every entry of a host folder, hidden ones included, sorted.
  std::vector<std::string> HostNames(const std::string& hostDir) const;

  // The host services made for this prefix (those in force unless a test put others).
  THostKernel& Services() { return *Host; }
  // Makes fresh host services, as a new process would see the prefix, with an initial
  // host directory (empty: drive C:'s root). Puts them in force if the old ones were.
  void Restart(const std::string& initialDir = {});

 private:
  std::string RootDir, PrefixDir, HomeDir, RuntimeDirectory;
  TVolumeSources Volumes;
  std::unique_ptr<THostKernel> Host;
  std::optional<TKernel> Previous;
  std::vector<std::pair<std::string, std::optional<std::string>>> SavedVariables;
  int ExtraDrives = 0;
  pid_t Creator = 0;
};

// Runs a shell script in a process of its own, as another program on the machine would,
// with the arguments as $1, $2 and so on, and waits for it to end. False when it could not
// be started or did not end with 0.
bool RunOtherProgram(const std::string& script, const std::vector<std::string>& arguments = {});

// Makes a file through the services with the data and the packed stamp, and closes it; the
// test fails when a step does.
void WriteStampedFile(TFiles& files, const char* path, std::string_view data, uint32_t stamp);

// How many descriptors of this process are open on the host entry.
int DescriptorsOpenOn(const std::string& hostPath);

// A gtest fixture with a TTestPrefix for each test.
class TPrefixTest : public ::testing::Test, public TTestPrefix {};
