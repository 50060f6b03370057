// Real removable volumes for tests, mounted through FUSE in a test prefix's media root.
#include "tests/support/media/stick.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* KernelMountTable = "/proc/self/mountinfo";

// Where the tools are looked for besides PATH: root's own folders, which a test's
// environment may lack.
const char* const ExtraToolFolders[] = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};

std::string FindTool(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::vector<std::string> folders;
  const char* path = getenv("PATH");
  std::stringstream list(path != nullptr ? path : "");
  for (std::string folder; std::getline(list, folder, ':');) {
    if (!folder.empty()) folders.push_back(folder);
  }
  folders.insert(folders.end(), std::begin(ExtraToolFolders), std::end(ExtraToolFolders));
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

const char* DaemonOf(TStickFormat format) {
  return format == TStickFormat::ExFat ? "mount.exfat-fuse" : "fusefat";
}

std::vector<std::string> ToolsOf(TStickFormat format) {
  if (format == TStickFormat::ExFat) {
    return {"mkfs.exfat", "fsck.exfat", "mount.exfat-fuse", "losetup", "blkid", "umount"};
  }
  return {"mkfs.vfat", "fsck.vfat", "fusefat", "losetup", "blkid", "umount"};
}

bool ProcessAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name in brackets; a zombie has ended.
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The process whose arguments are the daemon's name and, among the others, the folder.
pid_t FindDaemon(const std::string& daemon, const std::string& folder) {
  for (const TProcess& process : ProcessesNaming(folder)) {
    if (fs::path(process.Program).filename() == daemon) return process.Pid;
  }
  return 0;
}

// The formatter of FAT on this system takes labels in ASCII only: each other letter
// becomes an underscore.
std::string AsciiLabel(const std::string& label) {
  std::string ascii;
  for (size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c < 0x80) {
      ascii += static_cast<char>(c);
    } else if ((c & 0xC0) == 0xC0) {
      ascii += '_';
    }
  }
  return ascii.substr(0, 11);
}

// The checker's lines that tell only of clusters no file uses, and the figures about them.
bool IsLeakLine(const std::string& line) {
  return line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
         line.rfind("Free cluster summary wrong", 0) == 0 || line == "  Auto-correcting." ||
         line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos;
}

// The guard of a stick: a process of its own session, which no end of the test takes with
// it, reads what the stick tells it until the test's end of the socket closes. Unless the
// stick said "done", the test ended without unplugging it (killed, or crashed), and the
// guard unplugs it: the mount ($1) is detached lazily, the last daemon told of ends or is
// killed, the loop devices of the image ($2) are detached and the image removed.
constexpr const char* GuardScript = R"(PATH="$PATH:/usr/sbin:/sbin:/usr/bin:/bin"
exec 3<&0
(
  daemon=0
  state=armed
  while read -r what value; do
    case "$what" in
      daemon) daemon="$value" ;;
      done) state=done ;;
    esac
  done
  [ "$state" = done ] && exit 0
  umount -l "$1" 2>/dev/null
  ours() { tr '\0' '\n' <"/proc/$daemon/cmdline" 2>/dev/null | grep -qxF -- "$1"; }
  tries=0
  while [ "$daemon" -gt 0 ] && ours "$1" && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  [ "$daemon" -gt 0 ] && ours "$1" && kill -9 "$daemon"
  for device in $(losetup -n -O NAME -j "$2" 2>/dev/null); do losetup -d "$device"; done
  rm -f "$2"
) <&3 3<&- >/dev/null 2>&1 &
)";

}  // namespace

std::vector<TProcess> ProcessesNaming(const std::string& word) {
  std::vector<TProcess> processes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string each; std::getline(in, each, '\0');) words.push_back(each);
    if (words.empty() || std::find(words.begin() + 1, words.end(), word) == words.end()) continue;
    const auto pid = static_cast<pid_t>(atoi(name.c_str()));
    if (ProcessAlive(pid)) processes.push_back({pid, words[0]});
  }
  return processes;
}

int RunTool(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  std::string program = FindTool(argv[0]);
  if (program.empty()) {
    if (output != nullptr) *output = argv[0] + ": not found";
    return -1;
  }
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  } else {
    // A daemon keeps what it inherits: it gets nothing that anyone waits on.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // No tool, and so no daemon, keeps what the test runner left open in the test (its log,
  // its pipes).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    close(pipeFds[1]);
    output->clear();
    char buffer[4096];
    while (spawned == 0) {
      const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      output->append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string StickUnavailable(TStickFormat format) {
  if (geteuid() != 0) return "real sticks need root (loop devices and FUSE mounts)";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "real sticks need /dev/fuse";
  if (access("/dev/loop-control", R_OK | W_OK) != 0) return "real sticks need loop devices";
  for (const std::string& tool : ToolsOf(format)) {
    if (FindTool(tool).empty()) return tool + " is not installed (scripts/install-deps.sh)";
  }
  return {};
}

TStick::TStick(TTestPrefix& prefix, TStickPlan plan) : Prefix(prefix), Plan_(std::move(plan)) {
  Image = Prefix.Root() + "/stick-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".img";
  Folder_ = Prefix.RunMediaRoot() + "/" + Plan_.Label;
  if (Prefix.MountTable() != KernelMountTable) Prefix.UseKernelMountTable();
  if (StartGuard() && Format() && Attach()) Plug();
}

TStick::~TStick() {
  Unplug();
  if (!Device_.empty()) RunTool({"losetup", "-d", Device_}, nullptr);
  unlink(Image.c_str());
  rmdir(Folder_.c_str());
  // A child forked by the test that ends through its scopes leaves the guard armed for the
  // process that made the stick.
  if (getpid() == Owner) TellGuard("done");
  if (Guard >= 0) close(Guard);
}

// Nothing of the stick is made before its guard runs, so that no end of the test, however
// abrupt, leaves a mount, a daemon or a loop device behind.
bool TStick::StartGuard() {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    Error_ = std::string("cannot make the stick's guard: ") + strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> words = {"sh", "-c", GuardScript, "sh", Folder_, Image};
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_t shell = 0;
  const int spawned =
      posix_spawn(&shell, "/bin/sh", &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  int status = 0;
  while (spawned == 0 && waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    close(ends[0]);
    Error_ = "cannot start the stick's guard";
    return false;
  }
  Guard = ends[0];
  Owner = getpid();
  return true;
}

void TStick::TellGuard(const std::string& line) {
  if (Guard < 0) return;
  const std::string text = line + "\n";
  send(Guard, text.data(), text.size(), MSG_NOSIGNAL);
}

bool TStick::Format() {
  {
    std::ofstream create(Image, std::ios::binary | std::ios::trunc);
  }
  if (truncate(Image.c_str(), Plan_.Size) != 0) {
    Error_ = "cannot make the image " + Image + ": " + strerror(errno);
    return false;
  }
  std::vector<std::string> command;
  if (Plan_.Format == TStickFormat::ExFat) {
    command = {"mkfs.exfat", "-L", Plan_.Label};
    if (Plan_.ClusterSize > 0) {
      command.insert(command.end(), {"-c", std::to_string(Plan_.ClusterSize / 1024) + "K"});
    }
  } else {
    command = {"mkfs.vfat", "-F", "32", "-n", AsciiLabel(Plan_.Label)};
    if (Plan_.ClusterSize > 0) {
      command.insert(command.end(), {"-s", std::to_string(Plan_.ClusterSize / 512)});
    }
  }
  command.push_back(Image);
  std::string output;
  if (RunTool(command, &output) != 0) {
    Error_ = command[0] + " failed: " + output;
    return false;
  }
  return true;
}

bool TStick::Attach() {
  std::string output;
  if (RunTool({"losetup", "-f", "--show", Image}, &output) != 0) {
    Error_ = "losetup failed: " + output;
    return false;
  }
  Device_ = output.substr(0, output.find('\n'));
  if (RunTool({"blkid", "-p", "-s", "UUID", "-o", "value", Device_}, &output) != 0) {
    Error_ = "blkid failed: " + output;
    return false;
  }
  Uuid_ = output.substr(0, output.find('\n'));
  if (Plan_.Format == TStickFormat::Fat32) {
    std::string report;
    RunTool({"fsck.vfat", "-n", "-v", Image}, &report);
    const size_t at = report.find(" bytes per cluster");
    size_t start = at;
    while (start > 0 && isdigit(static_cast<unsigned char>(report[start - 1]))) --start;
    if (at != std::string::npos) ClusterBytes_ = atoll(report.substr(start, at - start).c_str());
  }
  return true;
}

bool TStick::Plug() {
  if (Mounted) return true;
  std::error_code error;
  fs::create_directories(Folder_, error);
  std::vector<std::string> command;
  if (Plan_.Format == TStickFormat::ExFat) {
    command = {"mount.exfat-fuse", Device_, Folder_};
  } else {
    // The device as the mount's source, as the kernel names a stick's.
    command = {"fusefat", "-o", "rw+", "-o", "fsname=" + Device_, Device_, Folder_};
  }
  if (RunTool(command, nullptr) != 0) {
    Error_ = command[0] + " could not mount " + Device_;
    return false;
  }
  Mounted = true;
  Daemon_ = FindDaemon(DaemonOf(Plan_.Format), Folder_);
  TellGuard("daemon " + std::to_string(Daemon_));
  if (Plan_.Format == TStickFormat::ExFat && ClusterBytes_ == 0) {
    struct statvfs info {};
    if (statvfs(Folder_.c_str(), &info) == 0) ClusterBytes_ = static_cast<int64_t>(info.f_frsize);
  }
  LinkDevice();
  return true;
}

// The device's link in the by-uuid folder comes and goes with the stick, as udev's does.
void TStick::LinkDevice() {
  if (!Uuid_.empty()) symlink(Device_.c_str(), (Prefix.DiskByUuid() + "/" + Uuid_).c_str());
}

void TStick::UnlinkDevice() {
  if (!Uuid_.empty()) unlink((Prefix.DiskByUuid() + "/" + Uuid_).c_str());
}

bool TStick::WaitForDaemonEnd(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (Daemon_ > 0 && ProcessAlive(Daemon_)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Daemon_ = 0;
  return true;
}

bool TStick::Unplug() {
  bool clean = true;
  if (Mounted) {
    UnlinkDevice();
    if (RunTool({"umount", Folder_}, nullptr) != 0) {
      clean = false;
      RunTool({"umount", "-l", Folder_}, nullptr);
    }
    Mounted = false;
  }
  // A lazily detached mount ends when its last descriptor closes; one that does not end
  // in time is ended by force, so that no daemon outlives the test.
  if (!WaitForDaemonEnd(10000)) {
    kill(Daemon_, SIGKILL);
    WaitForDaemonEnd(5000);
    clean = false;
  }
  return clean;
}

bool TStick::KillDaemon() {
  if (Daemon_ <= 0 || kill(Daemon_, SIGKILL) != 0) return false;
  return WaitForDaemonEnd(5000);
}

bool TStick::DetachLazily() {
  if (!Mounted) return false;
  UnlinkDevice();
  Mounted = false;
  return RunTool({"umount", "-l", Folder_}, nullptr) == 0;
}

std::string TStick::Check(TCheck check) const {
  if (Mounted || Daemon_ > 0) return "the stick is still plugged in";
  std::string output;
  const int status = Plan_.Format == TStickFormat::ExFat
                         ? RunTool({"fsck.exfat", "-n", Device_}, &output)
                         : RunTool({"fsck.vfat", "-n", Image}, &output);
  if (status == 0) return {};
  if (output.empty()) return "the checker failed";
  if (check == TCheck::LeakedClustersAllowed && Plan_.Format == TStickFormat::Fat32) {
    std::istringstream lines(output);
    bool onlyLeaks = true;
    for (std::string line; std::getline(lines, line);) onlyLeaks = onlyLeaks && IsLeakLine(line);
    if (onlyLeaks) return {};
  }
  return output;
}

int64_t TStick::FreeBytes() const {
  if (Plan_.Format == TStickFormat::ExFat) {
    struct statvfs info {};
    if (statvfs(Folder_.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  }
  // "IMAGE: N files, USED/TOTAL clusters"
  std::string report;
  RunTool({"fsck.vfat", "-n", Image}, &report);
  const size_t slash = report.rfind('/');
  const size_t comma = report.rfind(", ", slash);
  if (slash == std::string::npos || comma == std::string::npos) return -1;
  const int64_t used = atoll(report.substr(comma + 2, slash - comma - 2).c_str());
  const int64_t total = atoll(report.substr(slash + 1).c_str());
  return (total - used) * ClusterBytes_;
}
