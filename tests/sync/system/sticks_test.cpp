// Pair runs onto real exFAT and FAT32 sticks, mounted through FUSE in the test prefix's
// media root as a desktop mounts them: the same outcome as on ext4, names the stick folds
// or refuses, the size limits, a full stick, a stick pulled mid-copy, and its letter kept
// across unplugging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kernel/hostdir.h"
#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/pairrun.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/media/stick.h"
#include "tests/sync/engine/enginetest.h"

namespace {

const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);
// An odd second, which FAT cannot hold: the packed stamp cuts it to the even one below.
const timespec Odd = LocalTime(2022, 2, 3, 4, 5, 7);

constexpr const char* TempPrefix = ".~koplmate-";
constexpr const char* GoOn =
    ".  Press OK To Continue With The Rest Of The Files In This Directory Or Press Cancel To "
    "Terminate This Kopl.";

const char* FormatName(TStickFormat format) {
  return format == TStickFormat::ExFat ? "exFAT" : "FAT32";
}

std::string Bytes(size_t length, char seed) {
  std::string text(length, '\0');
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + static_cast<uint32_t>(length);
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return text;
}

// A content as a failure shows it: short ones as they are, long ones by a digest.
std::string Shown(const std::string& content) {
  if (content.size() <= 64) return content;
  return "digest " + std::to_string(std::hash<std::string>{}(content));
}

// What a later run goes by, and what a person finds: the DOS names of a directory with
// each file's content, size and packed stamp.
using TSnapshot = std::map<std::string, std::tuple<std::string, int64_t, uint32_t>>;

std::string Describe(const TSnapshot& snapshot) {
  std::string text;
  for (const auto& [name, file] : snapshot) {
    text += "  " + name + " " + std::to_string(std::get<1>(file)) + " bytes, stamp " +
            std::to_string(std::get<2>(file)) + "\n";
  }
  return text;
}

class SyncStickTest : public TEngineTest, public ::testing::WithParamInterface<TStickFormat> {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    const std::string why = StickUnavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    Settings.Options.ConfirmEveryFile = 0;
    Settings.Options.CreateBackup = 0;
    CopyDirOptions(Settings.Options, Settings.DirDefaults);
    ASSERT_TRUE(PlugStick(Plan()));
  }
  void TearDown() override {
    SetKernel(Services());
    Faulty.reset();
    Stick.reset();
    TEngineTest::TearDown();
  }

  virtual TStickPlan Plan() const {
    TStickPlan plan;
    plan.Format = GetParam();
    plan.Size = GetParam() == TStickFormat::Fat32 ? 34 << 20 : 8 << 20;
    return plan;
  }

  // A stick made as planned, plugged in, with its letter found and an empty WORK on it.
  bool PlugStick(const TStickPlan& plan) {
    Stick = std::make_unique<TStick>(*this, plan);
    EXPECT_TRUE(Stick->Ready()) << Stick->Error();
    if (!Stick->Ready()) return false;
    Letter = LetterOf(Stick->Folder());
    EXPECT_NE(Letter, 0) << "the stick at " << Stick->Folder() << " got no letter";
    if (Letter == 0) return false;
    StickWork = Stick->Folder() + "/WORK";
    MakeHostDir(StickWork);
    StickPath = std::string(1, static_cast<char>(Letter - 'A' + 'a')) + ":\\work";
    Faulty = std::make_unique<TFaultyFileServices>(Services());
    GiveFatFreeSpace();
    SetKernel(*Faulty);
    return true;
  }

  // The FAT daemon reports no free space at all (its statfs gives zero blocks), so a FAT
  // stick's free bytes come from the image's own allocation table.
  void GiveFatFreeSpace() {
    if (GetParam() == TStickFormat::Fat32) Faulty->SetFreeBytes(Letter, Stick->FreeBytes());
  }

  // The letter the layer gave the mount folder by itself; 0 for none.
  char LetterOf(const std::string& folder) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      std::string host;
      const std::string root = std::string(1, drive) + ":\\";
      if (Services().HostPath(root.c_str(), host) == DosError::None && host == folder) return drive;
    }
    return 0;
  }

  // The checker's verdict on the unplugged stick. fusefat leaves clusters of files it
  // removed counted as used, a fault of its own; anything else the checker finds counts.
  std::string CheckStick() const { return Stick->Check(TStick::TCheck::LeakedClustersAllowed); }

  // Unplugged and plugged in again: what is read afterwards comes from the stick itself,
  // not from the kernel's memory of what was asked of it.
  void Replug() {
    KernelIdle();
    ASSERT_TRUE(Stick->Unplug());
    EXPECT_EQ(CheckStick(), "") << FormatName(GetParam()) << " image after the run";
    ASSERT_TRUE(Stick->Plug()) << Stick->Error();
  }

  // One pair run; the user in force answers what it shows.
  void RunBetween(const std::string& path1, const std::string& path2) {
    CopyText(Settings.Path1, path1.c_str());
    CopyText(Settings.Path2, path2.c_str());
    RunPair(Window);
  }

  TSnapshot Snapshot(const std::string& dosDir) {
    TSnapshot files;
    TSearchRec rec;
    const std::string pattern = dosDir + "\\*.*";
    for (TDosError error = Kernel().Directories().FindFirst(pattern.c_str(), 0, rec); !error;
         error = Kernel().Directories().FindNext(rec)) {
      std::string host;
      const std::string path = dosDir + "\\" + rec.Name;
      EXPECT_EQ(Kernel().Directories().HostPath(path.c_str(), host), DosError::None) << path;
      files[rec.Name] = {Shown(ReadHostFile(host).value_or("<unreadable>")), rec.Size, rec.Time};
    }
    return files;
  }

  // Host names in a folder that are the layer's temporaries.
  std::vector<std::string> Temporaries(const std::string& hostDir) const {
    std::vector<std::string> found;
    for (const std::string& name : HostNames(hostDir)) {
      if (name.rfind(TempPrefix, 0) == 0) found.push_back(name);
    }
    return found;
  }

  std::unique_ptr<TStick> Stick;
  std::unique_ptr<TFaultyFileServices> Faulty;
  char Letter = 0;
  std::string StickWork, StickPath;
};

// A host file with its stamp, as another system makes it: FAT has no permission bits that
// could be set.
void PutFile(const std::string& path, const std::string& content, timespec stamp) {
  TFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file.Valid()) << path << ": " << strerror(errno);
  EXPECT_TRUE(WriteToEnd(file.Get(), content)) << path;
  EXPECT_EQ(close(file.Release()), 0) << path;
  const timespec times[2] = {stamp, stamp};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path << ": " << strerror(errno);
}

// Every kind of file both ways, with backups, so that the stick sees creates, replacing
// copies, renames to backup names, reads and stamps.
void PutEveryKind(const std::string& dir1, const std::string& dir2) {
  PutFile(dir1 + "/A.TXT", "A new in 1", New);
  PutFile(dir2 + "/A.TXT", "A old in 2", Old);
  PutFile(dir1 + "/B.TXT", "B old in 1", Old);
  PutFile(dir2 + "/B.TXT", "B new in 2", New);
  PutFile(dir1 + "/C.TXT", "C only in 1, odd second", Odd);
  PutFile(dir2 + "/D.TXT", "D only in 2", Old);
  PutFile(dir1 + "/E.TXT", "E same", Old);
  PutFile(dir2 + "/E.TXT", "E same", Old);
  PutFile(dir1 + "/lower.txt", "lower case kept", New);
  PutFile(dir1 + "/BIG.DAT", Bytes(300 << 10, 'b'), New);
  PutFile(dir2 + "/EMPTY.TXT", "", New);
}

struct TOptionsRow {
  const char* Name;
  int16_t KoplOnly, Add1To2, AddBothWays, Backups;
};

TEST_P(SyncStickTest, APairRunGivesWhatItGivesOnExt4AndASecondFindsNothingToDo) {
  // Both ways without backups, and with backups (renames on the stick) where only the
  // files both sides have are brought up to date, so that the backups stay where made.
  const TOptionsRow rows[] = {
      {"new files both ways", 0, 0, 1, 0},
      {"matching files with backups", 1, 0, 0, 1},
  };
  int row = 0;
  for (const TOptionsRow& options : rows) {
    SCOPED_TRACE(options.Name);
    Mode(options.KoplOnly, options.Add1To2, options.AddBothWays, 0);
    Settings.Options.CreateBackup = options.Backups;
    CopyDirOptions(Settings.Options, Settings.DirDefaults);
    const std::string folder = "RUN" + std::to_string(++row);
    const std::string lower = "run" + std::to_string(row);
    MakeHostDir(DriveDir('C') + "/REF" + folder);
    MakeHostDir(Dir2Host + "/" + folder);
    MakeHostDir(Dir1Host + "/" + folder);
    MakeHostDir(StickWork + "/" + folder);
    PutEveryKind(DriveDir('C') + "/REF" + folder, Dir2Host + "/" + folder);
    PutEveryKind(Dir1Host + "/" + folder, StickWork + "/" + folder);
    // The stick's files were put there as by another computer: it comes back plugged in.
    // (fusefat leaves a folder's time as it was when an entry is added to it.)
    Replug();
    const std::string ref1 = "c:\\ref" + lower, ref2 = "d:\\work\\" + lower;
    const std::string dir1 = "c:\\work\\" + lower, dir2 = StickPath + "\\" + lower;
    {
      TScriptedUser user;
      RunBetween(ref1, ref2);
      EXPECT_TRUE(BoxesShown(user).empty()) << "ext4:\n" << user.TranscriptText();
    }
    {
      TScriptedUser user;
      RunBetween(dir1, dir2);
      EXPECT_TRUE(BoxesShown(user).empty()) << FormatName(GetParam()) << ":\n"
                                            << user.TranscriptText();
    }
    Replug();
    const TSnapshot wanted = Snapshot(ref2), got = Snapshot(dir2);
    std::string hostNames;
    for (const std::string& name : HostNames(StickWork + "/" + folder)) hostNames += " " + name;
    EXPECT_EQ(got, wanted) << "on the stick:\n" << Describe(got) << "on ext4:\n" << Describe(wanted) << "host:" << hostNames;
    EXPECT_EQ(Snapshot(dir1), Snapshot(ref1));
    EXPECT_TRUE(Temporaries(StickWork + "/" + folder).empty());

    // The second Kopl copies nothing and shows nothing but what an empty backup pass
    // shows on any drive.
    TScriptedUser second;
    RunBetween(dir1, dir2);
    EXPECT_TRUE(BoxesShown(second).empty()) << second.TranscriptText();
    const std::vector<std::string> shown = ModelessTemplates(second);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "DIALOG_TRANSFERSTATUS"), 0)
        << second.TranscriptText();
    EXPECT_EQ(Snapshot(dir2), got);
  }
}

// Other systems leave a FAT or exFAT folder's date alone when they add a file to it: a
// stick plugged back in is listed afresh all the same, not from what the layer read of
// it before.
TEST_P(SyncStickTest, AStickChangedElsewhereIsListedAfreshWhenPluggedBackIn) {
  PutFile(StickWork + "/A.TXT", "A", Old);
  const timespec hourAgo{time(nullptr) - 3600, 0};
  SetHostTime(StickWork, hourAgo);
  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  ASSERT_TRUE(Stick->Plug());
  EXPECT_EQ(Snapshot(StickPath).size(), 1u);

  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  ASSERT_TRUE(Stick->Plug());
  PutFile(StickWork + "/B.TXT", "B", Old);
  SetHostTime(StickWork, hourAgo);
  ASSERT_TRUE(Stick->Unplug());
  ASSERT_TRUE(Stick->Plug());
  const TSnapshot got = Snapshot(StickPath);
  EXPECT_EQ(got.count("B.TXT"), 1u) << Describe(got);
}

// The layer folds only A to Z, so that "été.txt" and "ÉTÉ.txt" are two names to it; the
// stick folds them into one. Names from an older system in Latin-1 are made in UTF-8.
TEST_P(SyncStickTest, NamesTheStickFoldsOrRefusesAreReportedAndThePairGoesOn) {
  Mode(0, 1, 0, 0);
  const std::string lower = "\xc3\xa9t\xc3\xa9.txt";  // été.txt in UTF-8
  const std::string upper = "\xc3\x89T\xc3\x89.txt";  // ÉTÉ.txt
  Put(1, lower, "lower-case accents", New);
  Put(1, upper, "upper-case accents", Old);
  Put(1, "caf\xe9.txt", "Latin-1 name", New);  // café.txt in Latin-1
  Put(1, "PLAIN.TXT", "plain", New);
  User.OnMessageBox("Error", GoOn, TMatch::Substring).Press(IDOK).Always();
  RunBetween("c:\\work", StickPath);

  // The DOS names, in Windows-1252, as the boxes and the listings give them.
  const std::string dosLower = "\xe9t\xe9.txt", dosUpper = "\xc9T\xc9.txt", dosCafe = "caf\xe9.txt";
  const TSnapshot got = Snapshot(StickPath);
  std::set<std::string> names;
  for (const auto& [name, file] : got) names.insert(name);
  std::vector<std::string> refused;
  if (GetParam() == TStickFormat::ExFat) {
    // One of the two spellings came first and holds its own content; the other is refused.
    ASSERT_EQ(names.count(dosLower) + names.count(dosUpper), 1u) << Describe(got);
    const bool lowerFirst = names.count(dosLower) == 1;
    EXPECT_EQ(std::get<0>(got.at(lowerFirst ? dosLower : dosUpper)),
              lowerFirst ? "lower-case accents" : "upper-case accents");
    refused = {lowerFirst ? dosUpper : dosLower};
    EXPECT_EQ(names, (std::set<std::string>{lowerFirst ? dosLower : dosUpper, dosCafe, "PLAIN.TXT"}));
    EXPECT_TRUE(HostExists(StickWork + "/caf\xc3\xa9.txt"));
  } else {
    // fusefat refuses every name beyond ASCII.
    refused = {dosLower, dosUpper, dosCafe};
    EXPECT_EQ(names, (std::set<std::string>{"PLAIN.TXT"}));
  }
  EXPECT_EQ(std::get<0>(got.at("PLAIN.TXT")), "plain");
  std::set<std::string> wantedBoxes, boxes;
  for (const std::string& name : refused) {
    const bool clash = GetParam() == TStickFormat::ExFat;
    wantedBoxes.insert(clash ? "Cannot Open " + StickPath + "\\" + name + " For Writing" + GoOn
                             : "Cannot Execute Copy Of c:\\work\\" + name + " To " + StickPath +
                                   "\\" + name + GoOn);
  }
  for (const TShownWindow& box : BoxesShown(User)) boxes.insert(box.Text);
  EXPECT_EQ(boxes, wantedBoxes) << User.TranscriptText();
  EXPECT_EQ(BoxesShown(User).size(), refused.size());
  EXPECT_TRUE(Temporaries(StickWork).empty());
  // Two entries of one name to the stick would be a broken file system to every other
  // system that reads it.
  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  EXPECT_EQ(CheckStick(), "");
}

// A sparse file of the size given, with its stamp.
void PutSparse(const std::string& path, int64_t size, timespec stamp) {
  TFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file.Valid()) << path << ": " << strerror(errno);
  ASSERT_EQ(ftruncate(file.Get(), size), 0) << path << ": " << strerror(errno);
  file = TFd();
  const timespec times[2] = {stamp, stamp};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The box of a pair that does not fit on the stick.
std::string NoRoomText(char letter, const char* path1) {
  return std::string("The ") + letter +
         " Drive Has Insufficient Space For The File Operations Related To The " + path1 +
         " Directory.  This Directory Will Not Be Kopled.";
}

// FAT32 holds no file of 4 GB or more; exFAT would, but no stick here has the room. The
// size goes through the space check whole: cut to 32 bits it would be a few bytes.
TEST_P(SyncStickTest, AFileOfOverFourGigabytesIsRefusedBeforeAnythingIsWritten) {
  PutSparse(HostOf(1, "HUGE.DAT"), (int64_t{4} << 30) + 4096, New);
  PutFile(StickWork + "/HUGE.DAT", "the old one", Old);
  Mode(1, 0, 0, 0);
  User.OnMessageBox("Insufficient Disk Space", NoRoomText(Letter, "C:\\WORK").c_str()).Press(IDOK);
  RunBetween("c:\\work", StickPath);
  EXPECT_EQ(BoxesShown(User).size(), 1u) << User.TranscriptText();
  const TSnapshot got = Snapshot(StickPath);
  ASSERT_EQ(got.count("HUGE.DAT"), 1u) << Describe(got);
  EXPECT_EQ(std::get<0>(got.at("HUGE.DAT")), "the old one");
  EXPECT_TRUE(Temporaries(StickWork).empty());
  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  EXPECT_EQ(CheckStick(), "");
}

// A stick with too little room left: the pair is left alone before anything is written.
TEST_P(SyncStickTest, AFullStickLeavesThePairAlone) {
  PutFile(StickWork + "/A.TXT", "old A", Old);
  // What fills the stick: all but about 64 KB of its free space.
  KernelIdle();
  const int64_t filler = (Stick->FreeBytes() - (64 << 10)) / Stick->ClusterBytes() * Stick->ClusterBytes();
  ASSERT_GT(filler, 0);
  PutFile(Stick->Folder() + "/FILLER.BIN", Bytes(static_cast<size_t>(filler), 'f'), Old);
  ASSERT_TRUE(Stick->Unplug());
  ASSERT_TRUE(Stick->Plug());
  GiveFatFreeSpace();
  Put(1, "A.TXT", Bytes(200 << 10, 'a'), New);
  Put(1, "B.TXT", "new B", New);
  Mode(0, 1, 0, 0);
  User.OnMessageBox("Insufficient Disk Space", NoRoomText(Letter, "C:\\WORK").c_str()).Press(IDOK);
  RunBetween("c:\\work", StickPath);
  EXPECT_EQ(BoxesShown(User).size(), 1u) << User.TranscriptText();
  TSnapshot got = Snapshot(StickPath);
  EXPECT_EQ(got.size(), 1u) << Describe(got);
  EXPECT_EQ(std::get<0>(got["A.TXT"]), "old A");
  EXPECT_TRUE(Temporaries(StickWork).empty());
}

// A stick that fills while a copy is written (another program wrote to it, or it gives
// more room than it has): the copy fails, the old file stays whole under its name, and
// the pair goes on with the next file.
TEST_P(SyncStickTest, AStickThatFillsMidCopyKeepsTheOldFileAndThePairGoesOn) {
  PutFile(StickWork + "/A.DAT", "old A", Old);
  const int64_t tooBig = Stick->Plan().Size + (1 << 20);
  PutSparse(HostOf(1, "A.DAT"), tooBig, New);
  Put(1, "B.TXT", "new B", New);
  Mode(0, 1, 0, 0);
  Faulty->SetFreeBytes(Letter, int64_t{1} << 30);
  const std::string failed = "Cannot Execute Copy Of c:\\work\\A.DAT To " + StickPath + "\\A.DAT" + GoOn;
  User.OnMessageBox("Error", failed.c_str()).Press(IDOK);
  RunBetween("c:\\work", StickPath);
  EXPECT_EQ(BoxesShown(User).size(), 1u) << User.TranscriptText();
  TSnapshot got = Snapshot(StickPath);
  EXPECT_EQ(std::get<0>(got["A.DAT"]), "old A") << Describe(got);
  EXPECT_EQ(std::get<0>(got["B.TXT"]), "new B") << Describe(got);
  EXPECT_TRUE(Temporaries(StickWork).empty());
  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  EXPECT_EQ(CheckStick(), "");
}

// The ways a stick goes while a copy is written to it.
enum class TPull { DaemonKilled, DetachedLazily };

// Pulled while the second of three files is being copied, 400 KB into it (a name ending
// in "_" is copied in blocks of 2 KB): the program reports, no name on the stick holds a
// cut copy, and the program goes on: once the stick is back, the next Kopl brings the
// pair up to date.
TEST_P(SyncStickTest, AStickPulledMidCopyCutsNoFileAndTheProgramGoesOn) {
  for (TPull pull : {TPull::DaemonKilled, TPull::DetachedLazily}) {
    SCOPED_TRACE(pull == TPull::DaemonKilled ? "daemon killed" : "detached lazily");
    const std::vector<std::string> names = {"FILE1.DAT", "FILE2.DA_", "FILE3.DAT"};
    for (size_t i = 0; i < names.size(); ++i) {
      PutFile(StickWork + "/" + names[i], "old " + names[i], Old);
      Put(1, names[i], Bytes((1 << 20) + i, static_cast<char>('1' + i)), New);
    }
    Mode(1, 0, 0, 0);
    Faulty->BeforeRead(TFaultTarget::Path("c:\\work\\FILE2.DA_"), 200, [&, pull] {
      if (pull == TPull::DaemonKilled) {
        EXPECT_TRUE(Stick->KillDaemon());
      } else {
        EXPECT_TRUE(Stick->DetachLazily());
      }
    });
    {
      TScriptedUser user;
      user.OnMessageBox("Error").Press(IDOK).Always();
      RunBetween("c:\\work", StickPath);
      EXPECT_FALSE(BoxesShown(user).empty()) << "nothing was reported";
      for (const TShownWindow& box : BoxesShown(user)) EXPECT_EQ(box.Caption, "Error") << box.Text;
    }
    Faulty->ClearFaults();
    GiveFatFreeSpace();
    KernelIdle();
    Stick->Unplug();
    ASSERT_TRUE(Stick->Plug()) << Stick->Error();
    TSnapshot got = Snapshot(StickPath);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& content = std::get<0>(got[names[i]]);
      EXPECT_TRUE(content == "old " + names[i] ||
                  content == Shown(Bytes((1 << 20) + i, static_cast<char>('1' + i))))
          << names[i] << " holds " << content.size() << " bytes: " << content.substr(0, 20);
    }
    EXPECT_EQ(got.size(), names.size()) << Describe(got);
    {
      TScriptedUser user;
      RunBetween("c:\\work", StickPath);
      EXPECT_TRUE(BoxesShown(user).empty()) << user.TranscriptText();
    }
    got = Snapshot(StickPath);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(std::get<0>(got[names[i]]), Shown(Bytes((1 << 20) + i, static_cast<char>('1' + i))))
          << names[i];
    }
    for (const std::string& name : names) {
      unlink((StickWork + "/" + name).c_str());
      unlink(HostOf(1, name).c_str());
    }
  }
}

// A stick keeps its letter while it is away, and gets it back when it is plugged in
// again; another stick plugged in meanwhile takes another letter.
TEST_P(SyncStickTest, AStickKeepsItsLetterAcrossUnpluggingAndPluggingBackIn) {
  const char letter = Letter;
  KernelIdle();
  ASSERT_TRUE(Stick->Unplug());
  EXPECT_EQ(LetterOf(Stick->Folder()), 0);
  std::string dir;
  EXPECT_NE(Services().GetDir(static_cast<uint8_t>(letter - 'A' + 1), dir), DosError::None);
  EXPECT_EQ(Services().DiskFree(static_cast<uint8_t>(letter - 'A' + 1)), -1);

  TStickPlan otherPlan = Plan();
  otherPlan.Label = "AUTRE CLÉ";
  TStick other(*this, otherPlan);
  ASSERT_TRUE(other.Ready()) << other.Error();
  const char otherLetter = LetterOf(other.Folder());
  EXPECT_NE(otherLetter, 0);
  EXPECT_NE(otherLetter, letter);

  ASSERT_TRUE(Stick->Plug()) << Stick->Error();
  EXPECT_EQ(LetterOf(Stick->Folder()), letter);
  // A new process reads the letters from the prefix's records.
  Restart();
  SetKernel(Services());
  EXPECT_EQ(LetterOf(Stick->Folder()), letter);
  EXPECT_EQ(LetterOf(other.Folder()), otherLetter);
}

// Set in a test's own process that is to end abruptly with its stick plugged in: the file
// it names is given the prefix's root and the stick's folder first.
constexpr const char* AbandonVariable = "KOPLMATE_ABANDONED_STICK";

// A mount table's field as written, with its octal escapes (a space is \040) undone.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The loop devices whose files lie under root.
std::vector<std::string> LoopDevicesUnder(const std::string& root) {
  std::vector<std::string> devices;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
    std::ifstream in(entry.path() / "loop" / "backing_file");
    std::string backing;
    if (std::getline(in, backing) && backing.rfind(root + "/", 0) == 0) {
      devices.push_back("/dev/" + entry.path().filename().string());
    }
  }
  return devices;
}

// What is left of a stick made under root at folder: its mount, the processes that name
// the folder (its daemon, its guard), its loop devices; "" when nothing is.
std::string Leftovers(const std::string& root, const std::string& folder) {
  std::string left;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    if (Unescaped(field) == folder) left += "a mount at " + folder + "\n";
  }
  for (const TProcess& process : ProcessesNaming(folder)) {
    left += "process " + std::to_string(process.Pid) + " (" + process.Program + ")\n";
  }
  for (const std::string& device : LoopDevicesUnder(root)) left += "loop device " + device + "\n";
  return left;
}

// A test's process killed with its stick plugged in (as a runner ends a test that ran out of
// time) leaves no mount, daemon or loop device: the stick's guard unplugs it.
TEST_P(SyncStickTest, ATestKilledWithItsStickPluggedInLeavesNothingMounted) {
  if (const char* report = getenv(AbandonVariable)) {
    PutFile(StickWork + "/OPEN.TXT", "left open", Old);
    std::ofstream(report) << Root() << "\n" << Stick->Folder() << "\n";
    raise(SIGKILL);
  }
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  ASSERT_GT(length, 0);
  self.resize(static_cast<size_t>(length));
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string report = Root() + "/abandoned.txt";
  setenv(AbandonVariable, report.c_str(), 1);
  const int status = RunTool({self, std::string("--gtest_filter=") + test->test_suite_name() +
                                        "." + test->name()});
  unsetenv(AbandonVariable);
  EXPECT_EQ(status, -1) << "the test's process was not killed";
  std::ifstream in(report);
  std::string root, folder;
  ASSERT_TRUE(std::getline(in, root) && std::getline(in, folder)) << "no stick was plugged in";

  std::string left = Leftovers(root, folder);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!left.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = Leftovers(root, folder);
  }
  EXPECT_EQ(left, "");
  if (!left.empty()) {
    // Not left to the next runs: what the guard did not end is ended here.
    RunTool({"umount", "-l", folder});
    for (const std::string& device : LoopDevicesUnder(root)) RunTool({"losetup", "-d", device});
  }
  if (Leftovers(root, folder).find("a mount") == std::string::npos) {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SyncStickTest,
                         ::testing::Values(TStickFormat::ExFat, TStickFormat::Fat32),
                         [](const ::testing::TestParamInfo<TStickFormat>& info) {
                           return std::string(FormatName(info.param));
                         });

// An 8 MB exFAT stick with clusters of 256 KB: each file takes at least one whole
// cluster, so that forty files of 10 KB take 10 MB of it.
class SyncLargeClusterTest : public SyncStickTest {
 protected:
  TStickPlan Plan() const override {
    TStickPlan plan = SyncStickTest::Plan();
    plan.ClusterSize = 256 << 10;
    return plan;
  }
};

TEST_P(SyncLargeClusterTest, FilesThatFitByBytesButNotByClustersLeaveThePairAlone) {
  ASSERT_EQ(Stick->ClusterBytes(), 256 << 10);
  for (int i = 0; i < 40; ++i) {
    Put(1, "F" + std::to_string(i) + ".TXT", Bytes(10 << 10, static_cast<char>(i)), New);
  }
  Put(1, "LARGE.DAT", Bytes(300 << 10, 'l'), New);
  Mode(0, 1, 0, 0);
  User.OnMessageBox("Insufficient Disk Space", NoRoomText(Letter, "C:\\WORK").c_str()).Press(IDOK);
  RunBetween("c:\\work", StickPath);
  EXPECT_EQ(BoxesShown(User).size(), 1u) << User.TranscriptText();
  EXPECT_TRUE(Snapshot(StickPath).empty());
  EXPECT_TRUE(Temporaries(StickWork).empty());
}

INSTANTIATE_TEST_SUITE_P(ExFat, SyncLargeClusterTest, ::testing::Values(TStickFormat::ExFat),
                         [](const ::testing::TestParamInfo<TStickFormat>& info) {
                           return std::string(FormatName(info.param));
                         });

}  // namespace
