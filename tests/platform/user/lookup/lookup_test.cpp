// FindWindow, IsIconic, ShowWindow and BringWindowToTop on windows of this process and of a
// second process, and the checks on the runtime directory they meet in.
#include "lookup/windowlookup.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/user/lookup/runtimedir.h"
#include "platform/user/lookup/windowentry.h"

namespace {

// Checks that windows announced with RegisterTopLevelWindow can be found and controlled by handle,
// both inside this process and from another one. Processes meet in a runtime directory below
// XDG_RUNTIME_DIR, where a shown window has one .win entry file and a process has a .sock socket.
// The tests therefore look at two sides: what FindWindow and the other calls return, and which
// files are left in the directory. THelper runs a second process whose output lines tell a test
// when it may go on. Entries are also written by hand to show which ones a lookup passes over and
// which it deletes.
constexpr int SwShowNormal = 1;

// Gives each test an empty runtime directory of its own, so entries of one test or of a running
// program cannot be found by another. The variable has to be set before the first lookup call of
// the test.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Runtime.isValid());
    setenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit().constData(), 1);
  }

  std::string WindowsDir() const { return Runtime.path().toStdString() + "/koplmate/windows"; }

  // The pattern must match the whole name, so a hidden window's waiting entry, which ends in
  // .win.hidden, is not counted. A missing directory gives an empty list.
  QStringList EntryFiles() const {
    return QDir(QString::fromStdString(WindowsDir())).entryList({"*.win"}, QDir::Files);
  }

  QTemporaryDir Runtime;
};

// The helper executable, announcing one window, and the lines it writes.
class THelper {
 public:
  // The helper prints "ready" after it has registered its window, so once this returns true the
  // window can be looked up without further waiting.
  bool Start(const char* className, const char* caption, const char* state) {
    Process.setProgram(LOOKUP_HELPER_PATH);
    Process.setArguments({className, caption, state});
    Process.start();
    return Process.waitForStarted(5000) && WaitForLine("ready");
  }

  // Reads lines until the expected one turns up and discards the others, so lines must be awaited
  // in the order the helper writes them. With a silent helper it gives up after 100 waits of 100
  // ms, about 10 seconds.
  bool WaitForLine(const QByteArray& expected) {
    for (int tries = 0; tries < 100; ++tries) {
      // canReadLine holds back a line that has only partly arrived, which would otherwise be
      // compared in pieces.
      while (Process.canReadLine()) {
        if (Process.readLine().trimmed() == expected)
          return true;
      }
      // A wait that merely times out is no reason to stop; only a helper that is no longer running
      // ends the search early.
      if (!Process.waitForReadyRead(100) && Process.state() != QProcess::Running)
        return false;
    }
    return false;
  }

  // The kill gives the helper no chance to tidy up, so its files stay behind. Waiting for the end
  // also reaps the process, after which its pid no longer exists.
  void Kill() {
    Process.kill();
    Process.waitForFinished(5000);
  }

  // Also runs when a failed ASSERT leaves the test early, so no helper outlives its test.
  ~THelper() {
    if (Process.state() != QProcess::NotRunning)
      Kill();
  }

 private:
  QProcess Process;
};

TEST_F(LookupTest, FindWindow_LocalClassIgnoresCaseCaptionIsExact) {
  QWidget window;
  RegisterTopLevelWindow(&window, "BorDlgUp", "Koplmate v4.1");
  // The handle of a window of this process is the address of its widget.
  const HWND handle = reinterpret_cast<HWND>(&window);
  struct TRow {
    const char* ClassName;
    const char* Caption;
    bool Found;
  };
  // A null argument matches anything, and when both are given both must match. The class is
  // compared as a whole, so the prefix "BorDlgU" finds nothing, and one trailing blank is enough
  // to make a caption differ.
  const TRow rows[] = {
      {"BorDlgUp", nullptr, true},       {"bordlgup", nullptr, true},
      {"BORDLGUP", "Koplmate v4.1", true}, {nullptr, "Koplmate v4.1", true},
      {nullptr, "koplmate v4.1", false}, {nullptr, "Koplmate v4.1 ", false},
      {"Koplmate", nullptr, false},      {"BorDlgUp", "Other", false},
      {"BorDlgU", nullptr, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const HWND found = FindWindow(rows[i].ClassName, rows[i].Caption);
    EXPECT_EQ(found, rows[i].Found ? handle : nullptr) << "row " << i;
  }
}

TEST_F(LookupTest, EntryCarriesClassCaptionAndIconicStateAndGoesWithTheWindow) {
  auto window = std::make_unique<QWidget>();
  window->show();
  RegisterTopLevelWindow(window.get(), "Koplmate", "First");
  ASSERT_EQ(EntryFiles().size(), 1);
  const std::string path = WindowsDir() + "/" + EntryFiles()[0].toStdString();
  TWindowEntry entry;
  ASSERT_TRUE(ReadWindowEntry(path, entry));
  EXPECT_EQ(entry.ClassName, "Koplmate");
  EXPECT_EQ(entry.Caption, "First");
  EXPECT_EQ(entry.Pid, getpid());
  EXPECT_FALSE(entry.Iconic);

  UpdateTopLevelWindow(window.get(), "Second caption");
  // No lookup function is called here: the change of window state alone must bring the entry file
  // up to date.
  window->showMinimized();
  ASSERT_TRUE(ReadWindowEntry(path, entry));
  EXPECT_EQ(entry.Caption, "Second caption");
  EXPECT_TRUE(entry.Iconic);
  EXPECT_EQ(FindWindow(nullptr, "First"), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "Second caption"), reinterpret_cast<HWND>(window.get()));

  // The window is destroyed without being unregistered first; its entry and its handle must go all
  // the same.
  window.reset();
  EXPECT_TRUE(EntryFiles().isEmpty());
  EXPECT_EQ(FindWindow("Koplmate", nullptr), nullptr);
}

// A window hidden and shown again is unregistered and registered again: one entry while
// registered, none in between, and one watcher that keeps its iconic state.
TEST_F(LookupTest, AWindowRegisteredAgainHasOneEntryAndOneWatcher) {
  auto window = std::make_unique<QWidget>();
  window->show();
  const HWND handle = reinterpret_cast<HWND>(window.get());
  RegisterTopLevelWindow(window.get(), "Koplmate", "Kopl Status");
  // Counted after the first registration, so that a further child object added by a later
  // registration would show up in the comparison after the loop.
  const auto childrenOnce = window->children().size();
  for (int showing = 0; showing < 3; ++showing) {
    UnregisterTopLevelWindow(window.get());
    EXPECT_TRUE(EntryFiles().isEmpty());
    EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), nullptr);
    RegisterTopLevelWindow(window.get(), "Koplmate", "Kopl Status");
    EXPECT_EQ(EntryFiles().size(), 1);
    EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), handle);
  }
  EXPECT_EQ(window->children().size(), childrenOnce);
  // Minimising after three rounds shows that the window's state still reaches the entry that is
  // now in force.
  window->showMinimized();
  ASSERT_EQ(EntryFiles().size(), 1);
  TWindowEntry entry;
  ASSERT_TRUE(ReadWindowEntry(WindowsDir() + "/" + EntryFiles()[0].toStdString(), entry));
  EXPECT_TRUE(entry.Iconic);
  window.reset();
  EXPECT_TRUE(EntryFiles().isEmpty());
  EXPECT_EQ(FindWindow(nullptr, "Kopl Status"), nullptr);
}

// Everything in the windows directory but the process's socket.
QStringList FilesBesideTheSocket(const std::string& dir) {
  QStringList files = QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden);
  files.removeIf([](const QString& name) { return name.endsWith(".sock"); });
  return files;
}

// A window shown again as it was hidden gets back the entry it had, under the same name;
// one that comes back changed, or after the runtime directory moved, is announced afresh
// with what it now is; one destroyed while hidden leaves nothing behind.
TEST_F(LookupTest, AWindowShownAgainTakesBackItsEntryOrIsAnnouncedAfresh) {
  struct TRow {
    const char* What;
    const char* CaptionAgain;
    bool MoveRuntime;
    bool MinimiseWhileHidden;
  };
  const TRow rows[] = {
      {"unchanged", "Kopl Status", false, false},
      {"another caption", "Kopl Status 2", false, false},
      {"minimised meanwhile", "Kopl Status", false, true},
      {"runtime directory moved", "Kopl Status", true, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    QTemporaryDir moved;
    ASSERT_TRUE(moved.isValid());
    // Set again for each row, because a row that moves the runtime directory leaves the variable
    // pointing at its own temporary directory.
    setenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit().constData(), 1);
    auto window = std::make_unique<QWidget>();
    window->show();
    RegisterTopLevelWindow(window.get(), "Koplmate", "Kopl Status");
    ASSERT_EQ(EntryFiles().size(), 1);
    const QString first = EntryFiles()[0];
    UnregisterTopLevelWindow(window.get());
    EXPECT_TRUE(EntryFiles().isEmpty());
    // The window is unregistered at this point, so the change can only be noticed when it is
    // registered again.
    if (row.MinimiseWhileHidden) window->showMinimized();
    if (row.MoveRuntime) setenv("XDG_RUNTIME_DIR", moved.path().toLocal8Bit().constData(), 1);
    RegisterTopLevelWindow(window.get(), "Koplmate", row.CaptionAgain);
    // Asked for after the second registration, so it names the new place in the row that moved the
    // directory and the old one in the others.
    const std::string dir = WindowRuntimeDirectory();
    const QStringList files = FilesBesideTheSocket(dir);
    // Exactly one file means that the waiting entry was either taken back or deleted; an old one
    // left beside a new one would make two.
    ASSERT_EQ(files.size(), 1) << files.join(" ").toStdString();
    TWindowEntry entry;
    ASSERT_TRUE(ReadWindowEntry(dir + "/" + files[0].toStdString(), entry));
    EXPECT_EQ(entry.Caption, row.CaptionAgain);
    EXPECT_EQ(entry.Iconic, row.MinimiseWhileHidden);
    const bool unchanged = std::string(row.What) == "unchanged";
    // Only the first row expects the old file name. With "Kopl Status 2", for example, the window
    // must come back under a different name.
    EXPECT_EQ(files[0] == first, unchanged) << "the same entry only when nothing changed";
    EXPECT_EQ(FindWindow(nullptr, row.CaptionAgain), reinterpret_cast<HWND>(window.get()));
    if (row.MoveRuntime) {
      EXPECT_TRUE(FilesBesideTheSocket(WindowsDir()).isEmpty()) << "nothing left where it was";
    }
    UnregisterTopLevelWindow(window.get());
    // Destroyed while unregistered, so the waiting entry has to disappear together with the
    // widget.
    window.reset();
    EXPECT_TRUE(FilesBesideTheSocket(dir).isEmpty());
    EXPECT_TRUE(FilesBesideTheSocket(WindowsDir()).isEmpty());
  }
}

TEST_F(LookupTest, LocalWindowIsRestoredAndRaisedDirectly) {
  QWidget window;
  window.showMinimized();
  RegisterTopLevelWindow(&window, "Koplmate", "Main");
  const HWND handle = FindWindow("Koplmate", nullptr);
  ASSERT_EQ(handle, reinterpret_cast<HWND>(&window));
  EXPECT_TRUE(IsIconic(handle));
  ShowWindow(handle, SwShowNormal);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_FALSE(IsIconic(handle));
  EXPECT_TRUE(BringWindowToTop(handle));
}

TEST_F(LookupTest, HandlesThatNameNoWindowDoNothing) {
  int notAWidget = 0;
  // The three handles are null, the address of something that is no widget, and an odd number in
  // the style of another process's window that was never handed out. The second may not be
  // dereferenced as a widget, so a handle has to be checked against known windows first.
  const HWND handles[] = {nullptr, reinterpret_cast<HWND>(&notAWidget),
                          reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFFFF00000003ull))};
  for (size_t i = 0; i < std::size(handles); ++i) {
    EXPECT_FALSE(IsIconic(handles[i])) << "row " << i;
    EXPECT_FALSE(ShowWindow(handles[i], SwShowNormal)) << "row " << i;
    EXPECT_FALSE(BringWindowToTop(handles[i])) << "row " << i;
  }
}

TEST_F(LookupTest, SecondProcessWindowIsFoundRestoredAndRaised) {
  THelper helper;
  ASSERT_TRUE(helper.Start("Koplmate", "Koplmate Helper", "minimized"));
  const HWND byClass = FindWindow("KOPLMATE", nullptr);
  ASSERT_NE(byClass, nullptr);
  // Widget addresses are aligned and therefore even, so a set lowest bit tells a window of another
  // process from a local one.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(byClass) & 1, 1u);
  EXPECT_EQ(FindWindow(nullptr, "Koplmate Helper"), byClass);
  EXPECT_EQ(FindWindow(nullptr, "Koplmate helper"), nullptr);
  EXPECT_EQ(FindWindow("BorDlgUp", nullptr), nullptr);

  EXPECT_TRUE(IsIconic(byClass));
  ShowWindow(byClass, SwShowNormal);
  // The helper changes its window in its own process, so the test waits for its report before it
  // asks for the state again.
  EXPECT_TRUE(helper.WaitForLine("state normal"));
  EXPECT_FALSE(IsIconic(byClass));
  EXPECT_TRUE(BringWindowToTop(byClass));

  ASSERT_EQ(EntryFiles().size(), 1);
  TWindowEntry entry;
  // Read from disk to show that the change made on request was also written to the helper's entry.
  ASSERT_TRUE(ReadWindowEntry(WindowsDir() + "/" + EntryFiles()[0].toStdString(), entry));
  EXPECT_FALSE(entry.Iconic);
}

TEST_F(LookupTest, DeadProcessWindowIsIgnoredAndItsEntryRemoved) {
  THelper helper;
  ASSERT_TRUE(helper.Start("Koplmate", "Doomed", "normal"));
  // Taken while the helper is alive, so that the calls after the kill work on a handle that was
  // once valid.
  const HWND handle = FindWindow("Koplmate", nullptr);
  ASSERT_NE(handle, nullptr);
  helper.Kill();
  EXPECT_FALSE(BringWindowToTop(handle));
  EXPECT_FALSE(ShowWindow(handle, SwShowNormal));
  EXPECT_EQ(FindWindow("Koplmate", nullptr), nullptr);
  EXPECT_TRUE(EntryFiles().isEmpty());
  // QDir::Files does not list sockets; QDir::System is needed to see whether the dead process's
  // socket is still there.
  EXPECT_TRUE(QDir(QString::fromStdString(WindowsDir())).entryList({"*.sock"}, QDir::System).isEmpty());
}

// The pid of a process that has ended and been reaped.
int64_t DeadPid() {
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST_F(LookupTest, ForgedOrMalformedEntriesAreNotFound) {
  const std::string dir = WindowRuntimeDirectory();
  ASSERT_EQ(dir, WindowsDir());
  auto socketOf = [&](int64_t pid) { return dir + "/" + std::to_string(pid) + ".sock"; };
  const TWindowEntry dead{"Koplmate", "Dead", DeadPid(), 4, false, ""};
  const std::string deadPath = WindowEntryPath(dir, dead.Pid, dead.Id);
  TWindowEntry deadEntry = dead;
  // With the fitting socket path filled in, the ended process is the only thing wrong with this
  // entry.
  deadEntry.Socket = socketOf(dead.Pid);
  ASSERT_TRUE(WriteWindowEntry(deadPath, deadEntry));
  // Entries of a live process whose file name or socket disagree with their content.
  const int64_t live = getppid();
  const TWindowEntry misnamed{"Koplmate", "Misnamed", live, 5, false, socketOf(live)};
  // The content says process live and window 5, which does not fit a file called 1-1.win.
  ASSERT_TRUE(WriteWindowEntry(dir + "/1-1.win", misnamed));
  const TWindowEntry strangeSocket{"Koplmate", "Strange", live, 6, false, "/tmp/elsewhere.sock"};
  // Here the file name is right for the content and only the socket path is foreign.
  const std::string strangePath = WindowEntryPath(dir, live, 6);
  ASSERT_TRUE(WriteWindowEntry(strangePath, strangeSocket));
  QFile garbage(QString::fromStdString(dir + "/2-2.win"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("class=Koplmate\npid=notanumber\n");
  garbage.close();

  EXPECT_EQ(FindWindow("Koplmate", nullptr), nullptr);
  // A lookup deletes the entry of an ended process, but an entry of a living one is passed over
  // and left in place, even when its content is wrong.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(deadPath)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(strangePath)));
}

// The waiting entry of a hidden window of another process is never found; it goes with a
// process that has ended, as a shown window's entry does.
TEST_F(LookupTest, HiddenWindowsOfOtherProcessesAreNotFoundAndGoWithTheirProcess) {
  const std::string dir = WindowRuntimeDirectory();
  ASSERT_EQ(dir, WindowsDir());
  auto socketOf = [&](int64_t pid) { return dir + "/" + std::to_string(pid) + ".sock"; };
  const int64_t live = getppid();
  const int64_t dead = DeadPid();
  // Apart from the .hidden ending, name and content are those of a proper entry, so the ending
  // alone must keep the window from being found.
  const std::string livePath = WindowEntryPath(dir, live, 7) + ".hidden";
  const std::string deadPath = WindowEntryPath(dir, dead, 8) + ".hidden";
  ASSERT_TRUE(WriteWindowEntry(livePath, {"Koplmate", "Hidden", live, 7, false, socketOf(live)}));
  ASSERT_TRUE(WriteWindowEntry(deadPath, {"Koplmate", "Hidden", dead, 8, false, socketOf(dead)}));
  EXPECT_EQ(FindWindow("Koplmate", nullptr), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "Hidden"), nullptr);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(livePath)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(deadPath)));
}

// Adds nothing to the fixture; it only gathers the directory tests under a suite name of their
// own.
class LookupRuntimeDirTest : public LookupTest {};

TEST_F(LookupRuntimeDirTest, MadePrivateWhenMissing) {
  const std::string dir = WindowRuntimeDirectory();
  ASSERT_EQ(dir, WindowsDir());
  // Both levels are checked, since each is created separately and needs its own mode. The mask
  // 0777 removes the file type bits from st_mode.
  for (const std::string& path : {Runtime.path().toStdString() + "/koplmate", dir}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << path;
  }
}

// A directory found once is not taken on trust: one removed, opened to others or moved to
// another runtime directory after it was found is dealt with as on the first look.
TEST_F(LookupRuntimeDirTest, ChangesAfterTheFirstLookCount) {
  const std::string base = Runtime.path().toStdString() + "/koplmate";
  ASSERT_EQ(WindowRuntimeDirectory(), WindowsDir());
  QDir(QString::fromStdString(base)).removeRecursively();
  EXPECT_EQ(WindowRuntimeDirectory(), WindowsDir());
  struct stat info {};
  EXPECT_EQ(stat(WindowsDir().c_str(), &info), 0) << "made again";
  // Read access for others is already enough for a refusal, and the answer is then an empty
  // string.
  chmod(WindowsDir().c_str(), 0755);
  EXPECT_EQ(WindowRuntimeDirectory(), "");
  chmod(WindowsDir().c_str(), 0700);
  // The windows directory is back at 0700 here, so the refusal comes from the parent's mode alone.
  chmod(base.c_str(), 0770);
  EXPECT_EQ(WindowRuntimeDirectory(), "");
  chmod(base.c_str(), 0700);
  ASSERT_EQ(WindowRuntimeDirectory(), WindowsDir());

  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  setenv("XDG_RUNTIME_DIR", other.path().toLocal8Bit().constData(), 1);
  EXPECT_EQ(WindowRuntimeDirectory(), other.path().toStdString() + "/koplmate/windows");
  // A variable naming no directory yet falls back to /tmp until the directory is there.
  const std::string later = other.path().toStdString() + "/later";
  setenv("XDG_RUNTIME_DIR", later.c_str(), 1);
  const std::string fallback = "/tmp/koplmate-" + std::to_string(getuid()) + "/windows";
  const std::string found = WindowRuntimeDirectory();
  // What lies under /tmp depends on the machine: the fallback may itself be refused, which gives
  // an empty string, so only a path that was returned is compared.
  if (!found.empty()) {
    EXPECT_EQ(found, fallback);
  }
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  EXPECT_EQ(WindowRuntimeDirectory(), later + "/koplmate/windows");
}

TEST_F(LookupRuntimeDirTest, UnsafeDirectoryIsRefusedAndNothingIsAnnounced) {
  const std::string base = Runtime.path().toStdString() + "/koplmate";
  const std::string elsewhere = Runtime.path().toStdString() + "/elsewhere";
  struct TRow {
    const char* What;
    std::function<void()> Make;
  };
  const std::vector<TRow> rows = {
      {"open to others", [&] { mkdir(base.c_str(), 0755); chmod(base.c_str(), 0755); }},
      {"open to group", [&] { mkdir(base.c_str(), 0700); chmod(base.c_str(), 0770); }},
      {"windows open to others",
       [&] {
         mkdir(base.c_str(), 0700);
         mkdir((base + "/windows").c_str(), 0700);
         // mkdir's mode is reduced by the umask, 0707 becoming 0705 under 022 for instance; chmod
         // sets the exact bits.
         chmod((base + "/windows").c_str(), 0707);
       }},
      {"symbolic link",
       [&] { mkdir(elsewhere.c_str(), 0700); symlink(elsewhere.c_str(), base.c_str()); }},
      {"plain file", [&] { QFile file(QString::fromStdString(base)); (void)file.open(QIODevice::WriteOnly); }},
      {"another user's",
       [&] {
         mkdir(base.c_str(), 0700);
         // Only root can give a directory away. For other users the call fails, and the loop skips
         // this row.
         if (chown(base.c_str(), 65534, 65534) != 0) {}
       }},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // Clears what the row before made: QFile::remove takes away a link or plain file but not a
    // directory, which removeRecursively then handles.
    QDir(QString::fromStdString(elsewhere)).removeRecursively();
    QFile::remove(QString::fromStdString(base));
    QDir(QString::fromStdString(base)).removeRecursively();
    rows[i].Make();
    if (std::string(rows[i].What) == "another user's" && geteuid() != 0)
      continue;
    EXPECT_EQ(WindowRuntimeDirectory(), "") << "row " << i << ": " << rows[i].What;
    QWidget window;
    RegisterTopLevelWindow(&window, "Koplmate", "Refused");
    // The process still finds its own window, since a local lookup does not depend on an entry
    // file.
    EXPECT_EQ(FindWindow("Koplmate", nullptr), reinterpret_cast<HWND>(&window)) << "row " << i;
    EXPECT_TRUE(EntryFiles().isEmpty()) << "row " << i;
  }
}

}  // namespace
