// Whole installations with one file service call failed, every call of every writing
// operation in turn, on a fresh target and over an earlier installation: the installer
// ends on its own terms, loses nothing, leaves no partial file, says when it did not
// install, and a second installation then completes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setup/setupstate.h"
#include "tests/setup/setuptestkit.h"

namespace {

// Counts the file service calls of a clean installation, then repeats the installation once for
// each counted call with just that call failing. Snapshots of the target and system directories
// before and after a run are compared to show that old content survives and that no file is partly
// written. The same checks then follow a second installation without a fault, run over whatever
// the first one left. The situations differ in whether older files are there and how the library
// update is answered.
const char* const UpdateCaption = "Update C:\\WINDOWS\\SYSTEM\\BWCC.DLL?";
// This file lies in the root of C:, outside both directories of the snapshots, so only the check
// after the repeat looks for it.
const char* const ProbeName = "X2Y3Z1A4.ZZZ";
// The library on the disk gets this time and the earlier files one an hour older, so the installer
// finds a newer library and asks about the update.
constexpr time_t ArchiveTime = 1700000000;

// A file the installer puts in place, where it goes and what it comes from; a file with a
// backup name may only be replaced once its old content is safe under that name.
struct TInstalledName {
  const char* Dir;  // host path on C:
  const char* Name;
  const char* DiskName;
  // Null for a file that may be overwritten without a backup.
  const char* Backup;
};

const TInstalledName InstalledNames[] = {
    {"KOPLMATE", "FILE_ID.DIZ", "FILE_ID.DIZ", nullptr},
    {"KOPLMATE", "HELPFILE.WRI", "HELPFILE.WR_", nullptr},
    {"KOPLMATE", "README.TXT", "README.TXT", nullptr},
    {"KOPLMATE", "VENDINFO.DIZ", "VENDINFO.DIZ", nullptr},
    {"KOPLMATE", "VENDOR.TXT", "VENDOR.TXT", nullptr},
    {"KOPLMATE", "KOPLMA41.EXE", "KOPLMA41.EX_", nullptr},
    {"KOPLMATE", "KOPLMA41.HLP", "KOPLMA41.HL_", nullptr},
    {"WINDOWS/SYSTEM", "BWCC.DLL", "BWCC.DL_", "BWCC.UPD"},
};
// Refers to the last row of the table, so the row of BWCC.DLL must stay at the end.
const TInstalledName& Library = InstalledNames[std::size(InstalledNames) - 1];

// One directory under two names: the DOS path for FindFirst and the host path for the snapshots.
struct TDirectory {
  const char* Dos;
  const char* Host;  // relative to C:
};
const TDirectory Directories[] = {{"C:\\KOPLMATE", "KOPLMATE"},
                                  {"C:\\WINDOWS\\SYSTEM", "WINDOWS/SYSTEM"}};

struct TSituation {
  const char* Name;
  bool Earlier;  // an older installation, with an older BWCC.DLL, is in place
  // The checks look at this answer only where an earlier installation is in place.
  int UpdateAnswer;
};

const TSituation Situations[] = {
    {"fresh target", false, IDYES},
    {"earlier installation, update answered Yes", true, IDYES},
    {"earlier installation, update answered No", true, IDNO},
};

struct TFaultRow {
  TFileOp Op;
  TDosError Error;
};

// Create is listed twice with different errors, so each creation is failed once as denied and once
// as a write fault. The table also decides which operations are counted: one that is not in it
// gets no faulted runs.
const TFaultRow FaultRows[] = {
    {TFileOp::Create, DosError::AccessDenied}, {TFileOp::Write, DosError::DiskFull},
    {TFileOp::Close, DosError::WriteFault},    {TFileOp::CopyData, DosError::DiskFull},
    {TFileOp::CopyFTime, DosError::WriteFault}, {TFileOp::SetFTime, DosError::WriteFault},
    {TFileOp::SetFAttr, DosError::AccessDenied}, {TFileOp::Rename, DosError::AccessDenied},
    {TFileOp::Erase, DosError::AccessDenied},  {TFileOp::MkDir, DosError::AccessDenied},
    {TFileOp::Flush, DosError::WriteFault},    {TFileOp::Open, DosError::AccessDenied},
    {TFileOp::Read, DosError::ReadFault},      {TFileOp::Create, DosError::WriteFault},
};

// Contents of the regular and hidden files of the target and system directories, by host path.
using TSnapshot = std::map<std::string, std::string>;

struct TRun {
  int Code = -1;
  std::vector<std::string> Captions;
  // Calls made to each operation during the run. The counts of the clean run set the limits for
  // the faulted ones.
  std::map<TFileOp, int> Calls;
  // Faults that really took effect, which shows whether the chosen call was reached.
  int Injected = 0;
  int OpenHandles = 0;

  bool Shown(const std::string& caption) const {
    for (const std::string& shown : Captions)
      if (shown == caption) return true;
    return false;
  }
  // The boxes by which the installer says a step of the installation did not happen.
  bool FailureReported() const { return Shown("Error") || Shown("Read-Only Disk Warning"); }
};

class SetupInstallFaultsTest : public TSetupTest {
 protected:
  void SetUp() override {
    TSetupTest::SetUp();
    // Set after the base class has prepared the disk, because the file must exist first.
    SetHostTime(Disk + "/BWCC.DL_", timespec{ArchiveTime, 0});
  }

  // The optional name replaces the file's own within the same directory, so the library's row with
  // its backup name gives WINDOWS/SYSTEM/BWCC.UPD on C:.
  std::string Host(const TInstalledName& file, const char* name = nullptr) const {
    return TargetHost(std::string(file.Dir) + "/" + (name ? name : file.Name));
  }
  // The name is part of the content, so one earlier file can't be taken for another.
  std::string EarlierContent(const char* name) const {
    return std::string("earlier ") + name + " of an older version\n";
  }
  // A file the installer knows nothing about, in the directory it writes to. It must come through
  // every run unchanged.
  std::string UserNotes() const { return TargetHost("KOPLMATE/NOTES.TXT"); }

  void Prepare(const TSituation& situation) {
    std::error_code ignored;
    std::filesystem::remove_all(TargetHost("KOPLMATE"), ignored);
    // The backup has to go as well: one left by the run before holds the same old content and
    // would pass for a backup made by this run.
    for (const char* name : {"WINDOWS/SYSTEM/BWCC.DLL", "WINDOWS/SYSTEM/BWCC.UPD", ProbeName}) {
      std::filesystem::remove(TargetHost(name), ignored);
    }
    if (!situation.Earlier) return;
    for (const TInstalledName& file : InstalledNames) {
      WriteHostFile(Host(file), EarlierContent(file.Name), 0644, timespec{ArchiveTime - 3600, 0});
    }
    WriteHostFile(UserNotes(), "notes the user keeps with the program\n");
  }

  TSnapshot Snapshot() const {
    TSnapshot snapshot;
    for (const TDirectory& dir : Directories) {
      std::string hostDir = TargetHost(dir.Host);
      for (const std::string& name : HostNames(hostDir)) {
        std::optional<std::string> content = ReadHostFile(hostDir + "/" + name);
        // An unreadable file still gets an entry, and its placeholder then matches none of the
        // contents the file may have.
        snapshot[hostDir + "/" + name] = content.value_or("<unreadable>");
      }
    }
    return snapshot;
  }

  // The count nth starts at 1. Without a fault the layer only counts, and nth stays 0.
  TRun Install(int updateAnswer, const TFaultRow* fault = nullptr, int nth = 0) {
    SetupState = {};
    StartOn(Disk);
    TFaultyFileServices& faulty = PutFaultyLayer();
    // The fault is set before the script starts, so calls early in the installation can be failed
    // too.
    if (fault != nullptr) faulty.Fail(fault->Op, fault->Error, TFaultTarget::Any(), nth);
    TRun run;
    {
      TScriptedUser user;
      user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
      user.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
      // Depending on the failed call a box may come up several times or not at all, so each answer
      // is repeated as often as needed.
      user.OnMessageBox("Directory Exists").Press(IDYES).Always();
      user.OnMessageBox(UpdateCaption).Press(updateAnswer).Always();
      user.OnMessageBox("Error").Press(IDOK).Always();
      user.OnMessageBox("Read-Only Disk Warning").Press(IDOK).Always();
      user.OnMessageBox("Create Group?").Press(IDNO).Always();
      user.OnMessageBox("Windows Group Not Created").Press(IDOK).Always();
      run.Code = RunSetup();
      for (const TTranscriptEntry& box : user.Shown("MessageBox")) {
        run.Captions.push_back(box.Shown.Caption);
      }
    }
    // The counts are read before the layer is removed, because faulty refers to that layer.
    for (const TFaultRow& row : FaultRows) run.Calls[row.Op] = faulty.Calls(row.Op);
    run.Injected = faulty.FaultsInjected();
    run.OpenHandles = faulty.OpenHandles();
    RemoveFaultyLayer();
    return run;
  }

  // Finds the row by the installed name only. Backup names and the user's notes give null, so the
  // checks hold them to their old content.
  const TInstalledName* Installed(const std::string& hostPath) const {
    for (const TInstalledName& file : InstalledNames)
      if (Host(file) == hostPath) return &file;
    return nullptr;
  }

  // Every file there before holds its old content in place or under its backup name, or
  // (when it has no backup name) the new content it was to get.
  void ExpectNothingLost(const TSnapshot& before, const TSnapshot& after) {
    for (const auto& [path, old] : before) {
      auto now = after.find(path);
      // Unchanged content passes at once. What follows deals only with files that changed or
      // disappeared.
      if (now != after.end() && now->second == old) continue;
      const TInstalledName* file = Installed(path);
      // A changed library passes only if BWCC.UPD holds its old content and BWCC.DLL itself is
      // there. Whether its new content is whole is left to ExpectOnlyWholeFiles.
      if (file != nullptr && file->Backup != nullptr) {
        auto backup = after.find(Host(*file, file->Backup));
        EXPECT_TRUE(backup != after.end() && backup->second == old)
            << path << " was replaced without its old content under " << file->Backup;
        EXPECT_TRUE(now != after.end()) << path << " is gone, its old content only in the backup";
        // Without this the library would also be held to the rule for files that have no backup.
        continue;
      }
      bool replaced = file != nullptr && now != after.end() &&
                      now->second == Files.Expanded[file->DiskName];
      EXPECT_TRUE(replaced) << path << " lost its old content";
    }
  }

  // Each file holds one whole content it may hold: what it held before, the new content,
  // or for a backup name the old content of the file it backs up.
  void ExpectOnlyWholeFiles(const TSnapshot& before, const TSnapshot& after) {
    for (const auto& [path, content] : after) {
      // For BWCC.DLL over an earlier installation the set holds the old and the new content. On a
      // fresh target it holds only the new one, so a file cut short there matches nothing.
      std::set<std::string> allowed;
      if (auto old = before.find(path); old != before.end()) allowed.insert(old->second);
      for (const TInstalledName& file : InstalledNames) {
        if (Host(file) == path) allowed.insert(Files.Expanded[file.DiskName]);
        if (file.Backup != nullptr && Host(file, file.Backup) == path) {
          if (auto old = before.find(Host(file)); old != before.end()) allowed.insert(old->second);
        }
      }
      // An empty set means that the file was not there before and is not one to install, such as a
      // leftover temporary file, or a BWCC.UPD when there was no library to back up.
      if (allowed.empty()) {
        ADD_FAILURE() << path << " is no file the installation puts there";
        continue;
      }
      EXPECT_TRUE(allowed.count(content) != 0)
          << path << " holds " << content.size() << " bytes that are none of its expected contents";
    }
  }

  // The platform's own listing of the directories shows no name but the expected ones.
  void ExpectCleanListings(const TSnapshot& before) {
    std::set<std::string> expected;
    for (const auto& entry : before) expected.insert(entry.first);
    for (const TInstalledName& file : InstalledNames) {
      expected.insert(Host(file));
      // The backup name is always accepted here. Whether it should exist and what it holds is
      // decided by the other checks.
      if (file.Backup != nullptr) expected.insert(Host(file, file.Backup));
    }
    for (const TDirectory& dir : Directories) {
      TSearchRec rec;
      // Hidden and system files are asked for too, so a leftover with such an attribute is listed
      // as well. If the target was never made, the search fails and the loop does nothing.
      TDosError error = FindFirst((std::string(dir.Dos) + "\\*.*").c_str(),
                                  faReadOnly | faHidden | faSysFile | faArchive, rec);
      for (; error == DosError::None; error = FindNext(rec)) {
        EXPECT_TRUE(expected.count(TargetHost(dir.Host) + "/" + rec.Name) != 0)
            << dir.Dos << " lists " << rec.Name;
      }
    }
  }

  // A run that said nothing of a failure installed everything it was to install.
  void ExpectSilentRunsComplete(const TSituation& situation, const TRun& run,
                                const TSnapshot& before, const TSnapshot& after) {
    // A run that reported a failure may be incomplete, and only the checks for loss and partial
    // files apply to it.
    if (run.FailureReported()) return;
    for (const TInstalledName& file : InstalledNames) {
      auto now = after.find(Host(file));
      std::string expected = Files.Expanded[file.DiskName];
      // The old library may stay only if the update was not offered or was not answered with Yes.
      // After a Yes without any message the new one must be in place.
      bool libraryKept = file.Backup != nullptr && situation.Earlier &&
                         (!run.Shown(UpdateCaption) || situation.UpdateAnswer != IDYES);
      // The entry is sure to exist, since Prepare writes every installed name for an earlier
      // installation.
      if (libraryKept) expected = before.at(Host(file));
      EXPECT_TRUE(now != after.end() && now->second == expected)
          << file.Name << " is not what it should be, and no message said so";
    }
  }

  void ExpectRefusedUpdateKeepsTheLibrary(const TSituation& situation, const TSnapshot& after) {
    if (!situation.Earlier || situation.UpdateAnswer == IDYES) return;
    auto now = after.find(Host(Library));
    EXPECT_TRUE(now != after.end() && now->second == EarlierContent(Library.Name))
        << "the library changed though the update was refused";
    EXPECT_EQ(after.count(Host(Library, Library.Backup)), 0u) << "a backup was made on No";
  }

  void ExpectRunEnded(const TRun& run, int nth) {
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(SetupState.Busy, 0);
    // With nth above 0 exactly one fault must have taken effect. None would mean that the run
    // never reached the call and so tested nothing.
    EXPECT_EQ(run.Injected, nth > 0 ? 1 : 0);
    EXPECT_EQ(run.OpenHandles, 0) << "files left open";
  }

  // A second installation, without faults, completes from whatever the first one left.
  void ExpectRepeatCompletes(const TSituation& situation) {
    TSnapshot before = Snapshot();
    // The update is answered with Yes here whatever the first run answered, so the repeat must
    // bring in the new library in each situation.
    TRun run = Install(IDYES);
    ExpectRunEnded(run, 0);
    EXPECT_FALSE(run.FailureReported()) << "the repeat reported a failure";
    TSnapshot after = Snapshot();
    for (const TInstalledName& file : InstalledNames) {
      EXPECT_EQ(ReadHostFile(Host(file)), Files.Expanded[file.DiskName]) << "repeat: " << file.Name;
    }
    if (situation.Earlier) {
      // If the first run had already replaced the library, the repeat must not put the new one
      // over the backup: BWCC.UPD still has to hold the earlier content.
      EXPECT_EQ(ReadHostFile(Host(Library, Library.Backup)), EarlierContent(Library.Name))
          << "repeat: the earlier library is not kept as the backup";
      EXPECT_EQ(ReadHostFile(UserNotes()), "notes the user keeps with the program\n");
    }
    ExpectNothingLost(before, after);
    ExpectOnlyWholeFiles(before, after);
    EXPECT_FALSE(HostExists(TargetHost(ProbeName))) << "repeat: the write probe is left";
  }

  void RunFaulted(const TSituation& situation, const TFaultRow& fault, int nth) {
    Prepare(situation);
    TSnapshot before = Snapshot();
    TRun run = Install(situation.UpdateAnswer, &fault, nth);
    // Both this snapshot and the checks on the run come before the repeat, which changes the
    // directories and clears SetupState again.
    TSnapshot after = Snapshot();
    ExpectRunEnded(run, nth);
    ExpectNothingLost(before, after);
    ExpectOnlyWholeFiles(before, after);
    ExpectCleanListings(before);
    ExpectSilentRunsComplete(situation, run, before, after);
    ExpectRefusedUpdateKeepsTheLibrary(situation, after);
    ExpectRepeatCompletes(situation);
  }
};

TEST_F(SetupInstallFaultsTest, EveryFailedCallLeavesWholeFilesAndARepeatCompletes) {
  int faultedRuns = 0;
  for (const TSituation& situation : Situations) {
    // Declared outside the block because its counts set the limits of the loops below, while the
    // trace text ends with the block.
    TRun counting;
    {
      SCOPED_TRACE(std::string("counting run, ") + situation.Name);
      Prepare(situation);
      TSnapshot before = Snapshot();
      counting = Install(situation.UpdateAnswer);
      ExpectRunEnded(counting, 0);
      // These are ASSERTs because the counts of a failed or unhooked run would make the faulted
      // runs below meaningless.
      ASSERT_FALSE(counting.FailureReported());
      ExpectSilentRunsComplete(situation, counting, before, Snapshot());
      ASSERT_GT(counting.Calls[TFileOp::Create], 0) << "the faulty layer saw no creation";
      if (situation.Earlier && situation.UpdateAnswer == IDYES) {
        // The one rename belongs to the library update. With none, the faulted runs would never
        // touch the step that protects the old library.
        ASSERT_EQ(counting.Calls[TFileOp::Rename], 1) << "the update is not on the path";
      }
    }
    for (const TFaultRow& fault : FaultRows) {
      // One run for each counted call: if the clean run made 8 creations, the two Create rows
      // would give 16 runs. An operation that was never called gives none.
      for (int nth = 1; nth <= counting.Calls[fault.Op]; ++nth) {
        SCOPED_TRACE(std::string(FileOpName(fault.Op)) + " call " + std::to_string(nth) +
                     " failed, " + situation.Name);
        RunFaulted(situation, fault, nth);
        ++faultedRuns;
      }
    }
  }
  // Puts the number of faulted runs in the test report, where a sudden drop shows that fewer calls
  // are being covered.
  RecordProperty("FaultedRuns", faultedRuns);
}

}  // namespace
