// The disk's installer and the program it installs as a person meets them: real processes
// on a virtual X display, keys typed with xdotool, the program started from the Exec line
// of its launcher. Skips itself where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <QProcess>

#include "lookup/windowlookup.h"
#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"
#include "tests/support/host/host.h"

namespace {

void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

class SetupEndToEndTest : public TSetupTest {
 protected:
  void SetUp() override {
    TSetupTest::SetUp();
    std::filesystem::remove_all(Disk);
    std::filesystem::copy(KOPLMATE_DISK_DIR, Disk);
    Xvfb = OnPath("Xvfb");
    Xdotool = OnPath("xdotool");
    if (Xvfb.empty() || Xdotool.empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(StartDisplay());
    StartWindowManager();
  }

  // A window manager gives the windows their frames and focus, as on a desktop. Windows
  // mapped while it is still starting may stay unmanaged, so the programs wait until it
  // has announced itself on the root window.
  void StartWindowManager() {
    std::string openbox = OnPath("openbox");
    std::string xprop = OnPath("xprop");
    if (openbox.empty() || xprop.empty()) return;
    Prepare(WindowManager);
    WindowManager.start(QString::fromStdString(openbox), {});
    if (!WindowManager.waitForStarted(5000)) return;
    for (int i = 0; i < 100; ++i) {
      QProcess query;
      Prepare(query);
      query.start(QString::fromStdString(xprop), {"-root", "_NET_SUPPORTING_WM_CHECK"});
      query.waitForFinished(5000);
      if (query.readAllStandardOutput().contains("window id")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void TearDown() override {
    Stop(Program);
    Stop(Installer);
    Stop(WindowManager);
    Stop(Display);
    TSetupTest::TearDown();
  }

  // A display number nobody uses, and an X server on it.
  bool StartDisplay() {
    for (int number = 100 + getpid() % 400, tries = 0; tries < 20; ++number, ++tries) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
      DisplayName = ":" + std::to_string(number);
      Display.start(QString::fromStdString(Xvfb),
                    {QString::fromStdString(DisplayName), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
      if (!Display.waitForStarted(5000)) return false;
      for (int i = 0; i < 250; ++i) {
        if (access(socket.c_str(), F_OK) == 0) return true;
        if (Display.waitForFinished(20)) break;
      }
      Stop(Display);
    }
    return false;
  }

  void Prepare(QProcess& process) {
    QProcessEnvironment environment = ProcessEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(DisplayName));
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    // On a real display Qt's platform plugin talks to D-Bus, whose library keeps a buffer
    // to the end; a sanitizer build of the programs must not count that as their leak.
    QString leakOptions = environment.value("LSAN_OPTIONS");
    if (!leakOptions.isEmpty()) leakOptions += ":";
    environment.insert("LSAN_OPTIONS", leakOptions + "suppressions=" KOPLMATE_LEAK_SUPPRESSIONS);
    process.setProcessEnvironment(environment);
  }

  // The X window whose title matches the pattern once it is visible; empty after 10 s.
  std::string WaitForX(const std::string& titlePattern) {
    for (int i = 0; i < 100; ++i) {
      QProcess search;
      Prepare(search);
      search.start(QString::fromStdString(Xdotool),
                   {"search", "--onlyvisible", "--name", QString::fromStdString(titlePattern)});
      search.waitForFinished(5000);
      std::string found = search.readAllStandardOutput().toStdString();
      if (search.exitCode() == 0 && !found.empty()) return found.substr(0, found.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // Gives the window the keyboard and types one key into it.
  bool TypeInto(const std::string& titlePattern, const char* key) {
    std::string window = WaitForX(titlePattern);
    if (window.empty()) return false;
    QProcess type;
    Prepare(type);
    type.start(QString::fromStdString(Xdotool),
               {"windowfocus", "--sync", QString::fromStdString(window), "key", key});
    return type.waitForFinished(10000) && type.exitCode() == 0;
  }

  // Runs xdotool with the arguments; true when it ended well.
  bool Xdo(const QStringList& arguments) {
    QProcess tool;
    Prepare(tool);
    tool.start(QString::fromStdString(Xdotool), arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
  }

  HWND WaitForWindow(const char* className, const char* caption) {
    for (int i = 0; i < 200; ++i) {
      if (HWND window = FindWindow(className, caption)) return window;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  std::string Xvfb, Xdotool, DisplayName;
  QProcess Display, WindowManager, Installer, Program;
};

TEST_F(SetupEndToEndTest, InstalledProgramStartsFromItsLauncherAndShowsItsMainWindow) {
  Prepare(Installer);
  Installer.setWorkingDirectory(QString::fromStdString(Disk));
  Installer.start(QString::fromStdString(Disk + "/SETUPKM.EXE"), {});
  ASSERT_TRUE(Installer.waitForStarted(10000));
  ASSERT_TRUE(TypeInto("^Welcome To The Koplmate", "Return"));
  ASSERT_TRUE(TypeInto("^Directory Selection$", "Return"));
  ASSERT_TRUE(TypeInto("^Create Group\\?$", "Return"));

  std::string launcher = Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop";
  for (int i = 0; i < 100 && !HostExists(launcher); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(HostExists(launcher));
  ASSERT_TRUE(TypeInto("^Welcome To The Koplmate", "Escape"));
  ASSERT_TRUE(Installer.waitForFinished(10000));
  EXPECT_EQ(Installer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Installer.exitCode(), 0);
  // Compared as one truth value: the printed difference of two programs would not fit.
  EXPECT_TRUE(ReadHostFile(TargetHost("KOPLMATE/KOPLMA41.EXE")) == ReadWhole(KOPLMATE_DISK_PROGRAM));

  std::optional<std::vector<std::string>> argv =
      SplitExecLine(UnescapeStringValue(ReadDesktopEntry(launcher)["Exec"]));
  ASSERT_TRUE(argv && !argv->empty());
  EXPECT_EQ(*argv, (std::vector<std::string>{"env", "KOPLMATE_PREFIX=" + Prefix(),
                                              TargetHost("KOPLMATE/KOPLMA41.EXE")}));
  QStringList arguments;
  for (size_t i = 1; i < argv->size(); ++i) arguments << QString::fromStdString((*argv)[i]);
  // A desktop session knows nothing of the prefix: the launcher alone brings it.
  Prepare(Program);
  QProcessEnvironment session = Program.processEnvironment();
  session.remove("KOPLMATE_PREFIX");
  Program.setProcessEnvironment(session);
  Program.setWorkingDirectory(QString::fromStdString(Home()));
  Program.start(QString::fromStdString(argv->front()), arguments);
  ASSERT_TRUE(Program.waitForStarted(10000));
  EXPECT_NE(WaitForWindow(nullptr, "Koplmate v4.1 [tm]"), nullptr);
  EXPECT_FALSE(WaitForX("^Koplmate v4\\.1 \\[tm\\]$").empty());
  // The program runs on the installation's prefix, not on a new one in the default place.
  EXPECT_FALSE(HostExists(Xdg.DataHome + "/koplmate"));
  EXPECT_FALSE(HostExists(Home() + "/.local/share/koplmate"));
  Program.terminate();
  ASSERT_TRUE(Program.waitForFinished(10000));
  EXPECT_EQ(Program.exitCode(), 0);
}

// Enter held down on the welcome window: the key went down there and starts the
// installation once. Its repeats reach the directory dialog, which has the keyboard now,
// and do nothing there; and Enter sent to the welcome window as that window's own key, as
// a tool sends it, does nothing while the dialog is up.
TEST_F(SetupEndToEndTest, AnEnterHeldOnTheWelcomeWindowStartsTheInstallationOnce) {
  Prepare(Installer);
  Installer.setWorkingDirectory(QString::fromStdString(Disk));
  Installer.start(QString::fromStdString(Disk + "/SETUPKM.EXE"), {});
  ASSERT_TRUE(Installer.waitForStarted(10000));
  const std::string welcome = WaitForX("^Welcome To The Koplmate");
  ASSERT_FALSE(welcome.empty());
  ASSERT_TRUE(Xdo({"windowfocus", "--sync", QString::fromStdString(welcome), "keydown", "Return"}));
  const std::string dialog = WaitForX("^Directory Selection$");
  EXPECT_FALSE(dialog.empty());
  // Long enough for the held key to repeat many times.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ASSERT_TRUE(Xdo({"keyup", "Return"}));
  // Sent while the dialog has the keyboard, the keys go to the welcome window as its own;
  // sent while the welcome window still had it, xdotool would type them on the keyboard.
  ASSERT_TRUE(Xdo({"windowfocus", "--sync", QString::fromStdString(dialog)}));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Xdo({"key", "--window", QString::fromStdString(welcome), "Return"}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(WaitForX("^Directory Selection$").empty()) << "the dialog still waits";
  EXPECT_FALSE(HostExists(TargetHost("KOPLMATE")));
  EXPECT_FALSE(HostExists(Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-koplmate-v4-1.desktop"));
  ASSERT_TRUE(TypeInto("^Directory Selection$", "Escape"));
  ASSERT_TRUE(TypeInto("^Welcome To The Koplmate", "Escape"));
  ASSERT_TRUE(Installer.waitForFinished(10000));
  EXPECT_EQ(Installer.exitCode(), 0);
  EXPECT_FALSE(HostExists(TargetHost("KOPLMATE")));
}

}  // namespace
