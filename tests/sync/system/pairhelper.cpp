// A pair run in a process of its own, for tests that kill it while it copies: the pair
// c:\work and d:\work of a given prefix, on the direct path, with or without backups.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>

#include "kernel/hostfiles.h"
#include "owl/window.h"
#include "sync/engine/pairrun.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "tests/support/host/host.h"

namespace {

// Makes every file of Dir1 newer than before, so that the next run copies them all again.
void TouchDir1(const std::string& dir1) {
  DIR* dir = opendir(dir1.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat status {};
    const std::string path = dir1 + "/" + entry->d_name;
    if (stat(path.c_str(), &status) != 0) continue;
    timespec times[2] = {{0, UTIME_OMIT}, {status.st_mtim.tv_sec + 2, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  closedir(dir);
}

}  // namespace

// Arguments: prefix, home, runtime directory, backups (0 or 1), and optionally a count of
// runs. Writes "ready" on standard output just before the run and "done" after it; with a
// count, runs the pair that often, each time with Dir1's files made newer, and writes
// "rss <before> <after>" in kilobytes around them after as many warm-up runs. Ends with 2
// on bad arguments.
int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  const int runs = argc == 6 ? atoi(argv[5]) : 0;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_RUNTIME_DIR", argv[3], 1);
  setenv("KOPLMATE_PREFIX", argv[1], 1);
  THostSetup setup;
  setup.Prefix = argv[1];
  setup.HomeDirectory = argv[2];
  setup.RuntimeDirectory = argv[3];
  setup.InitialDirectory = std::string(argv[1]) + "/drive_c";
  std::unique_ptr<THostKernel> host = CreateHostKernel(setup);
  SetKernel(*host);
  const int16_t backups = static_cast<int16_t>(atoi(argv[4]) != 0);

  QApplication application(argc, argv);
  CopyText(Settings.Path1, "c:\\work");
  CopyText(Settings.Path2, "d:\\work");
  Settings.Options.IgnoreOptUpd = 1;
  Settings.Options.KoplOnly = 1;
  Settings.Options.ConfirmEveryFile = 0;
  Settings.Options.CreateBackup = backups;
  CopyDirOptions(Settings.Options, Settings.DirDefaults);
  auto mainWindow = std::make_unique<TWindow>(nullptr, "Koplmate");
  if (!mainWindow->Create()) return 3;
  TRunWindow window;
  window.MainWindow = mainWindow.get();
  fputs("ready\n", stdout);
  fflush(stdout);
  if (runs == 0) RunPair(window);
  if (runs > 0) {
    const std::string dir1 = std::string(argv[1]) + "/drive_c/WORK";
    long before = 0;
    for (int run = 0; run < 2 * runs; ++run) {
      if (run == runs) before = ResidentKilobytes();
      TouchDir1(dir1);
      RunPair(window);
    }
    printf("rss %ld %ld\n", before, ResidentKilobytes());
  }
  fputs("done\n", stdout);
  fflush(stdout);
  window.MainWindow = nullptr;
  mainWindow.reset();
  SetKernel(std::nullopt);
  return 0;
}
