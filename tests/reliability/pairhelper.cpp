// A pair run in a process of its own, for tests that kill it while it copies: the pair
// c:\work and d:\work of a given prefix, on the direct path, with or without backups.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "platform/kernel/hostfiles.h"
#include "platform/owl/window.h"
#include "sync/engine/pairrun.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"

// Arguments: prefix, home, runtime directory, backups (0 or 1). Writes "ready" on standard
// output just before the run and "done" after it; ends with 2 on bad arguments.
int main(int argc, char** argv) {
  if (argc != 5) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_RUNTIME_DIR", argv[3], 1);
  setenv("KOPLMATE_PREFIX", argv[1], 1);
  THostSetup setup;
  setup.Prefix = argv[1];
  setup.HomeDirectory = argv[2];
  setup.RuntimeDirectory = argv[3];
  setup.InitialDirectory = std::string(argv[1]) + "/drive_c";
  std::unique_ptr<TFileServices> host = CreateHostFileServices(setup);
  SetFileServices(host.get());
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
  RunPair(window);
  fputs("done\n", stdout);
  fflush(stdout);
  window.MainWindow = nullptr;
  mainWindow.reset();
  SetFileServices(nullptr);
  return 0;
}
