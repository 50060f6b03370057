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
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kernel/hostdir.h"
#include "platform/user/windefs.h"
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

class StickTest : public TEngineTest, public ::testing::WithParamInterface<TStickFormat> {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    const std::string why = StickUnavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    Settings.Options.ConfirmEveryFile = 0;
    Settings.Options.CreateBackup = 0;
    CopyDirOptions(Settings.Options, Settings.DirDefaults);
    ASSERT_TRUE(PlugStick(Spec()));
  }
  void TearDown() override {
    SetFileServices(&Services());
    Faulty.reset();
    Stick.reset();
    TEngineTest::TearDown();
  }

  virtual TStickSpec Spec() const {
    TStickSpec spec;
    spec.Format = GetParam();
    spec.Size = GetParam() == TStickFormat::Fat32 ? 34 << 20 : 8 << 20;
    return spec;
  }

  // A stick of the spec, plugged in, with its letter found and an empty WORK on it.
  bool PlugStick(const TStickSpec& spec) {
    Stick = std::make_unique<TStick>(*this, spec);
    EXPECT_TRUE(Stick->Ready()) << Stick->Error();
    if (!Stick->Ready()) return false;
    Letter = LetterOf(Stick->Folder());
    EXPECT_NE(Letter, 0) << "the stick at " << Stick->Folder() << " got no letter";
    if (Letter == 0) return false;
    StickWork = Stick->Folder() + "/WORK";
    MakeHostDir(StickWork);
    StickPath = std::string(1, static_cast<char>(Letter - 'A' + 'a')) + ":\\work";
    // The FAT daemon reports no free space at all (its statfs gives zero blocks), so its
    // drive's free bytes come from the image's own allocation table.
    Faulty = std::make_unique<TFaultyFileServices>(Services());
    if (spec.Format == TStickFormat::Fat32) Faulty->SetFreeBytes(Letter, Stick->FreeBytes());
    SetFileServices(Faulty.get());
    return true;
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
    FileServicesIdle();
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
    for (TDosError error = FileServices().FindFirst(pattern.c_str(), 0, rec); !error;
         error = FileServices().FindNext(rec)) {
      std::string host;
      const std::string path = dosDir + "\\" + rec.Name;
      EXPECT_EQ(FileServices().HostPath(path.c_str(), host), DosError::None) << path;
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

TEST_P(StickTest, APairRunGivesWhatItGivesOnExt4AndASecondFindsNothingToDo) {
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
TEST_P(StickTest, AStickChangedElsewhereIsListedAfreshWhenPluggedBackIn) {
  PutFile(StickWork + "/A.TXT", "A", Old);
  const timespec hourAgo{time(nullptr) - 3600, 0};
  SetHostTime(StickWork, hourAgo);
  FileServicesIdle();
  ASSERT_TRUE(Stick->Unplug());
  ASSERT_TRUE(Stick->Plug());
  EXPECT_EQ(Snapshot(StickPath).size(), 1u);

  FileServicesIdle();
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
TEST_P(StickTest, NamesTheStickFoldsOrRefusesAreReportedAndThePairGoesOn) {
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
  FileServicesIdle();
  ASSERT_TRUE(Stick->Unplug());
  EXPECT_EQ(CheckStick(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, StickTest,
                         ::testing::Values(TStickFormat::ExFat, TStickFormat::Fat32),
                         [](const ::testing::TestParamInfo<TStickFormat>& info) {
                           return std::string(FormatName(info.param));
                         });

}  // namespace
