// Pair runs killed with SIGKILL at random points of their copies: afterwards every file is
// whole with its old or its new content, and the layer's leftovers stay unseen and go at
// the next write in their folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files/testprefix.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int FileCount = 6;
constexpr const char* TempPrefix = ".~koplmate-";

timespec Stamp(int year) {
  tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = 5;
  fields.tm_mday = 1;
  fields.tm_hour = 12;
  fields.tm_isdst = -1;
  return timespec{mktime(&fields), 0};
}

// A few megabytes that differ from file to file and between the old and the new version.
std::string Content(int file, bool newer) {
  std::string text((3 << 20) + file * 65536, '\0');
  std::mt19937 random(static_cast<unsigned>(file * 2 + (newer ? 1 : 0)));
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

std::string Name(int file) { return "FILE" + std::to_string(file) + ".DAT"; }
std::string BackupName(int file) { return "FILE" + std::to_string(file) + ".~DA"; }

struct TChild {
  pid_t Pid = -1;
  int Output = -1;
};

TChild StartHelper(const TTestPrefix& prefix, bool backups) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    const std::string flag = backups ? "1" : "0";
    execl(KOPLMATE_PAIRHELPER, KOPLMATE_PAIRHELPER, prefix.Prefix().c_str(),
          prefix.Home().c_str(), prefix.RuntimeDir().c_str(), flag.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

// Reads the helper's output until the word comes or the time is up.
bool WaitForWord(int fd, const std::string& word, std::chrono::milliseconds limit) {
  std::string seen;
  const TClock::time_point end = TClock::now() + limit;
  while (seen.find(word) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[256];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Reaps the child, killing it when it has not ended in time; its status, or -1.
int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const TClock::time_point end = TClock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return -1;
    if (TClock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool HasTemporary(const std::string& hostDir) {
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name).rfind(TempPrefix, 0) == 0) found = true;
  }
  closedir(dir);
  return found;
}

enum class TCopyWait { TemporarySeen, RunEnded, TimedOut };

// Waits until the helper has a temporary in the folder, that is until a copy is under
// way. On a busy machine a run can end between two looks; its output then says so.
TCopyWait WaitForTemporary(const std::string& hostDir, int output,
                           std::chrono::milliseconds limit) {
  const TClock::time_point end = TClock::now() + limit;
  std::string seen;
  while (!HasTemporary(hostDir)) {
    if (TClock::now() > end) return TCopyWait::TimedOut;
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got <= 0) return TCopyWait::RunEnded;
    seen.append(buffer, static_cast<size_t>(got));
    if (seen.find("done") != std::string::npos) return TCopyWait::RunEnded;
  }
  return TCopyWait::TemporarySeen;
}

class SyncCrashTest : public ::testing::Test, public TTestPrefix {
 protected:
  void SetUp() override {
    Dir1 = DriveDir('C') + "/WORK";
    Dir2 = MapDrive('D') + "/WORK";
    MakeHostDir(Dir1);
    MakeHostDir(Dir2);
    for (int i = 0; i < FileCount; ++i) {
      Old.push_back(Content(i, false));
      New.push_back(Content(i, true));
      WriteHostFile(Dir1 + "/" + Name(i), New[i], 0644, Stamp(2022));
    }
    ResetDir2();
  }
  void ResetDir2() {
    for (const std::string& name : HostNames(Dir2)) unlink((Dir2 + "/" + name).c_str());
    for (int i = 0; i < FileCount; ++i) {
      WriteHostFile(Dir2 + "/" + Name(i), Old[i], 0644, Stamp(2019));
    }
  }
  // Every name in Dir2 is a file of the pair or its backup, whole in one version, or a
  // temporary of the layer; gives how many temporaries there are.
  int CheckDir2(bool backups, const std::string& where) {
    int temporaries = 0;
    for (const std::string& name : HostNames(Dir2)) {
      if (name.rfind(TempPrefix, 0) == 0) {
        ++temporaries;
        continue;
      }
      bool known = false;
      for (int i = 0; i < FileCount; ++i) {
        if (name == Name(i)) {
          known = true;
          const std::string now = ReadHostFile(Dir2 + "/" + name).value_or("<unreadable>");
          EXPECT_TRUE(now == Old[i] || now == New[i])
              << where << ": " << name << " is neither version, " << now.size() << " bytes";
        } else if (backups && name == BackupName(i)) {
          known = true;
          EXPECT_EQ(ReadHostFile(Dir2 + "/" + name), Old[i]) << where << ": " << name;
        }
      }
      EXPECT_TRUE(known) << where << ": unexpected " << name;
    }
    // A file of the pair missing under its name has its old content under the backup name.
    for (int i = 0; i < FileCount; ++i) {
      if (HostExists(Dir2 + "/" + Name(i))) continue;
      EXPECT_TRUE(backups && HostExists(Dir2 + "/" + BackupName(i)))
          << where << ": " << Name(i) << " is lost";
    }
    return temporaries;
  }
  // The leftovers are not listed by a search for everything, hidden entries included.
  void ExpectLeftoversUnlisted(const std::string& where) {
    THostKernel& files = Services();
    TSearchRec rec;
    for (TDosError e = files.FindFirst("D:\\WORK\\*.*", faAnyFile, rec); e == DosError::None;
         e = files.FindNext(rec)) {
      EXPECT_NE(std::string(rec.Name).rfind(".~", 0), 0u) << where << ": listed " << rec.Name;
    }
  }
  // A new file written through the layer in the folder takes the leftovers with it.
  void ExpectLeftoversGoAtNextWrite(const std::string& where) {
    THostKernel& files = Services();
    THandle out = InvalidHandle;
    ASSERT_EQ(files.FileCreate("D:\\WORK\\NEXT.TXT", out), DosError::None) << where;
    uint32_t done = 0;
    EXPECT_EQ(files.BlockWrite(out, "next", 4, done), DosError::None) << where;
    EXPECT_EQ(files.FileClose(out), DosError::None) << where;
    for (const std::string& name : HostNames(Dir2)) {
      EXPECT_NE(name.rfind(TempPrefix, 0), 0u) << where << ": " << name << " stays";
    }
    EXPECT_EQ(ReadHostFile(Dir2 + "/NEXT.TXT"), "next") << where;
    unlink((Dir2 + "/NEXT.TXT").c_str());
  }
  // The time of a whole run from "ready" to its end.
  std::chrono::microseconds TimeWholeRun(bool backups) {
    TChild child = StartHelper(*this, backups);
    EXPECT_GT(child.Pid, 0);
    if (child.Pid <= 0) return {};
    EXPECT_TRUE(WaitForWord(child.Output, "ready", std::chrono::seconds(30)));
    const TClock::time_point start = TClock::now();
    EXPECT_TRUE(WaitForWord(child.Output, "done", std::chrono::seconds(60)));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start);
    close(child.Output);
    const int status = Reap(child.Pid, std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return took;
  }

  void KillRounds(bool backups) {
    // A whole run shows the helper works and gives the span that the kills fall into.
    const std::chrono::microseconds whole = TimeWholeRun(backups);
    for (int i = 0; i < FileCount; ++i) {
      EXPECT_EQ(ReadHostFile(Dir2 + "/" + Name(i)), New[i]) << "whole run, " << Name(i);
    }
    ASSERT_GT(whole.count(), 0);
    std::mt19937 random(backups ? 41u : 17u);
    std::uniform_int_distribution<long> at(0, whole.count());
    std::uniform_int_distribution<long> intoCopy(0, 1000);
    const int rounds = 12;
    int withLeftovers = 0;
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(60);
    for (int round = 0; round < rounds && TClock::now() < deadline; ++round) {
      ResetDir2();
      // Odd rounds time the kill from the start of a copy, even ones from the run's start.
      const bool fromCopy = round % 2 == 1;
      const std::chrono::microseconds delay(fromCopy ? intoCopy(random) : at(random));
      const std::string where = std::string(backups ? "backups" : "no backups") + ", round " +
                                std::to_string(round) + ", kill " +
                                std::to_string(delay.count()) + " us after " +
                                (fromCopy ? "a copy began" : "the run began");
      TChild child = StartHelper(*this, backups);
      ASSERT_GT(child.Pid, 0);
      if (!WaitForWord(child.Output, "ready", std::chrono::seconds(30))) {
        kill(child.Pid, SIGKILL);
        close(child.Output);
        Reap(child.Pid, std::chrono::seconds(30));
        FAIL() << where << ": the helper never got ready";
      }
      if (fromCopy) {
        EXPECT_NE(WaitForTemporary(Dir2, child.Output, std::chrono::seconds(20)),
                  TCopyWait::TimedOut)
            << where;
      }
      std::this_thread::sleep_for(delay);
      kill(child.Pid, SIGKILL);
      close(child.Output);
      // Only a reaped process counts as gone, as it would for a real program's parent.
      Reap(child.Pid, std::chrono::seconds(30));
      if (CheckDir2(backups, where) > 0) ++withLeftovers;
      ExpectLeftoversUnlisted(where);
      ExpectLeftoversGoAtNextWrite(where);
    }
    // The kills timed from a copy's start must have left temporaries behind.
    EXPECT_GT(withLeftovers, 0);
  }

  std::string Dir1, Dir2;
  std::vector<std::string> Old, New;
};

TEST_F(SyncCrashTest, AKilledRunWithoutBackupsLeavesEveryFileWholeInOneVersion) {
  KillRounds(false);
}

TEST_F(SyncCrashTest, AKilledRunWithBackupsLeavesEveryFileWholeInOneVersion) { KillRounds(true); }

}  // namespace
