// Speed of whole pair runs: copying 300 files of about 1 GB against cp -p of the same files,
// a pair of 300 equal files against a plain listing of both directories, the memory of
// 1000 pair runs in a row, a tree of 20 directories brought up to date against
// rsync -a --update of the same tree, and small files (300 in one directory, 1000 in a
// tree) copied into an empty Dir2 against rsync, unison and cp -p, with the system calls
// each copied file costs against cp -p. The small tree runs through the program's main
// window on an Xvfb display, which also tells what each directory's status window costs.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/hostfiles.h"
#include "owl/application.h"
#include "user/dialogs.h"
#include "user/messagequeue.h"
#include "user/useragent.h"
#include "kernel/fileservices.h"
#include "sync/engine/filetables.h"
#include "sync/engine/pairdialogs.h"
#include "sync/engine/pairrun.h"
#include "sync/engine/planning.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"
#include "sync/shell/startup.h"
#include "tests/support/host/host.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// 300 files: 30 of 20 MB, 90 of 3 MB and 180 of 700 kB, about 1 GB in all.
int64_t SizeOf(int i) {
  if (i % 10 == 0) return int64_t(20) << 20;
  if (i % 10 <= 3) return int64_t(3) << 20;
  return 700 << 10;
}

int64_t MakeSources(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<char> block(1 << 20);
  std::mt19937_64 random(7);
  for (size_t k = 0; k < block.size(); k += 8) {
    uint64_t value = random();
    std::copy_n(reinterpret_cast<char*>(&value), 8, block.data() + k);
  }
  int64_t total = 0;
  for (int i = 0; i < 300; ++i) {
    std::ofstream out(dir / ("F" + std::to_string(i) + ".DAT"), std::ios::binary);
    for (int64_t left = SizeOf(i); left > 0;) {
      const int64_t piece = std::min<int64_t>(left, int64_t(block.size()) - i);
      out.write(block.data() + i, piece);
      left -= piece;
    }
    total += SizeOf(i);
  }
  return total;
}

void Empty(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

bool RunCp(const fs::path& from, const fs::path& to) {
  std::vector<std::string> args = {"cp", "-p"};
  for (const auto& entry : fs::directory_iterator(from)) args.push_back(entry.path().string());
  args.push_back(to.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The drive flush that ends a pair run, for the comparison with data on the disk.
void SyncFileSystem(const fs::path& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) syncfs(fd);
  if (fd >= 0) close(fd);
}

// The flush that the layer gives every file it writes.
void FsyncAll(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd >= 0) fsync(fd);
    if (fd >= 0) close(fd);
  }
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) fsync(fd);
  if (fd >= 0) close(fd);
}

// What the pair run must at least do with nothing to copy: list and stat both directories.
size_t ListAndStat(const fs::path& dir) {
  size_t count = 0;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  while (dirent* entry = readdir(listing)) {
    struct stat st {};
    if (fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++count;
  }
  closedir(listing);
  return count;
}

// Runs a program with the arguments given; true when it ends with 0.
bool RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tree: the root, four subdirectories and fifteen below them, twenty directories of
// twelve files each: one of 4 MB, three of 512 kB and eight of about 24 kB.
std::vector<fs::path> TreeDirectories(const fs::path& root) {
  std::vector<fs::path> dirs = {root};
  for (int a = 0; a < 4; ++a) dirs.push_back(root / ("A" + std::to_string(a)));
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < (a == 3 ? 3 : 4); ++b) {
      dirs.push_back(root / ("A" + std::to_string(a)) / ("B" + std::to_string(b)));
    }
  }
  return dirs;
}

int64_t TreeFileSize(int i) {
  if (i == 0) return int64_t(4) << 20;
  if (i <= 3) return 512 << 10;
  return (24 << 10) + i * 100;
}

void WriteFile(const fs::path& path, int64_t size, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> block(1 << 14);
  std::ofstream out(path, std::ios::binary);
  for (int64_t left = size; left > 0;) {
    for (uint64_t& word : block) word = random();
    const int64_t piece = std::min<int64_t>(left, int64_t(block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), piece);
    left -= piece;
  }
}

struct TTreeCounts {
  int Files = 0, Changed = 0, Missing = 0;
  int64_t Bytes = 0, ChangedBytes = 0;
};

// Dir1's tree and, in old, Dir2's older copy: in each directory two of the small files, and
// in every third also the 4 MB file, hold other content with an older date, and two files
// are missing.
TTreeCounts MakeTree(const fs::path& source, const fs::path& old) {
  TTreeCounts counts;
  const auto now = fs::file_time_type::clock::now();
  const std::vector<fs::path> dirs = TreeDirectories(source);
  for (size_t d = 0; d < dirs.size(); ++d) {
    const fs::path oldDir = old / fs::relative(dirs[d], source);
    fs::create_directories(dirs[d]);
    fs::create_directories(oldDir);
    for (int i = 0; i < 12; ++i) {
      const std::string name = "F" + std::to_string(i) + ".DAT";
      const int64_t size = TreeFileSize(i);
      const fs::path file = dirs[d] / name, oldFile = oldDir / name;
      WriteFile(file, size, d * 100 + i);
      fs::last_write_time(file, now - std::chrono::hours(1));
      ++counts.Files;
      counts.Bytes += size;
      if (i % 6 == 5) {
        ++counts.Missing;
        counts.ChangedBytes += size;
      } else if (i % 4 == 1 || (i == 0 && d % 3 == 0)) {
        WriteFile(oldFile, size, 10000 + d * 100 + i);
        fs::last_write_time(oldFile, now - std::chrono::hours(48));
        ++counts.Changed;
        counts.ChangedBytes += size;
      } else {
        fs::copy_file(file, oldFile);
        fs::last_write_time(oldFile, fs::last_write_time(file));
      }
    }
  }
  return counts;
}

// Dir2 put back to the older copy, on the disk before the timing starts.
void RestoreTree(const fs::path& old, const fs::path& dest) {
  fs::remove_all(dest);
  if (!RunProgram({"cp", "-a", old.string(), dest.string()})) std::printf("cp -a failed\n");
  SyncFileSystem(dest);
}

// The directories of the tree in the order the dispatcher's tree run takes them: level by
// level, as the DOS view lists them, with the names in lower case.
std::vector<std::string> BreadthFirstTree(const std::string& root) {
  std::vector<std::string> dirs = {root};
  for (size_t next = 0; next < dirs.size(); ++next) {
    const std::string base = dirs[next] + "\\";
    TSearchRec rec;
    for (TDosError e = FindFirst((base + "*.*").c_str(), faDirectory, rec); !e; e = FindNext(rec)) {
      if (rec.Attr != faDirectory || rec.Name[0] == '.') continue;
      std::string path = base;
      for (const char* c = rec.Name; *c != '\0'; ++c) {
        path += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
      }
      dirs.push_back(path);
    }
  }
  return dirs;
}

// One pair run per directory of the tree, Dir2 the same path below toRoot, with the drives
// flushed once at the end as the dispatcher does.
void RunTreeAsDispatcher(TRunWindow& window, const std::string& root, const std::string& toRoot) {
  TFlushHold flushBeforeDone;
  TStatusWindowHold statusWindowsOfTheRun;
  for (const std::string& dir : BreadthFirstTree(root)) {
    std::memset(Settings.Path1, 0, sizeof Settings.Path1);
    std::memset(Settings.Path2, 0, sizeof Settings.Path2);
    CopyText(Settings.Path1, dir.c_str());
    CopyText(Settings.Path2, (toRoot + dir.substr(root.size())).c_str());
    RunPair(window);
  }
}

// True when every file of the source tree is in dest with its size and date.
bool SameTree(const fs::path& source, const fs::path& dest) {
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const fs::path other = dest / fs::relative(entry.path(), source);
    std::error_code error;
    if (fs::file_size(other, error) != entry.file_size() || error) return false;
    const auto difference = fs::last_write_time(other, error) - entry.last_write_time();
    if (error || std::chrono::abs(difference) > std::chrono::seconds(2)) return false;
  }
  return true;
}

void SetUpPair();

// Small files: count files of 1 to 64 kB, different sizes, in dir.
void MakeSmallFiles(const fs::path& dir, int count, uint64_t seed) {
  fs::create_directories(dir);
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (int i = 0; i < count; ++i) {
    const int64_t size = 1024 + (int64_t(i) * 7919 % 63) * 1024 + (i * 37) % 1000;
    const fs::path file = dir / ("S" + std::to_string(i) + ".DAT");
    WriteFile(file, size, seed + i);
    fs::last_write_time(file, then);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ratio of the medians of theirs over ours, and the range of the ratios of the rounds.
struct TSideBySide {
  std::vector<double> Ours, Theirs;
  double Ratio() const { return Median(Theirs) / Median(Ours); }
  std::string Range() const {
    double low = 1e9, high = 0;
    for (size_t i = 0; i < Ours.size(); ++i) {
      low = std::min(low, Theirs[i] / Ours[i]);
      high = std::max(high, Theirs[i] / Ours[i]);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f to %.3f over %zu rounds", low, high, Ours.size());
    return text;
  }
};

bool HaveProgram(const char* name) {
  return RunProgram({"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
}

// unison with an archive of its own that starts empty, so that every round finds Dir2 new.
bool RunUnison(const fs::path& from, const fs::path& to, const fs::path& archive) {
  fs::remove_all(archive);
  fs::create_directories(archive);
  setenv("UNISON", archive.c_str(), 1);
  const bool ran = RunProgram({"sh", "-c",
                               "exec unison \"$0\" \"$1\" -batch -times -perms 0 -silent "
                               "-confirmbigdel=false >/dev/null 2>&1",
                               from.string(), to.string()});
  unsetenv("UNISON");
  return ran;
}

// The system calls strace counts for a command, all processes together; -1 when it
// could not be run.
long SystemCalls(std::vector<std::string> command, const fs::path& report) {
  std::vector<std::string> args = {"strace", "-f", "-c", "-o", report.string()};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<std::string> quiet = {"sh", "-c", "exec \"$@\" >/dev/null 2>&1", "sh"};
  quiet.insert(quiet.end(), args.begin(), args.end());
  if (!RunProgram(quiet)) return -1;
  std::ifstream in(report);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("total") != std::string::npos) last = line;
  }
  // "100.00    0.012345           3      4321       12 total": the calls are the fourth field.
  std::istringstream fields(last);
  std::string percent, seconds, usecs;
  long calls = -1;
  fields >> percent >> seconds >> usecs >> calls;
  return calls;
}

// The whole of a run of KOPLMA41's engine on its own, for strace and profiles: a prefix
// under root, the pair c:\src into an empty c:\dst with its status window, one pair run;
// with tree, a tree run of c:\src into c:\dst, which holds the same directories.
int StracedPairRun(const fs::path& root, bool tree) {
  THostSetup setup;
  setup.Prefix = (root / "prefix").string();
  setup.HomeDirectory = (root / "home").string();
  setup.RuntimeDirectory = (root / "run").string();
  setup.InitialDirectory = (root / "prefix" / "drive_c").string();
  std::unique_ptr<THostKernel> host = CreateHostKernel(setup);
  SetKernel(*host);
  SetUpPair();
  TRunWindow window;
  if (tree) {
    Settings.Options.UseDir1And = 1;
    RunTreeAsDispatcher(window, "c:\\src", "c:\\dst");
  } else {
    RunPair(window);
  }
  SetKernel(std::nullopt);
  return 0;
}

// ---- Whole Kopls of the program on a display of its own --------------------------------
// The status windows, the main window and "Done" cost round trips to the display server,
// which the offscreen platform leaves out: these runs go to an Xvfb server.

// Pid 0 when Xvfb could not be started.
struct TVirtualDisplay {
  pid_t Pid = 0;
  std::string Name;
};

TVirtualDisplay StartVirtualDisplay(const fs::path& root) {
  TVirtualDisplay display;
  const fs::path number = root / "display-number";
  std::vector<std::string> args = {
      "sh", "-c",
      "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\" 2>/dev/null",
      number.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&display.Pid, "sh", nullptr, nullptr, argv.data(), environ) != 0) {
    display.Pid = 0;
    return display;
  }
  for (int wait = 0; wait < 100; ++wait) {
    std::ifstream in(number);
    std::string line;
    if (std::getline(in, line) && !line.empty()) {
      display.Name = ":" + line;
      return display;
    }
    usleep(100000);
  }
  kill(display.Pid, SIGTERM);
  waitpid(display.Pid, nullptr, 0);
  display.Pid = 0;
  return display;
}

void StopVirtualDisplay(TVirtualDisplay& display) {
  if (display.Pid == 0) return;
  kill(display.Pid, SIGTERM);
  waitpid(display.Pid, nullptr, 0);
  display.Pid = 0;
}

// The person at the screen during the timed Kopls: works the main window when the
// program waits for input, one step per wait, notes when "Done" appears and answers it;
// once the steps are done the program is told to quit.
class TKoplDriver : public TUserAgent {
 public:
  std::deque<std::function<void()>> Steps;
  TClock::time_point DoneAt;
  bool DoneShown = false;
  std::string Unexpected;

  void OnModal(const TShownWindow& shown) override {
    if (shown.TemplateName.rfind("DIALOG_DONE", 0) == 0) {
      DoneAt = TClock::now();
      DoneShown = true;
      EndDialog(shown.Window, IDOK);
      return;
    }
    Unexpected += "\"" + shown.Caption + "\" " + shown.Text + "\n";
    EndDialog(shown.Window, IDCANCEL);
  }
  void OnModeless(const TShownWindow&) override {}
  void OnPump() override {}
  void OnHelp(HWND, const char*, unsigned, unsigned long) override {}
  bool OnIdle() override {
    TApplication* application = TApplication::Current();
    if (application == nullptr || application->MainWindow == nullptr ||
        application->MainWindow->HWindow == nullptr) {
      return false;
    }
    if (Steps.empty()) {
      PostQuitMessage(0);
      return true;
    }
    std::function<void()> step = std::move(Steps.front());
    Steps.pop_front();
    step();
    return true;
  }

  // For profiles of the Kopls alone: with BENCH_PERF_CONTROL=CTL,ACK naming the control
  // and acknowledgement fifos of `perf record --control fifo:CTL,ACK -D -1`, perf records
  // only while a Kopl runs.
  void Profile(const char* command) {
    static int control = -1, ack = -1;
    static bool opened = false;
    if (!opened) {
      opened = true;
      const char* fifos = getenv("BENCH_PERF_CONTROL");
      const char* comma = fifos != nullptr ? std::strchr(fifos, ',') : nullptr;
      if (comma != nullptr) {
        control = open(std::string(fifos, comma).c_str(), O_WRONLY | O_CLOEXEC);
        ack = open(comma + 1, O_RDONLY | O_CLOEXEC);
      }
    }
    if (control < 0 || ack < 0) return;
    if (write(control, command, std::strlen(command)) < 0) return;
    char reply[8];
    if (read(ack, reply, sizeof reply) < 0) return;
  }

  // Types the two paths into the main window and presses "&Kopl": the seconds until
  // "Done" appears, -1 when it did not.
  double Kopl(const char* dir1, const char* dir2) {
    HWND main = TApplication::Current()->MainWindow->HWindow;
    SetDlgItemText(main, MainControl::Edit1, dir1);
    SetDlgItemText(main, MainControl::Edit2, dir2);
    auto* kopl = qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(main, MainControl::Kopl)));
    if (kopl == nullptr) return -1;
    DoneShown = false;
    Profile("enable\n");
    const auto start = TClock::now();
    kopl->click();
    Profile("disable\n");
    return DoneShown ? std::chrono::duration<double>(DoneAt - start).count() : -1;
  }
};

// Dir2 of a tree: its directories, empty, on the disk.
void EmptyTree(const fs::path& root, const std::vector<fs::path>& dirs, const fs::path& source) {
  fs::remove_all(root);
  for (const fs::path& dir : dirs) fs::create_directories(root / fs::relative(dir, source));
  SyncFileSystem(root);
}

// The settings of the timed Kopls: a tree run, Dir1's new files added to Dir2, no
// questions and no backups.
void WriteTreeSettings(const fs::path& windowsDir) {
  fs::create_directories(windowsDir);
  std::ofstream ini(windowsDir / "KOPLMATE.INI", std::ios::binary);
  ini << "[KOPLMATE]\r\nKoplOnly=0\r\nAdd1To2=1\r\nAddBothWays=0\r\nCleanUp=0\r\n"
         "ConfirmEveryFile=0\r\nCreateBackup=0\r\nCreateNewDir=0\r\nSelectSeparate=0\r\n"
         "UseDir1=0\r\nUseDir1And=1\r\nUseSubOnly=0\r\nUseBatchFile=0\r\nIgnoreOptUpd=1\r\n"
         "UseBorDlg=0\r\nIncl=0\r\nExcl=1\r\nInclFile=0\r\nExclFile=1\r\nExtString=\r\n"
         "FileString=\r\nPath1=c:\\\r\nPath2=d:\\\r\n";
}

// The child process on the display: the program itself, KOPLMA41's whole start-up and main
// window, in its own prefix under root (C: and D: ready there), Kopls typed and pressed in
// its main window. rounds interleaved rounds of: the small tree into an empty Dir2 against
// rsync -a --update and cp -p -r, each with a flush; and four runs that tell what a
// directory's status window adds to a tree run: twenty directories of one file each and of
// none, one directory of twenty files and of none.
int DisplayRuns(const fs::path& root, int rounds) {
  const fs::path driveC = root / "prefix" / "drive_c", driveD = root / "drive_d";
  WriteTreeSettings(driveC / "WINDOWS");
  const fs::path small = driveC / "STREE", smallDest = driveD / "STREE";
  const fs::path rsyncDest = root / "RSYNCSTREE", cpDest = root / "CPSTREE";
  const std::vector<fs::path> smallDirs = TreeDirectories(small);
  for (size_t d = 0; d < smallDirs.size(); ++d) MakeSmallFiles(smallDirs[d], 50, 9000 + d * 100);
  const fs::path tree1 = driveC / "W1", tree0 = driveC / "W0";
  const std::vector<fs::path> dirs1 = TreeDirectories(tree1), dirs0 = TreeDirectories(tree0);
  for (size_t d = 0; d < dirs1.size(); ++d) MakeSmallFiles(dirs1[d], 1, 300 + d);
  for (const fs::path& dir : dirs0) fs::create_directories(dir);
  const fs::path one1 = driveC / "ONE1", one0 = driveC / "ONE0";
  MakeSmallFiles(one1, 20, 300);
  fs::create_directories(one0);

  TKoplDriver driver;
  TSideBySide rsync, cp;
  std::vector<double> with1, with0, oneOf20, oneOfNone;
  bool same = true, ran = true;
  auto timedKopl = [&driver, &same](const char* dir1, const char* dir2, const fs::path& source,
                                    const std::vector<fs::path>& dirs, const fs::path& dest,
                                    std::vector<double>& into) {
    return [&driver, &same, dir1, dir2, source, dirs, dest, &into] {
      EmptyTree(dest, dirs, source);
      const double seconds = driver.Kopl(dir1, dir2);
      into.push_back(seconds);
      same = same && seconds > 0 && SameTree(source, dest);
    };
  };
  for (int round = 0; round < rounds; ++round) {
    driver.Steps.push_back(
        timedKopl("c:\\stree", "d:\\stree", small, smallDirs, smallDest, rsync.Ours));
    driver.Steps.push_back([&] {
      cp.Ours.push_back(rsync.Ours.back());
      EmptyTree(rsyncDest, smallDirs, small);
      auto start = TClock::now();
      ran = RunProgram({"rsync", "-a", "--update", small.string() + "/", rsyncDest.string() + "/"}) &&
            ran;
      SyncFileSystem(rsyncDest);
      rsync.Theirs.push_back(SecondsSince(start));
      same = same && SameTree(small, rsyncDest);
      EmptyTree(cpDest, smallDirs, small);
      start = TClock::now();
      ran = RunProgram({"cp", "-p", "-r", small.string() + "/.", cpDest.string()}) && ran;
      SyncFileSystem(cpDest);
      cp.Theirs.push_back(SecondsSince(start));
      same = same && SameTree(small, cpDest);
    });
    driver.Steps.push_back(timedKopl("c:\\w1", "d:\\w1", tree1, dirs1, driveD / "W1", with1));
    driver.Steps.push_back(timedKopl("c:\\w0", "d:\\w0", tree0, dirs0, driveD / "W0", with0));
    driver.Steps.push_back(
        timedKopl("c:\\one1", "d:\\one1", one1, {one1}, driveD / "ONE1", oneOf20));
    driver.Steps.push_back(
        timedKopl("c:\\one0", "d:\\one0", one0, {one0}, driveD / "ONE0", oneOfNone));
  }
  TUserAgent* previous = SetUserAgent(&driver);
  KoplmateMain({"KOPLMA41"});
  SetUserAgent(previous);
  if (!driver.Unexpected.empty()) std::printf("unexpected boxes:\n%s", driver.Unexpected.c_str());
  if (rsync.Ours.size() != size_t(rounds) || oneOfNone.size() != size_t(rounds)) {
    std::printf("the program on the display ended before its Kopls were done\n");
    return 1;
  }

  // Per directory: what a tree run of twenty directories adds to a run of one, with a
  // file to copy in each (and so a status window) and with nothing to copy.
  std::vector<double> perDirectory;
  for (int r = 0; r < rounds; ++r) {
    perDirectory.push_back(((with1[r] - oneOf20[r]) - (with0[r] - oneOfNone[r])) / 19 * 1000);
  }
  const double statusMs = ((Median(with1) - Median(oneOf20)) - (Median(with0) - Median(oneOfNone))) / 19 * 1000;
  std::printf("on a display: tree of 20 directories of 50 small files into an empty Dir2, Kopl "
              "to \"Done\" %.1f ms; rsync -a --update and syncfs %.1f ms (ratio %s); "
              "cp -p -r and syncfs %.1f ms (ratio %s)%s\n",
              Median(rsync.Ours) * 1000, Median(rsync.Theirs) * 1000, rsync.Range().c_str(),
              Median(cp.Theirs) * 1000, cp.Range().c_str(),
              !ran ? " (rsync or cp failed)" : same ? "" : " (copies differ)");
  std::printf("on a display: 20 directories of one file %.1f ms, of none %.1f ms; one directory "
              "of 20 files %.1f ms, of none %.1f ms; a directory's status window adds %.3f ms "
              "(%.3f to %.3f over %d rounds)\n",
              Median(with1) * 1000, Median(with0) * 1000, Median(oneOf20) * 1000,
              Median(oneOfNone) * 1000, statusMs,
              *std::min_element(perDirectory.begin(), perDirectory.end()),
              *std::max_element(perDirectory.begin(), perDirectory.end()), rounds);
  std::printf("ratio treerun_small_vs_rsync_update_and_syncfs %.3f target >=1.25\n", rsync.Ratio());
  std::printf("ratio treerun_small_vs_cp_p_and_syncfs %.3f target >=0.6\n", cp.Ratio());
  std::printf("ratio treerun_status_window_per_directory_ms %.3f target <=1.0\n", statusMs);
  std::fflush(stdout);
  return same && ran ? 0 : 1;
}

// Runs DisplayRuns in a child process on a fresh Xvfb display, with C: and D: of a prefix of
// its own under root; false when it failed, true also when Xvfb is missing (said so).
bool RunOnDisplay(const fs::path& root, int rounds) {
  if (!HaveProgram("Xvfb")) {
    std::printf("Xvfb is missing: the tree runs on a display are left out\n");
    return true;
  }
  fs::create_directories(root / "home");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  fs::create_directories(root / "prefix" / "drive_c");
  fs::create_directories(root / "prefix" / "dosdevices");
  fs::create_directories(root / "drive_d");
  fs::create_symlink(root / "prefix" / "drive_c", root / "prefix" / "dosdevices" / "c:");
  fs::create_symlink(root / "drive_d", root / "prefix" / "dosdevices" / "d:");
  fs::create_symlink(root / "home", root / "prefix" / "dosdevices" / "h:");
  TVirtualDisplay display = StartVirtualDisplay(root);
  if (display.Pid == 0) {
    std::printf("Xvfb did not start: the tree runs on a display are left out\n");
    return false;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "QT_QPA_PLATFORM" || name == "KOPLMATE_PREFIX" ||
        name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "KOPLMATE_MOUNT_TABLE" ||
        name == "WAYLAND_DISPLAY") {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display.Name);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("KOPLMATE_PREFIX=" + (root / "prefix").string());
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  env.push_back("KOPLMATE_MOUNT_TABLE=/dev/null");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string(), "--display-runs",
                                   root.string(), std::to_string(rounds)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  int status = 0;
  const bool started = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
  if (started) waitpid(pid, &status, 0);
  StopVirtualDisplay(display);
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetUpPair() {
  Settings = {};
  TOptions& o = Settings.Options;
  o.KoplOnly = 0;
  o.Add1To2 = 1;
  o.ConfirmEveryFile = 0;
  o.CreateBackup = 0;
  o.IgnoreOptUpd = 1;
  CopyDirOptions(o, Settings.DirDefaults);
  CopyText(Settings.Path1, "c:\\src");
  CopyText(Settings.Path2, "c:\\dst");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--straced-pair-run") == 0) {
    return StracedPairRun(argv[2], argc == 4 && std::strcmp(argv[3], "tree") == 0);
  }
  if (argc == 4 && std::strcmp(argv[1], "--display-runs") == 0) {
    return DisplayRuns(argv[2], std::atoi(argv[3]));
  }
  char pattern[] = "/var/tmp/bench_engine.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // The runs on a display alone, for profiles: --display-only ROUNDS.
  if (argc == 3 && std::strcmp(argv[1], "--display-only") == 0) {
    const bool ran = RunOnDisplay(root / "display", std::atoi(argv[2]));
    fs::remove_all(root);
    return ran ? 0 : 1;
  }
  THostSetup setup;
  setup.Prefix = (root / "prefix").string();
  setup.HomeDirectory = (root / "home").string();
  setup.RuntimeDirectory = (root / "run").string();
  fs::create_directories(setup.HomeDirectory);
  fs::create_directories(setup.RuntimeDirectory);
  fs::create_directories(root / "prefix" / "drive_c");
  setup.InitialDirectory = (root / "prefix" / "drive_c").string();
  std::unique_ptr<THostKernel> host = CreateHostKernel(setup);
  SetKernel(*host);

  const fs::path driveC = root / "prefix" / "drive_c";
  const fs::path source = driveC / "SRC", dest = driveC / "DST", cpDest = root / "CPDST";
  const int64_t total = MakeSources(source);
  SetUpPair();
  TRunWindow window;

  double bestRun = 1e9, bestCp = 1e9, bestCpSync = 1e9, bestCpFsync = 1e9;
  for (int round = 0; round < 3; ++round) {
    Empty(dest);
    SyncFileSystem(dest);
    auto start = TClock::now();
    RunPair(window);
    bestRun = std::min(bestRun, SecondsSince(start));
    Empty(cpDest);
    SyncFileSystem(cpDest);
    start = TClock::now();
    if (!RunCp(source, cpDest)) std::printf("cp failed\n");
    bestCp = std::min(bestCp, SecondsSince(start));
    Empty(cpDest);
    SyncFileSystem(cpDest);
    start = TClock::now();
    RunCp(source, cpDest);
    SyncFileSystem(cpDest);
    bestCpSync = std::min(bestCpSync, SecondsSince(start));
    Empty(cpDest);
    SyncFileSystem(cpDest);
    start = TClock::now();
    RunCp(source, cpDest);
    FsyncAll(cpDest);
    bestCpFsync = std::min(bestCpFsync, SecondsSince(start));
  }
  size_t copied = 0;
  for (const auto& entry : fs::directory_iterator(dest)) copied += entry.is_regular_file();
  const double mb = double(total) / (1 << 20);
  std::printf("pair run copying %zu files, %.0f MB: %.1f MB/s\n", copied, mb, mb / bestRun);
  std::printf("cp -p of the same files: %.1f MB/s\n", mb / bestCp);
  std::printf("cp -p and a flush of the file system: %.1f MB/s\n", mb / bestCpSync);
  std::printf("cp -p and fsync of each copy: %.1f MB/s\n", mb / bestCpFsync);

  // Nothing to do: the destination now equals the source.
  double bestIdle = 1e9, bestList = 1e9;
  for (int round = 0; round < 20; ++round) {
    auto start = TClock::now();
    RunPair(window);
    bestIdle = std::min(bestIdle, SecondsSince(start));
    start = TClock::now();
    size_t seen = ListAndStat(source) + ListAndStat(dest);
    bestList = std::min(bestList, SecondsSince(start));
    if (seen < 600) std::printf("listing saw %zu entries\n", seen);
  }
  std::printf("pair run of 300 and 300 equal files: %.3f ms; readdir and stat: %.3f ms\n",
              bestIdle * 1000, bestList * 1000);
  // Where the time of a pair with nothing to do goes: the two passes over each directory,
  // and planning.
  double bestLoad = 1e9, bestPlan = 1e9;
  for (int round = 0; round < 20; ++round) {
    Program.AbortPair = 0;
    auto start = TClock::now();
    LoadFileTables(window);
    bestLoad = std::min(bestLoad, SecondsSince(start));
    start = TClock::now();
    PlanPair(window);
    bestPlan = std::min(bestPlan, SecondsSince(start));
    window.Table1.Release();
    window.Table2.Release();
  }
  std::printf("of which loading both tables: %.3f ms, planning: %.3f ms\n", bestLoad * 1000,
              bestPlan * 1000);

  long residentAt100 = 0;
  for (int run = 1; run <= 1000; ++run) {
    RunPair(window);
    if (run == 100) residentAt100 = ResidentKilobytes();
  }
  const long residentAt1000 = ResidentKilobytes();
  std::printf("resident memory after 100 pair runs: %ld kB, after 1000: %ld kB\n", residentAt100,
              residentAt1000);

  // The tree run: Dir1 on C:, Dir2 the same path on D:, against rsync -a --update from the
  // same older copy; both end with their data on the disk.
  const fs::path driveD = root / "drive_d";
  fs::create_directories(driveD);
  fs::create_symlink(driveD, root / "prefix" / "dosdevices" / "d:");
  const fs::path treeSource = driveC / "TREE", treeOld = root / "TREEOLD";
  const fs::path treeDest = driveD / "TREE", rsyncDest = root / "RSYNCDST";
  const TTreeCounts tree = MakeTree(treeSource, treeOld);
  Settings.Options.UseDir1And = 1;
  Settings.Options.SelectSeparate = 0;
  double bestTree = 1e9, bestRsync = 1e9;
  bool treeSame = true, rsyncSame = true, rsyncRan = true;
  for (int round = 0; round < 5; ++round) {
    RestoreTree(treeOld, treeDest);
    auto start = TClock::now();
    RunTreeAsDispatcher(window, "c:\\tree", "d:\\tree");
    bestTree = std::min(bestTree, SecondsSince(start));
    treeSame = treeSame && SameTree(treeSource, treeDest);
    RestoreTree(treeOld, rsyncDest);
    start = TClock::now();
    rsyncRan = RunProgram({"rsync", "-a", "--update", treeSource.string() + "/",
                           rsyncDest.string() + "/"}) && rsyncRan;
    SyncFileSystem(rsyncDest);
    bestRsync = std::min(bestRsync, SecondsSince(start));
    rsyncSame = rsyncSame && SameTree(treeSource, rsyncDest);
  }
  std::printf("tree of 20 directories, %d files, %.0f MB; Dir2 with %d older and %d missing "
              "files, %.0f MB to copy\n",
              tree.Files, double(tree.Bytes) / (1 << 20), tree.Changed, tree.Missing,
              double(tree.ChangedBytes) / (1 << 20));
  std::printf("tree run, a pair run per directory, with its flushes: %.1f ms%s\n",
              bestTree * 1000, treeSame ? "" : " (Dir2 differs from Dir1)");
  std::printf("rsync -a --update and syncfs: %.1f ms%s\n", bestRsync * 1000,
              !rsyncRan ? " (rsync failed)" : rsyncSame ? "" : " (copy differs from Dir1)");


  // Small files into an empty Dir2: 300 in one directory against rsync -a --update and
  // unison, each followed by a flush, and 20 directories of 50 through the dispatcher's
  // tree run; rounds interleaved, the medians compared.
  Settings.Options.UseDir1And = 0;
  SetUpPair();
  const fs::path smallSource = driveC / "SMALL", smallDest = driveC / "SMALLDST";
  const fs::path rsyncSmall = root / "RSYNCSMALL", unisonSmall = root / "UNISONSMALL";
  const fs::path cpSmall = root / "CPSMALL";
  MakeSmallFiles(smallSource, 300, 500);
  CopyText(Settings.Path1, "c:\\small");
  CopyText(Settings.Path2, "c:\\smalldst");
  const bool haveUnison = HaveProgram("unison");
  TSideBySide smallRsync, smallUnison, smallCp;
  bool smallSame = true, rsyncSmallSame = true, unisonSmallSame = true, cpSmallSame = true;
  for (int round = 0; round < 7; ++round) {
    Empty(smallDest);
    SyncFileSystem(smallDest);
    auto start = TClock::now();
    {
      TFlushHold flushBeforeDone;
      RunPair(window);
    }
    smallRsync.Ours.push_back(SecondsSince(start));
    smallUnison.Ours.push_back(smallRsync.Ours.back());
    smallCp.Ours.push_back(smallRsync.Ours.back());
    smallSame = smallSame && SameTree(smallSource, smallDest);
    Empty(rsyncSmall);
    SyncFileSystem(rsyncSmall);
    start = TClock::now();
    rsyncRan = RunProgram({"rsync", "-a", "--update", smallSource.string() + "/",
                           rsyncSmall.string() + "/"}) && rsyncRan;
    SyncFileSystem(rsyncSmall);
    smallRsync.Theirs.push_back(SecondsSince(start));
    rsyncSmallSame = rsyncSmallSame && SameTree(smallSource, rsyncSmall);
    Empty(cpSmall);
    SyncFileSystem(cpSmall);
    start = TClock::now();
    if (!RunCp(smallSource, cpSmall)) std::printf("cp failed\n");
    SyncFileSystem(cpSmall);
    smallCp.Theirs.push_back(SecondsSince(start));
    cpSmallSame = cpSmallSame && SameTree(smallSource, cpSmall);
    if (!haveUnison) continue;
    Empty(unisonSmall);
    SyncFileSystem(unisonSmall);
    start = TClock::now();
    const bool unisonRan = RunUnison(smallSource, unisonSmall, root / "unison-archive");
    SyncFileSystem(unisonSmall);
    smallUnison.Theirs.push_back(SecondsSince(start));
    unisonSmallSame = unisonSmallSame && unisonRan && SameTree(smallSource, unisonSmall);
  }
  std::printf("300 small files (1-64 kB) into an empty Dir2: pair run %.1f ms, rsync -a "
              "--update and syncfs %.1f ms (ratio %s)%s\n",
              Median(smallRsync.Ours) * 1000, Median(smallRsync.Theirs) * 1000,
              smallRsync.Range().c_str(), smallSame && rsyncSmallSame ? "" : " (copies differ)");
  std::printf("cp -p and syncfs: %.1f ms (ratio %s)%s\n", Median(smallCp.Theirs) * 1000,
              smallCp.Range().c_str(), cpSmallSame ? "" : " (cp's copy differs)");
  if (haveUnison) {
    std::printf("unison -batch with a fresh archive and syncfs: %.1f ms (ratio %s)%s\n",
                Median(smallUnison.Theirs) * 1000, smallUnison.Range().c_str(),
                unisonSmallSame ? "" : " (unison failed or its copy differs)");
  }

  // The small tree, through the program's own main window on a display.
  const bool displayRan = RunOnDisplay(root / "display", 7);

  // System calls per copied file: a pair run of its own process under strace copying 300
  // files and one copying 30, against cp -p of the same files; the difference over the 270
  // files leaves out what starting the program costs.
  double callsPerFile = -1, cpCallsPerFile = -1;
  if (HaveProgram("strace")) {
    // strace starts the program itself, so it is named by its own path.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    long ours[2] = {0, 0}, theirs[2] = {0, 0};
    const int counts[2] = {30, 300};
    for (int k = 0; k < 2; ++k) {
      const fs::path straced = root / ("straced" + std::to_string(counts[k]));
      fs::create_directories(straced / "home");
      fs::create_directories(straced / "run");
      fs::create_directories(straced / "prefix" / "drive_c" / "DST");
      MakeSmallFiles(straced / "prefix" / "drive_c" / "SRC", counts[k], 700);
      ours[k] = SystemCalls({self.string(), "--straced-pair-run", straced.string()},
                            root / "strace.txt");
      if (!SameTree(straced / "prefix" / "drive_c" / "SRC", straced / "prefix" / "drive_c" / "DST")) {
        std::printf("the straced pair run of %d files did not copy them all\n", counts[k]);
        ours[k] = -1;
      }
      const fs::path cpTarget = straced / "CP";
      fs::create_directories(cpTarget);
      std::vector<std::string> cp = {"cp", "-p"};
      for (const auto& entry : fs::directory_iterator(straced / "prefix" / "drive_c" / "SRC")) {
        cp.push_back(entry.path().string());
      }
      cp.push_back(cpTarget.string());
      theirs[k] = SystemCalls(cp, root / "strace.txt");
    }
    if (ours[0] > 0 && ours[1] > 0 && theirs[0] > 0 && theirs[1] > 0) {
      callsPerFile = double(ours[1] - ours[0]) / 270;
      cpCallsPerFile = double(theirs[1] - theirs[0]) / 270;
    }
    std::printf("system calls per copied file: pair run %.1f (%ld for 30 files, %ld for 300), "
                "cp -p %.1f (%ld, %ld)\n",
                callsPerFile, ours[0], ours[1], cpCallsPerFile, theirs[0], theirs[1]);
  }

  // A pair run flushes what it wrote, so its like is cp -p followed by the flush of the
  // file system; the figures without a flush and with fsync of each copy are above.
  std::printf("ratio pairrun_copy_vs_cp_p_and_syncfs %.3f target >=0.9\n", bestCpSync / bestRun);
  std::printf("ratio pairrun_nothing_vs_readdir_stat %.3f target <=2\n", bestIdle / bestList);
  std::printf("ratio pairrun_memory_1000_vs_100_runs %.3f target <=1.01\n",
              double(residentAt1000) / double(residentAt100));
  std::printf("ratio treerun_vs_rsync_update_and_syncfs %.3f target >=1.0\n",
              bestRsync / bestTree);
  std::printf("ratio pairrun_small_vs_rsync_update_and_syncfs %.3f target >=1.0\n",
              smallRsync.Ratio());
  std::printf("ratio pairrun_small_vs_cp_p_and_syncfs %.3f target >=0.8\n", smallCp.Ratio());
  if (haveUnison) {
    std::printf("ratio pairrun_small_vs_unison %.3f target >=1.0\n", smallUnison.Ratio());
  }
  if (callsPerFile > 0 && cpCallsPerFile > 0) {
    std::printf("ratio pairrun_syscalls_per_file_vs_cp %.3f target <=1.3\n",
                callsPerFile / cpCallsPerFile);
  }

  SetKernel(std::nullopt);
  host.reset();
  fs::remove_all(root);
  return copied == 300 && treeSame && rsyncSame && rsyncRan && smallSame && rsyncSmallSame &&
                 cpSmallSame && displayRan && (!haveUnison || unisonSmallSame)
             ? 0
             : 1;
}
