// A temporary prefix with its own drives and host file services, made for one test.
#include "tests/support/files/testprefix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Makes a new folder under TMPDIR when that is an absolute path, otherwise under /tmp, and gives
// "" when it cannot. mkdtemp writes the chosen name over the X's, so it needs a writable buffer
// that ends in a null.
std::string MakeTemporaryRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/koplmate-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  char resolved[PATH_MAX];
  // Links in the path are resolved here, so that the root compares equal to paths such as
  // DriveDir's, which come from realpath too.
  return realpath(buffer.data(), resolved) != nullptr ? resolved : buffer.data();
}

// Read-only folders would keep their entries from being removed.
void RemoveTree(const std::string& root) {
  std::error_code error;
  // The root is empty when the temporary folder could not be made; there is nothing to remove
  // then.
  if (root.empty()) return;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so without the second test a drive link would have the
    // permissions of its target changed, which may lie outside the tree. Folders get their
    // permissions here, before the increment steps into them.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(root, error);
}

// The link that maps a drive: 'D' gives prefix/dosdevices/d:. The cast keeps tolower from getting
// a negative value, for which it is undefined.
std::string LinkName(const std::string& prefix, char drive) {
  std::string link = prefix + "/dosdevices/";
  link += static_cast<char>(tolower(static_cast<unsigned char>(drive)));
  link += ':';
  return link;
}

// An error is dropped here because the open that follows in WriteHostFile fails and reports it.
void MakeParents(const std::string& path) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
}

}  // namespace

TTestPrefix::TTestPrefix() : Creator(getpid()) {
  RootDir = MakeTemporaryRoot();
  EXPECT_FALSE(RootDir.empty()) << "cannot make a temporary folder";
  PrefixDir = RootDir + "/prefix";
  HomeDir = RootDir + "/home";
  RuntimeDirectory = RootDir + "/runtime";
  mkdir(HomeDir.c_str(), 0755);
  mkdir(RuntimeDirectory.c_str(), 0700);
  Volumes.MountTable = RootDir + "/mounts";
  Volumes.DiskByUuid = RootDir + "/dev/disk/by-uuid";
  Volumes.MediaRoots = {RootDir + "/media/tester", RootDir + "/run/media/tester"};
  WriteHostFile(Volumes.MountTable, "");
  MakeHostDir(Volumes.DiskByUuid);
  for (const std::string& root : Volumes.MediaRoots) MakeHostDir(root);
  // These must be set before Restart makes the services, and they also reach the programs a test
  // starts.
  const std::pair<const char*, std::string> variables[] = {
      {"KOPLMATE_PREFIX", PrefixDir},
      {"KOPLMATE_MOUNT_TABLE", Volumes.MountTable},
      {"KOPLMATE_DISK_BY_UUID", Volumes.DiskByUuid},
      {"KOPLMATE_MEDIA_ROOTS", Volumes.MediaRoots[0] + ":" + Volumes.MediaRoots[1]},
  };
  for (const auto& [name, value] : variables) {
    const char* saved = getenv(name);
    // The value is copied before setenv, which may make the pointer from getenv invalid.
    // std::nullopt marks a variable that was not set, so that the destructor removes it instead of
    // leaving it empty.
    SavedVariables.emplace_back(name, saved != nullptr ? std::optional<std::string>(saved)
                                                       : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  Restart();
  // Host was still null when Restart ran, so Restart only made the services; this call puts them
  // in force and keeps the earlier ones for the destructor.
  Previous = SetKernel(*Host);
}

TTestPrefix::~TTestPrefix() {
  // The earlier services come back first, so that the ones in force are not those destroyed on the
  // next line.
  SetKernel(Previous);
  Host.reset();
  ResetHostKernel();
  for (const auto& [name, saved] : SavedVariables) {
    if (saved) {
      setenv(name.c_str(), saved->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // A child forked by a test that returns through the test's scopes leaves the folder to
  // the process that made it.
  if (getpid() == Creator) RemoveTree(RootDir);
}

void TTestPrefix::Restart(const std::string& initialDir) {
  THostSetup setup;
  setup.Prefix = PrefixDir;
  setup.HomeDirectory = HomeDir;
  setup.RuntimeDirectory = RuntimeDirectory;
  setup.InitialDirectory = initialDir.empty() ? PrefixDir + "/drive_c" : initialDir;
  setup.Volumes = Volumes;
  // Taken out and put straight back, only to read what is in force.
  std::optional<TKernel> current = SetKernel(std::nullopt);
  SetKernel(current);
  // False on the constructor's call, where Host is null, and when a test has put other services
  // such as faulty ones in force; those then stay in force.
  bool inForce = Host && current == TKernel(*Host);
  std::unique_ptr<THostKernel> fresh = CreateHostKernel(setup);
  // The fresh services take over before the move below destroys the old ones.
  if (inForce) SetKernel(*fresh);
  Host = std::move(fresh);
}

void TTestPrefix::UseKernelMountTable() {
  Volumes.MountTable = "/proc/self/mountinfo";
  // The destructor still restores the value saved by the constructor, as this change does not
  // touch SavedVariables.
  setenv("KOPLMATE_MOUNT_TABLE", Volumes.MountTable.c_str(), 1);
  Restart();
}

// Follows the drive's link to the real folder, so a link whose target is gone gives "" just as a
// missing link does.
std::string TTestPrefix::DriveDir(char drive) const {
  char resolved[PATH_MAX];
  if (realpath(LinkName(PrefixDir, drive).c_str(), resolved) == nullptr) return {};
  return resolved;
}

std::string TTestPrefix::HostFile(char drive, std::string_view relative) const {
  std::string dir = DriveDir(drive);
  if (relative.empty()) return dir;
  return dir + "/" + std::string(relative);
}

std::string TTestPrefix::MapDrive(char drive) {
  // The counter keeps the folders apart even when one letter is mapped twice: D and then D again
  // give drive1_d and drive2_d.
  std::string dir = RootDir + "/drive" + std::to_string(++ExtraDrives) + "_" +
                    static_cast<char>(tolower(static_cast<unsigned char>(drive)));
  mkdir(dir.c_str(), 0755);
  MapDrive(drive, dir);
  return dir;
}

void TTestPrefix::MapDrive(char drive, const std::string& hostDir) {
  std::string link = LinkName(PrefixDir, drive);
  // symlink fails on a name that exists, so an earlier mapping goes first. The unlink fails
  // harmlessly when there was none.
  unlink(link.c_str());
  EXPECT_EQ(symlink(hostDir.c_str(), link.c_str()), 0) << link << ": " << strerror(errno);
}

void TTestPrefix::UnmapDrive(char drive) { unlink(LinkName(PrefixDir, drive).c_str()); }

void TTestPrefix::WriteHostFile(const std::string& hostPath, std::string_view content, mode_t mode,
                                std::optional<timespec> mtime) {
  MakeParents(hostPath);
  // Removing the old entry lets a read-only file be replaced and makes a new file, so a handle
  // open on the old one keeps the old content.
  unlink(hostPath.c_str());
  int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << hostPath << ": " << strerror(errno);
  size_t done = 0;
  // write may take less than it was given, so it is repeated from where it stopped; after an error
  // the size check below fails the test.
  while (done < content.size()) {
    ssize_t written = write(fd, content.data() + done, content.size() - done);
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  close(fd);
  EXPECT_EQ(done, content.size()) << hostPath;
  // The mode is set after writing, so it may be read-only, and chmod gives it exactly, whatever
  // the umask. The time comes last because writing would change it.
  EXPECT_EQ(chmod(hostPath.c_str(), mode), 0) << hostPath;
  if (mtime) SetHostTime(hostPath, *mtime);
}

void TTestPrefix::MakeHostDir(const std::string& hostPath, mode_t mode) {
  std::error_code error;
  fs::create_directories(hostPath, error);
  EXPECT_FALSE(error) << hostPath << ": " << error.message();
  // Sets the mode of the last folder only, also when it was there already; parents made on the way
  // keep the default.
  chmod(hostPath.c_str(), mode);
}

void TTestPrefix::SetHostTime(const std::string& hostPath, timespec mtime) {
  timespec times[2] = {mtime, mtime};
  // Sets both the access and the modification time; for a link it dates the link itself and not
  // its target.
  EXPECT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << hostPath;
}

// Call it after the folders have their entries, since adding or removing an entry dates a folder
// to now again.
void TTestPrefix::BackdateHostDirs(const std::vector<std::string>& hostDirs) {
  timespec hourAgo{};
  hourAgo.tv_sec = time(nullptr) - 3600;
  for (const std::string& dir : hostDirs) SetHostTime(dir, hourAgo);
  SetHostTime(PrefixDir + "/dosdevices", hourAgo);
}

std::optional<std::string> TTestPrefix::ReadHostFile(const std::string& hostPath) const {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file gives "" and not std::nullopt: inserting no characters marks the stream as
  // failed, but its text can still be taken.
  content << in.rdbuf();
  return content.str();
}

bool TTestPrefix::HostExists(const std::string& hostPath) const {
  struct stat status {};
  // lstat does not follow links, so a link with a missing target counts as existing.
  return lstat(hostPath.c_str(), &status) == 0;
}

std::vector<std::string> TTestPrefix::HostNames(const std::string& hostDir) const {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::directory_iterator(hostDir, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // The host lists entries in no fixed order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteStampedFile(TFiles& files, const char* path, std::string_view data, uint32_t stamp) {
  THandle out = InvalidHandle;
  ASSERT_EQ(files.FileCreate(path, out), DosError::None) << path;
  uint32_t done = 0;
  ASSERT_EQ(files.BlockWrite(out, data.data(), static_cast<uint32_t>(data.size()), done),
            DosError::None)
      << path;
  // The stamp is set after the data and before the close, while the handle is still open. A
  // failing ASSERT leaves only this function, so the calling test goes on.
  ASSERT_EQ(files.SetFTime(out, stamp), DosError::None) << path;
  ASSERT_EQ(files.FileClose(out), DosError::None) << path;
}

int DescriptorsOpenOn(const std::string& hostPath) {
  std::error_code error;
  // The links in /proc/self/fd show resolved paths, so the path must be resolved to compare equal.
  // An entry that does not exist counts 0.
  const fs::path entry = fs::canonical(hostPath, error);
  if (error) return 0;
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == entry) ++count;
  }
  return count;
}

bool RunOtherProgram(const std::string& script, const std::vector<std::string>& arguments) {
  // The word after the script becomes $0, so that the arguments start at $1.
  std::vector<std::string> words = {"/bin/sh", "-c", script, "sh"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, which must not change from here until the program is
  // started.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A signal may interrupt the wait, which is then repeated; other errors give up.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A script ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
