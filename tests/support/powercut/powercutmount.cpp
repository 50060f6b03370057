// The power-cut file system mounted for one test.
#include "tests/support/powercut/powercutmount.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;
constexpr long FuseMagic = 0x65735546;

// The type that statfs reports tells a served mount from the bare folder under it: with nothing
// mounted the call still succeeds, but describes the host's own file system.
bool IsFuseMount(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == FuseMagic;
}

// Whether the path is a mount point of this process's namespace.
bool IsMountPoint(const std::string& path) {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    // The mount point is the fifth field, so the four before it are read only to get past them.
    // The comparison is exact, down to a trailing slash.
    fields >> id >> parent >> device >> root >> point;
    if (point == path) return true;
  }
  return false;
}

// The daemon's status once it ended, or -1 when it had not within the limit.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  // A real wait status is not negative, which leaves -1 free to mean that the daemon is still
  // running.
  const TClock::time_point end = TClock::now() + limit;
  int status = 0;
  while (TClock::now() < end) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

}  // namespace

std::string PowerCutUnavailable() {
  if (geteuid() != 0) return "the power-cut file system is mounted by root only";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse on this machine";
  return "";
}

TPowerCutMount::~TPowerCutMount() { Stop(); }

bool TPowerCutMount::Start(const std::string& source, const std::string& mountPoint,
                           const std::string& snapshots) {
  // This must come before the members change: Stop unmounts at the old MountPoint, and a daemon
  // from an earlier Start would otherwise be lost.
  Stop();
  MountPoint = mountPoint;
  Snapshots = snapshots;
  Why.clear();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    Why = std::string("pipe: ") + strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // dup2 makes descriptor 1 without the close-on-exec flag, so the daemon keeps its standard
    // output while both original pipe ends close at exec.
    dup2(pipeFds[1], 1);
    if (snapshots.empty()) {
      execl(KOPLMATE_POWERCUTFS, KOPLMATE_POWERCUTFS, source.c_str(), mountPoint.c_str(),
            static_cast<char*>(nullptr));
    } else {
      execl(KOPLMATE_POWERCUTFS, KOPLMATE_POWERCUTFS, source.c_str(), mountPoint.c_str(),
            snapshots.c_str(), static_cast<char*>(nullptr));
    }
    // Reached only when execl failed. _exit skips the exit handlers that the child copied from the
    // test program.
    _exit(127);
  }
  // With the parent's write end closed, a daemon that dies early gives end of file in the loop
  // below, and the wait ends before its 20 seconds.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    Why = std::string("fork: ") + strerror(errno);
    return false;
  }
  Daemon = pid;
  std::string seen;
  const TClock::time_point end = TClock::now() + std::chrono::seconds(20);
  while (seen.find("ready\n") == std::string::npos && TClock::now() < end) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // The short timeout lets the loop look at its deadline again. What was read is gathered in
    // seen, so a "ready\n" split over two reads is still found.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  if (seen.find("ready\n") == std::string::npos || !IsFuseMount(mountPoint)) {
    Why = "the file system did not come up at " + mountPoint;
    // Stop leaves Why alone, so the reason set above outlives the clean-up.
    Stop();
    return false;
  }
  return true;
}

bool TPowerCutMount::Stop() {
  // Makes a second call harmless, such as the destructor's after a test stopped the mount itself.
  if (Daemon <= 0) return true;
  bool clean = true;
  // A plain unmount first; a lazy one when something still holds the mount.
  if (IsMountPoint(MountPoint) && umount2(MountPoint.c_str(), 0) != 0) {
    clean = false;
    umount2(MountPoint.c_str(), MNT_DETACH);
  }
  // The unmount is what should end the daemon. If it has not ended after 10 seconds it gets
  // SIGTERM, and 5 seconds later SIGKILL; either way the stop no longer counts as clean.
  int status = WaitFor(Daemon, std::chrono::seconds(10));
  if (status < 0) {
    clean = false;
    kill(Daemon, SIGTERM);
    status = WaitFor(Daemon, std::chrono::seconds(5));
    if (status < 0) {
      kill(Daemon, SIGKILL);
      waitpid(Daemon, &status, 0);
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) clean = false;
  Daemon = -1;
  if (IsMountPoint(MountPoint)) {
    clean = false;
    umount2(MountPoint.c_str(), MNT_DETACH);
  }
  return clean;
}

std::vector<TWritePoint> TPowerCutMount::WritePoints() const {
  std::vector<TWritePoint> points;
  if (Snapshots.empty()) return points;
  std::ifstream file(Snapshots + "/points");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    TWritePoint point;
    if (fields >> point.Number >> point.Request >> point.Path >> point.Snapshot) {
      points.push_back(point);
    }
  }
  return points;
}

// Counts up from folder 000000 to the first number that is absent: 000000 to 000004 give 5.
// Without a snapshot folder the result is 0.
long TPowerCutMount::SnapshotCount() const {
  long count = 0;
  while (!Snapshots.empty() && access(SnapshotDir(count).c_str(), F_OK) == 0) ++count;
  return count;
}

std::string TPowerCutMount::SnapshotDir(long snapshot) const {
  char number[16];
  snprintf(number, sizeof number, "%06ld", snapshot);
  return Snapshots + "/" + number;
}

std::vector<std::string> TPowerCutMount::FlushRequests() const {
  std::vector<std::string> requests;
  std::ifstream file(Snapshots + "/requests");
  std::string line;
  while (std::getline(file, line)) requests.push_back(line);
  return requests;
}
